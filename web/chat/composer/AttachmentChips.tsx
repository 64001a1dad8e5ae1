import { Paperclip, X } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Spinner, cx } from '@/frame/ui';
import { formatBytes } from '@/viewer/formatBytes';
import type { PendingAttachment } from './pendingAttachments';

export function AttachmentChips({ items, onRemove }: { items: PendingAttachment[]; onRemove(key: string): void }) {
  const { t } = useTranslation('chat');
  if (items.length === 0) return null;
  return (
    <ul className="composer-chips" aria-label={t('composer.attachments')}>
      {items.map((a) => {
        const size = formatBytes(a.size_bytes);
        const remove = (
          <button type="button" className="composer-chip__remove" aria-label={t('composer.removeFile', { name: a.filename })}
            title={t('composer.removeFile', { name: a.filename })} onClick={() => onRemove(a.key)}>
            <X size={12} aria-hidden="true" />
          </button>
        );
        if (a.previewUrl) {
          return (
            <li key={a.key} className={cx('composer-chip composer-chip--image', a.status === 'error' && 'composer-chip--error')}
              title={`${a.filename} · ${size}`} data-status={a.status}>
              <span className="composer-chip__thumb">
                <img src={a.previewUrl} alt="" />
                {a.status === 'uploading' && <span className="composer-chip__veil"><Spinner size={18} label={t('composer.uploading')} /></span>}
                {a.status === 'error' && <span className="composer-chip__failure">{a.error}</span>}
              </span>
              <span className="composer-chip__name">{a.filename}</span>
              {remove}
            </li>
          );
        }
        return (
          <li key={a.key} className={cx('composer-chip composer-chip--file', a.status === 'error' && 'composer-chip--error')}
            data-status={a.status}>
            <span className="composer-chip__icon" aria-hidden={a.status !== 'uploading'}>
              {a.status === 'uploading' ? <Spinner size={13} label={t('composer.uploading')} /> : <Paperclip size={13} />}
            </span>
            <span className="composer-chip__text">
              <span className="composer-chip__name">{a.filename}</span>
              <span className="composer-chip__meta">{a.status === 'error' ? a.error : size}</span>
            </span>
            {remove}
          </li>
        );
      })}
    </ul>
  );
}
