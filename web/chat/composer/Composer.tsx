// The message box at the foot of the chat: text, slash menu, attachments, skill and model, send and stop.
import {
  useCallback, useEffect, useId, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState,
  type KeyboardEvent, type Ref, type RefObject,
} from 'react';
import { ArrowUp, Info, Paperclip, Square } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { IconButton, cx } from '@/frame/ui';
import { useNarrow } from '@/frame/breakpoints';
import { useReducedMotion } from '@/frame/motion';
import { formatTokens } from '../format';
import type { AttachmentRef, ContextEstimate, Model, Skill } from '../types';
import { AttachmentChips } from './AttachmentChips';
import { useClipboardPaste } from './clipboardPaste';
import { isImageFile } from './fileTypes';
import { anyUploading, readyAttachments, usePendingAttachments } from './pendingAttachments';
import { ModelPicker, SkillPicker } from './Pickers';
import { filterSlash, slashCommands, slashOpensAbove, slashToken, type SlashCommand } from './slash';
import { SlashMenu, slashOptionId } from './SlashMenu';
import { useShortcuts } from './shortcuts';
import { fitTextArea } from './textHeight';
import { modelName, visionNoteKey } from './vision';
import './composer.css';

/** What the composer's owner can do with it: hand in files (drops). */
export interface ComposerHandle {
  addFiles(files: File[]): void;
}

export interface ComposerProps {
  inputRef?: RefObject<HTMLTextAreaElement | null>;
  value: string;
  onValueChange(value: string): void;
  skills: Skill[];
  models: Model[];
  skillId: string;
  modelId: string | null;
  onSkillChange(id: string): void;
  onModelChange(id: string): void;
  streaming: boolean;
  onStop(): void;
  /**
   * Called with the trimmed text and the ready attachments. An owner that must first create the
   * conversation returns a promise: the chips stay until it resolves, and on false the text comes back.
   */
  onSend(text: string, attachments: AttachmentRef[]): void | Promise<boolean>;
  onCompact?: () => void;
  compacting?: boolean;
  context?: ContextEstimate | null;
  placeholder?: string;
  autoFocus?: boolean;
  attachRef?: Ref<ComposerHandle>;
}

const PULSE: Keyframe[] = [{ transform: 'scale(1)' }, { transform: 'scale(0.82)' }, { transform: 'scale(1)' }];

