import { useEffect, useState, type ReactNode } from 'react';
import { useQuery } from '@tanstack/react-query';
import { FileWarning } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { EmptyState } from '@/frame/ui';
import { ImageView } from './renderers/ImageView';
import { PdfView } from './renderers/PdfView';
import { rawQuery } from './queries';
import { ViewerLoading } from './ViewerStates';
import type { ViewerRef } from './types';

interface Props {
  viewRef: ViewerRef;
  downloadButton: ReactNode;
}

export function ImageBody({ viewRef, alt, downloadButton }: Props & { alt: string }) {
  const raw = useQuery(rawQuery(viewRef));
  const blob = raw.data && raw.data.size > 0 ? raw.data : null;
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    if (!blob) return;
    const url = URL.createObjectURL(blob);
    setSrc(url);
    return () => {
      URL.revokeObjectURL(url);
      setSrc(null);
    };
  }, [blob]);

  if (raw.isError || (raw.isSuccess && !blob)) return <RawFailed downloadButton={downloadButton} />;
  if (!src) return <ViewerLoading />;
  return <ImageView src={src} alt={alt} />;
}

export function PdfBody({ viewRef, downloadButton }: Props) {
  const raw = useQuery(rawQuery(viewRef));
  const blob = raw.data && raw.data.size > 0 ? raw.data : null;
  const [bytes, setBytes] = useState<Uint8Array | null>(null);
  const [unreadable, setUnreadable] = useState(false);
  useEffect(() => {
    if (!blob) return;
    let current = true;
    setBytes(null);
    setUnreadable(false);
    blob.arrayBuffer().then(
      (buffer) => current && setBytes(new Uint8Array(buffer)),
      () => current && setUnreadable(true),
    );
    return () => {
      current = false;
    };
  }, [blob]);

  if (raw.isError || unreadable || (raw.isSuccess && !blob)) return <RawFailed downloadButton={downloadButton} />;
  if (!bytes) return <ViewerLoading />;
  return <PdfView data={bytes} />;
}

function RawFailed({ downloadButton }: { downloadButton: ReactNode }) {
  const { t } = useTranslation('viewer');
  return (
    <div className="vw-center" role="alert">
      <EmptyState icon={<FileWarning size={22} />} title={t('error.raw')} action={downloadButton} />
    </div>
  );
}
