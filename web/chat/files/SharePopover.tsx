import { useEffect, useId, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { m as motion } from 'motion/react';
import { Check, Copy, RotateCcw } from 'lucide-react';
import { errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Button, IconButton, notify } from '@/frame/ui';
import { pushLayer } from '@/frame/ui/layers';
import { usePreset } from '@/frame/motion';
import { useSession } from '@/session';
import type { ArtifactChange } from '../api';
import { useArtifactSharing, useRotateArtifactLink, useUpdateArtifact } from '../queries';
import type { ArtifactSharing, ArtifactVisibility } from '../types';
import { copyText } from '../markdown';
import { expiryFieldValue, expiryFromField, placeSharePopover, shareLink, type SharingState } from './sharing';

const VISIBILITIES: ArtifactVisibility[] = ['private', 'internal', 'link'];
const COPIED_MS = 1600;
export const SHARE_POPOVER_WIDTH = 320;

interface Props {
  artifactId: string;
  anchor: HTMLElement;
  state: SharingState;
  onState: (state: SharingState) => void;
  onClose: () => void;
}

const fromServer = (s: ArtifactSharing): SharingState => ({
  visibility: s.visibility,
  expires_at: s.expires_at ?? null,
  share_path: s.share_path ?? '',
  share_url: s.share_url ?? null,
});

/**
 * The link's expiry. Typing edits a draft; a complete date-time is saved on leaving the field or
 * on Enter. A cleared or half-typed field goes back to the saved value: removing the expiry is
 * an action of its own, so a slip of the keyboard never makes a link last for ever.
 */
function ExpiryField({ expiresAt, saving, onCommit }: {
  expiresAt: string | null;
  saving: boolean;
  onCommit: (expiresAt: string | null) => void;
}) {
  const { t } = useTranslation('chat');
  const saved = expiryFieldValue(expiresAt);
  // The text being typed, or null while the field shows the saved value.
  const [draft, setDraft] = useState<string | null>(null);
  const fieldId = useId();
  // A new saved value (the server's answer) replaces whatever was typed.
  useEffect(() => setDraft(null), [saved]);

  const commit = () => {
    if (draft === null) return;
    const moment = expiryFromField(draft);
    if (moment === null || draft === saved) setDraft(null);
    else onCommit(moment);
  };
  return (
    <div className="cf-share__field">
      <label className="cf-share__label" htmlFor={fieldId}>{t('artifact.share.expires')}</label>
      <div className="cf-share__expiry">
        <input id={fieldId} type="datetime-local" className="cf-share__input" disabled={saving} value={draft ?? saved}
          onChange={(e) => setDraft(e.currentTarget.value)}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            commit();
          }} />
        {expiresAt !== null && (
          <Button size="sm" variant="ghost" disabled={saving} onClick={() => onCommit(null)}>
            {t('artifact.share.noExpiry')}
          </Button>
        )}
      </div>
    </div>
  );
}

export function SharePopover({ artifactId, anchor, state, onState, onClose }: Props) {
  const { t } = useTranslation('chat');
  const update = useUpdateArtifact(artifactId);
  const rotate = useRotateArtifactLink(artifactId);
  const serverUrl = useSession((s) => s.url);
  const sharing = useArtifactSharing(artifactId, true);
  const surface = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ top: number; left: number } | null>(null);
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const preset = usePreset('popIn');
  const titleId = useId();
  const latest = useRef({ onClose, onState });
  latest.current = { onClose, onState };

  useEffect(() => {
    if (sharing.data) latest.current.onState(fromServer(sharing.data));
  }, [sharing.data]);

  useLayoutEffect(() => {
    let frame = 0;
    const measure = () => {
      const el = surface.current;
      if (!el) return;
      const r = anchor.getBoundingClientRect();
      setPlace(placeSharePopover(r, { width: el.offsetWidth, height: el.offsetHeight }, { width: window.innerWidth, height: window.innerHeight }));
    };
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        measure();
      });
    };
    measure();
    window.addEventListener('resize', schedule);
    window.addEventListener('scroll', schedule, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', schedule);
      window.removeEventListener('scroll', schedule, true);
    };
  }, [anchor]);

  useEffect(() => {
    const pop = pushLayer((event) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      event.preventDefault();
      latest.current.onClose();
      anchor.focus();
    });
    const outside = (event: PointerEvent) => {
      const target = event.target as Node;
      if (surface.current?.contains(target) || anchor.contains(target)) return;
      latest.current.onClose();
    };
    document.addEventListener('pointerdown', outside, true);
    return () => {
      pop();
      document.removeEventListener('pointerdown', outside, true);
      clearTimeout(copiedTimer.current);
    };
  }, [anchor]);

  const saving = update.isPending || rotate.isPending;
  const apply = async (call: () => Promise<ArtifactSharing>, success?: string) => {
    if (saving) return;
    try {
      onState(fromServer(await call()));
      if (success) notify.success(success);
    } catch (error) {
      notify.error(t('artifact.share.saveFailed'), { description: errorText(error) });
    }
  };
  const change = (c: ArtifactChange) => apply(() => update.mutateAsync(c));

  const link = shareLink(state.share_url, state.share_path, serverUrl, window.location.origin);
  const copy = async () => {
    if (await copyText(link)) {
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), COPIED_MS);
      notify.success(t('actions.copied'));
    } else {
      notify.error(t('artifact.share.copyFailed'));
    }
  };

  return createPortal(
    <motion.div
      ref={surface}
      role="dialog"
      aria-labelledby={titleId}
      className="cf-share"
      style={{ width: SHARE_POPOVER_WIDTH, top: place?.top ?? 0, left: place?.left ?? 0, visibility: place ? 'visible' : 'hidden' }}
      {...preset}
    >
      <h3 id={titleId} className="cf-share__title">{t('artifact.share.title')}</h3>
      <fieldset className="cf-share__group" disabled={saving}>
        <legend className="cf-share__label">{t('artifact.share.access')}</legend>
        {VISIBILITIES.map((v) => (
          <label key={v} className={`cf-share__choice${state.visibility === v ? ' cf-share__choice--on' : ''}`}>
            <input type="radio" name={`visibility-${artifactId}`} value={v} checked={state.visibility === v}
              onChange={() => void change({ visibility: v })} />
            <span className="cf-share__choice-text">
              <span className="cf-share__choice-label">{t(`artifact.share.visibility.${v}.label`)}</span>
              <span className="cf-share__choice-hint">{t(`artifact.share.visibility.${v}.hint`)}</span>
            </span>
          </label>
        ))}
      </fieldset>
      <ExpiryField expiresAt={state.expires_at} saving={saving} onCommit={(expires_at) => void change({ expires_at })} />
      <div className="cf-share__field">
        <span className="cf-share__label">{t('artifact.share.link')}</span>
        <div className="cf-share__link">
          <input readOnly className="cf-share__input" value={link} aria-label={t('artifact.share.link')}
            onFocus={(e) => e.currentTarget.select()} />
          <IconButton label={t('artifact.share.copy')} variant="secondary" size="sm"
            icon={copied ? <Check size={14} /> : <Copy size={14} />} onClick={() => void copy()} />
        </div>
      </div>
      <Button size="sm" variant="ghost" icon={<RotateCcw size={14} />} disabled={saving} className="cf-share__reset"
        onClick={() => void apply(() => rotate.mutateAsync(), t('artifact.share.reset'))}>
        {t('artifact.share.resetLink')}
      </Button>
    </motion.div>,
    document.body,
  );
}