export function Composer(props: ComposerProps) {
  const {
    value, onValueChange, skills, models, skillId, modelId, onSkillChange, onModelChange, streaming, onStop, onSend,
    onCompact, compacting = false, context, placeholder, autoFocus, attachRef,
  } = props;
  const { t } = useTranslation('chat');
  const narrow = useNarrow();
  const reduced = useReducedMotion();
  const ownInput = useRef<HTMLTextAreaElement>(null);
  const input = props.inputRef ?? ownInput;
  const boxRef = useRef<HTMLDivElement>(null);
  const sendRef = useRef<HTMLButtonElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  const menuId = useId();
  const pending = usePendingAttachments();
  const paste = useClipboardPaste(pending.add);
  const shortcuts = useShortcuts();

  useImperativeHandle(attachRef, () => ({ addFiles: (files) => pending.add(files) }), [pending.add]);

  const fit = useCallback(() => fitTextArea(input.current, narrow), [input, narrow]);
  useLayoutEffect(fit, [fit, value]);

  useEffect(() => {
    if (autoFocus) input.current?.focus();
  }, [autoFocus, input]);

  const uploading = anyUploading(pending.items);
  const [handing, setHanding] = useState(false);
  const canSend = value.trim() !== '' && !uploading && !streaming && !handing;
  const valueRef = useRef(value);
  valueRef.current = value;

  // Slash menu: open while the text is a slash token with matches, until Escape dismisses it.
  const token = slashToken(value);
  const [dismissed, setDismissed] = useState(false);
  if (token === null && dismissed) setDismissed(false);
  const [highlight, setHighlight] = useState<{ token: string | null; index: number }>({ token: null, index: 0 });
  const commands = useMemo(
    () => (token === null ? [] : filterSlash(
      slashCommands(t, shortcuts, { hasConversation: Boolean(onCompact), busy: streaming || compacting }), token,
    )),
    [t, token, shortcuts, onCompact, streaming, compacting],
  );
  const menuOpen = token !== null && commands.length > 0 && !dismissed;
  const active = highlight.token === token ? Math.min(highlight.index, commands.length - 1) : 0;
  const [above, setAbove] = useState(true);
  useLayoutEffect(() => {
    if (menuOpen && boxRef.current) setAbove(slashOpensAbove(commands.length, boxRef.current.getBoundingClientRect().top));
  }, [menuOpen, commands.length]);

  const pulse = () => {
    if (!reduced) sendRef.current?.animate?.(PULSE, { duration: 240, easing: 'ease-out' });
  };

  const sendText = (text: string) => {
    const result = onSend(text, readyAttachments(pending.items));
    onValueChange('');
    pulse();
    requestAnimationFrame(fit);
    if (!(result instanceof Promise)) {
      pending.clear();
      return;
    }
    setHanding(true);
    void result.then((sent) => {
      setHanding(false);
      if (sent) pending.clear();
      else if (!valueRef.current) onValueChange(text);
    });
  };

  const send = () => {
    if (canSend) sendText(value.trim());
  };

  const pick = (command: SlashCommand) => {
    if (command.disabledHint) return;
    if (command.kind === 'compact') {
      onValueChange('');
      onCompact?.();
      input.current?.focus();
      return;
    }
    // A send-mode shortcut goes out at once, but never over an answer or an unfinished upload.
    if (command.send && command.text.trim() && !streaming && !uploading && !handing) {
      sendText(command.text.trim());
      return;
    }
    onValueChange(command.text);
    requestAnimationFrame(() => {
      const el = input.current;
      if (!el) return;
      el.focus();
      el.setSelectionRange(el.value.length, el.value.length);
      fit();
    });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    paste.onKeyDown(e);
    const composing = e.nativeEvent.isComposing || e.keyCode === 229;
    if (menuOpen && !composing) {
      const move = (step: number) => {
        e.preventDefault();
        setHighlight({ token, index: (active + step + commands.length) % commands.length });
      };
      if (e.key === 'ArrowDown') return move(1);
      if (e.key === 'ArrowUp') return move(-1);
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        setDismissed(true);
        return;
      }
      if (e.key === 'Enter' && !e.shiftKey) {
        e.preventDefault();
        pick(commands[active]);
        return;
      }
    }
    if (e.key === 'Enter' && !e.shiftKey && !composing) {
      e.preventDefault();
      send();
    }
  };

  const model = modelId ? models.find((m) => m.id === modelId) : undefined;
  const noteKey = visionNoteKey(model, pending.items.some((a) => isImageFile({ name: a.filename, type: a.mime })));
  const showMeter = context != null && context.max_context_tokens > 0;

  return (
    <div className="composer">
      {menuOpen && (
        <SlashMenu id={menuId} commands={commands} active={active} above={above}
          onHover={(index) => setHighlight({ token, index })} onPick={pick} />
      )}
      <div ref={boxRef} className={cx('composer__box', streaming && 'composer__box--streaming')}>
        <AttachmentChips items={pending.items} onRemove={pending.remove} />
        {noteKey && model && (
          <p className="composer__note" role="note">
            <Info size={13} aria-hidden="true" />
            {t(noteKey, { model: modelName(model) })}
          </p>
        )}
        <textarea
          ref={input}
          className="composer__input"
          rows={1}
          value={value}
          placeholder={placeholder ?? t('composer.placeholder')}
          aria-label={t('composer.label')}
          aria-controls={menuOpen ? menuId : undefined}
          aria-autocomplete="list"
          aria-activedescendant={menuOpen ? slashOptionId(menuId, active) : undefined}
          onChange={(e) => onValueChange(e.target.value)}
          onKeyDown={onKeyDown}
          onPaste={paste.onPaste}
        />
        <div className="composer__bar">
          <IconButton label={t('composer.attach')} icon={<Paperclip size={16} />} size="sm"
            onClick={() => picker.current?.click()} />
          <input ref={picker} type="file" multiple hidden aria-label={t('composer.attachFiles')}
            onChange={(e) => {
              const files = Array.from(e.target.files ?? []);
              e.target.value = '';
              if (files.length) pending.add(files);
            }} />
          <SkillPicker skills={skills} value={skillId} onChange={onSkillChange} />
          <span className="composer__spacer" />
          {showMeter && (
            <span className="composer__context" title={t('composer.contextHint')}>
              {t('composer.context', { used: formatTokens(context.estimated_tokens), total: formatTokens(context.max_context_tokens) })}
            </span>
          )}
          <ModelPicker models={models} value={modelId} onChange={onModelChange} />
          {streaming ? (
            <IconButton label={t('composer.stop')} icon={<Square size={13} fill="currentColor" />} variant="secondary"
              size="sm" className="composer__action composer__action--stop" onClick={onStop} />
          ) : (
            <IconButton ref={sendRef} label={t('composer.send')} icon={<ArrowUp size={16} />} variant="primary" size="sm"
              className="composer__action" disabled={!canSend} onClick={send} />
          )}
        </div>
      </div>
      {!narrow && <p className="composer__hint">{t('composer.hint')}</p>}
    </div>
  );
}
