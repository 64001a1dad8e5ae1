import { Download, ExternalLink } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Spinner } from '@/frame/ui';
import { formatBytes, openViewer } from '@/viewer';
import { conversationsApi } from '../api';
import type { GeneratedFile } from '../types';
import { useDownload } from './useDownload';

/** One chip per generated file: download (one at a time for the list) and open in the viewer. */
export function GeneratedFileChips({ files }: { files: GeneratedFile[] }) {
  const { t } = useTranslation('chat');
  const download = useDownload(t('files.downloadFailed'));
  return (
    <div className="cf-files">
      {files.map((file) => {
        const busy = download.busyKey === file.id;
        return (
          <div key={file.id} className="cf-file">
            <button
              type="button"
              className="cf-file__download"
              title={t('files.download', { name: file.filename })}
              disabled={download.busy}
              aria-busy={busy || undefined}
              onClick={() => void download.run(file.id, () => conversationsApi.downloadFile(file.id), file.filename)}
            >
              {busy ? <Spinner size={13} label={t('files.downloading')} /> : <Download size={14} aria-hidden="true" />}
              {/* Named by what it shows, with the action spoken first: "Download report.csv 1.2 KB". */}
              <span className="ui-visually-hidden">{t('files.downloadAction')}</span>
              <span className="cf-file__name">{file.filename}</span>
              {typeof file.size === 'number' && <span className="cf-file__size">{formatBytes(file.size)}</span>}
            </button>
            <button
              type="button"
              className="cf-file__open"
              aria-label={t('files.open', { name: file.filename })}
              title={t('files.open', { name: file.filename })}
              onClick={() => void openViewer({ source: 'files', id: file.id, title: file.filename }).catch(() => undefined)}
            >
              <ExternalLink size={14} aria-hidden="true" />
            </button>
          </div>
        );
      })}
    </div>
  );
}
