import { useMemo } from 'react';
import { Download, FileQuestion } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, EmptyState } from '@/frame/ui';
import { Markdown } from '@/chat/markdown';
import { NumberedText } from './renderers/NumberedText';
import { SheetView } from './renderers/SheetView';
import { HtmlBody } from './HtmlBody';
import { ImageBody, PdfBody } from './RawBody';
import { reindentJson } from './json';
import type { Preview, ViewerRef, ViewMode } from './types';

interface Props {
  viewRef: ViewerRef;
  preview: Preview;
  mode: ViewMode;
  onDownload: () => void;
  downloading: boolean;
}

/** The preview's contents, by kind. */
export function ViewerBody({ viewRef, preview, mode, onDownload, downloading }: Props) {
  const { t } = useTranslation('viewer');
  const content = preview.content ?? '';
  const downloadButton = (variant: 'primary' | 'secondary') => (
    <Button variant={variant} icon={<Download size={14} />} loading={downloading} onClick={onDownload}>
      {t('action.download')}
    </Button>
  );

  switch (preview.kind) {
    case 'markdown':
    case 'text':
    case 'code':
    case 'json':
      if (!content.trim()) return <EmptyContent />;
      if (preview.kind === 'markdown') {
        return (
          <div className="vw-scroll">
            <article className="vw-markdown">
              <Markdown>{content}</Markdown>
            </article>
          </div>
        );
      }
      return preview.kind === 'json' ? <JsonText text={content} /> : <NumberedText text={content} />;
    case 'html':
      return <HtmlBody viewRef={viewRef} preview={preview} mode={mode} />;
    case 'table':
      return <SheetView sheets={preview.tables ?? []} />;
    case 'image':
      return <ImageBody viewRef={viewRef} alt={preview.title || preview.filename} downloadButton={downloadButton('secondary')} />;
    case 'pdf':
      return <PdfBody viewRef={viewRef} downloadButton={downloadButton('secondary')} />;
    default:
      return (
        <div className="vw-center">
          <EmptyState
            icon={<FileQuestion size={22} />}
            title={t('unsupported.title')}
            description={t('unsupported.description')}
            action={downloadButton('primary')}
          />
        </div>
      );
  }
}

function JsonText({ text }: { text: string }) {
  const pretty = useMemo(() => reindentJson(text), [text]);
  return <NumberedText text={pretty} />;
}

function EmptyContent() {
  const { t } = useTranslation('viewer');
  return (
    <div className="vw-center">
      <EmptyState title={t('state.empty')} />
    </div>
  );
}
