import { useRef, useState } from 'react';
import { Download, ExternalLink, FileCode2, FileText, PenTool, Share2, Type } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button } from '@/frame/ui';
import { openViewer } from '@/viewer';
import { conversationsApi } from '../api';
import type { ArtifactRef } from '../types';
import { artifactFileName } from './deliverables';
import type { SharingState } from './sharing';
import { SharePopover } from './SharePopover';
import { useDownload } from './useDownload';

const KIND_ICONS = { html: FileCode2, markdown: FileText, svg: PenTool, text: Type } as const;
const KNOWN_KINDS = new Set(Object.keys(KIND_ICONS));


export function ArtifactCard({ artifact }: { artifact: ArtifactRef }) {
  const { t } = useTranslation('chat');
  const kind = KNOWN_KINDS.has(artifact.kind) ? artifact.kind : 'text';
  const Icon = KIND_ICONS[kind];
  const shareButton = useRef<HTMLButtonElement>(null);
  const [sharing, setSharing] = useState(false);
  const [state, setState] = useState<SharingState>({
    visibility: artifact.visibility,
    expires_at: null,
    share_path: artifact.share_path,
    share_url: artifact.share_url,
  });
  const download = useDownload(t('files.downloadFailed'));

  return (
    <div className="cf-artifact">
      <span className={`cf-artifact__icon cf-artifact__icon--${kind}`} aria-hidden="true"><Icon size={18} /></span>
      <div className="cf-artifact__text">
        <span className="cf-artifact__title" title={artifact.title}>{artifact.title}</span>
        <span className="cf-artifact__meta">
          {t(`artifact.kinds.${kind}`)} · {t('artifact.version', { version: artifact.version })}
        </span>
      </div>
      <div className="cf-artifact__actions">
        <Button size="sm" variant="ghost" icon={<ExternalLink size={14} />}
          onClick={() => void openViewer({ source: artifact.view.source, id: artifact.view.id, title: artifact.title }).catch(() => undefined)}>
          {t('artifact.open')}
        </Button>
        <Button size="sm" variant="ghost" icon={<Download size={14} />} loading={download.busy}
          onClick={() => void download.run('artifact', () => conversationsApi.downloadAsset(artifact.download_url), artifactFileName(artifact.title, artifact.kind))}>
          {t('artifact.download')}
        </Button>
        <Button ref={shareButton} size="sm" variant={sharing ? 'secondary' : 'ghost'} icon={<Share2 size={14} />}
          aria-expanded={sharing} aria-haspopup="dialog" onClick={() => setSharing((v) => !v)}>
          {t('artifact.share.action')}
        </Button>
      </div>
      {sharing && shareButton.current && (
        <SharePopover artifactId={artifact.artifact_id} anchor={shareButton.current} state={state} onState={setState}
          onClose={() => setSharing(false)} />
      )}
    </div>
  );
}
