import { m as motion } from 'motion/react';
import { Archive, Download, ExternalLink, File, FileCode2, FileSpreadsheet, FileText } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, Dialog, EmptyState, IconButton, Spinner } from '@/frame/ui';
import { formatDate } from '@/frame/format';
import { formatBytes, openViewer } from '@/viewer';
import { conversationsApi } from '../api';
import { useChatAssets } from '../queries';
import type { ChatAsset } from '../types';
import { assetIconKind, isImageMime } from './assetKind';
import { ImageLightbox } from './Lightbox';
import { useLightbox } from './lightboxStore';
import { useChatImage } from './useChatImage';
import { useDownload } from './useDownload';
import { useRevealRequest } from '../revealRequest';

export interface ChatDataPanelProps {
  conversationId: string;
  open: boolean;
  onClose: () => void;
}

const GROUPS = [
  { kind: 'attachment', key: 'attachment' },
  { kind: 'file', key: 'file' },
  { kind: 'artifact', key: 'artifact' },
] as const;

const ICONS = { sheet: FileSpreadsheet, code: FileCode2, archive: Archive, document: FileText, file: File } as const;

/**
 * Everything the conversation has accumulated, as a side sheet. Also hosts the image lightbox,
 * which the thread's thumbnails open whether or not the sheet is shown.
 */
export function ChatDataPanel({ conversationId, open, onClose }: ChatDataPanelProps) {
  const { t } = useTranslation('chat');
  const assets = useChatAssets(conversationId || undefined);
  const lightboxOpen = useLightbox((s) => s.item !== null);
  const archive = useDownload(t('assets.downloadFailed'));
  const rows = assets.data ?? [];

  const showInConversation = (messageId: string) => {
    onClose();
    useRevealRequest.getState().reveal(messageId);
  };

  return (
    <>
      <Dialog
        open={open}
        onClose={onClose}
        side="right"
        size="md"
        dismissible={!lightboxOpen}
        title={t('assets.title')}
        description={t('assets.subtitle')}
        bodyPadding={false}
        className="cf-panel"
        footer={
          <Button variant="primary" icon={<Archive size={15} />} disabled={rows.length === 0} loading={archive.busy}
            onClick={() => void archive.run('zip', () => conversationsApi.downloadArchive(conversationId), 'chat-data.zip')}>
            {t('assets.downloadAll')}
          </Button>
        }
      >
        {assets.isPending && rows.length === 0 && assets.fetchStatus !== 'idle' ? (
          <div className="cf-panel__loading"><Spinner size={20} /></div>
        ) : rows.length === 0 ? (
          <EmptyState title={t('assets.empty.title')} description={t('assets.empty.description')} />
        ) : (
          <div className="cf-panel__groups">
            {GROUPS.map(({ kind, key }) => {
              const items = rows.filter((a) => a.kind === kind);
              if (items.length === 0) return null;
              return (
                <section key={kind} className="cf-panel__group" aria-label={t(`assets.groups.${key}`)}>
                  <h3 className="cf-panel__heading">
                    {t(`assets.groups.${key}`)} <span className="cf-panel__count">{items.length}</span>
                  </h3>
                  <ul className="cf-panel__list">
                    {items.map((asset) => (
                      <AssetRow key={`${asset.kind}-${asset.id}`} asset={asset} onShow={showInConversation} />
                    ))}
                  </ul>
                </section>
              );
            })}
          </div>
        )}
      </Dialog>
      <ImageLightbox />
    </>
  );
}

function shortDate(iso: string): string | null {
  const d = new Date(iso);
  if (!iso || Number.isNaN(d.getTime())) return null;
  return formatDate(d.getTime(), { day: '2-digit', month: 'short' });
}

function AssetRow({ asset, onShow }: { asset: ChatAsset; onShow: (messageId: string) => void }) {
  const { t } = useTranslation('chat');
  const download = useDownload(t('assets.downloadFailed'));
  const date = shortDate(asset.created_at);
  const meta = [formatBytes(asset.size_bytes ?? 0), date].filter(Boolean).join(' · ');
  const title = asset.title || asset.filename;
  return (
    <li className="cf-asset">
      {isImageMime(asset.mime) ? <AssetImage asset={asset} /> : <AssetIcon mime={asset.mime} />}
      <div className="cf-asset__text">
        {asset.message_id ? (
          <button type="button" className="cf-asset__title cf-asset__title--link" title={t('assets.goToMessage')}
            onClick={() => onShow(asset.message_id!)}>
            {title}
          </button>
        ) : (
          <span className="cf-asset__title" title={title}>{title}</span>
        )}
        <span className="cf-asset__meta">{meta}</span>
      </div>
      <div className="cf-asset__actions">
        <IconButton label={t('assets.actions.open')} icon={<ExternalLink size={15} />} size="sm"
          onClick={() => void openViewer({ source: asset.view.source, id: asset.view.id, title }).catch(() => undefined)} />
        <IconButton
          label={download.busy ? t('files.downloading') : t('assets.actions.download')}
          icon={download.busy ? <Spinner size={14} label={t('files.downloading')} /> : <Download size={15} />}
          size="sm"
          aria-busy={download.busy || undefined}
          disabled={download.busy}
          onClick={() => void download.run('asset', () => conversationsApi.downloadAsset(asset.download_url), asset.filename)}
        />
      </div>
    </li>
  );
}

function AssetIcon({ mime }: { mime: string }) {
  const Icon = ICONS[assetIconKind(mime)];
  return <span className="cf-asset__icon" aria-hidden="true"><Icon size={17} /></span>;
}

function AssetImage({ asset }: { asset: ChatAsset }) {
  const { t } = useTranslation('chat');
  const layoutId = `asset-${asset.kind}-${asset.id}`;
  const { ref, src } = useChatImage<HTMLButtonElement>(asset.view.source, asset.view.id, true);
  const open = useLightbox((s) => s.open);
  const KindIcon = ICONS[assetIconKind(asset.mime)];
  return (
    <button ref={ref} type="button" className="cf-asset__thumb" aria-label={t('lightbox.preview', { name: asset.filename })}
      title={asset.filename}
      onClick={() => open({ source: asset.view.source, id: asset.view.id, filename: asset.filename, layoutId })}>
      {src ? <motion.img layoutId={layoutId} src={src} alt="" draggable={false} /> : <KindIcon size={17} aria-hidden="true" />}
    </button>
  );
}
