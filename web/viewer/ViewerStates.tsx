import type { ReactNode } from 'react';
import { FileWarning, RotateCw } from 'lucide-react';
import { ApiError, errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Button, EmptyState, Skeleton, Spinner } from '@/frame/ui';

/** Waiting for the preview (a page-shaped placeholder) or for file contents (a spinner). */
export function ViewerLoading({ skeleton, label }: { skeleton?: boolean; label?: string }) {
  const { t } = useTranslation('viewer');
  const text = label ?? t('state.loading');
  if (!skeleton) {
    return (
      <div className="vw-center">
        <Spinner size={22} label={text} />
      </div>
    );
  }
  return (
    <div className="vw-skeleton" role="status" aria-label={text}>
      <Skeleton width="42%" height={20} />
      <Skeleton width="92%" />
      <Skeleton width="86%" />
      <Skeleton width="90%" />
      <Skeleton width="64%" />
      <Skeleton width="100%" height={160} radius="var(--radius-md)" />
      <Skeleton width="88%" />
      <Skeleton width="72%" />
    </div>
  );
}

/** "The document could not be opened" with the reason, and an optional action. */
export function ViewerProblem({ description, action }: { description: ReactNode; action?: ReactNode }) {
  const { t } = useTranslation('viewer');
  return (
    <div className="vw-center" role="alert">
      <EmptyState icon={<FileWarning size={22} />} title={t('error.title')} description={description} action={action} />
    </div>
  );
}

const STATUS_TEXT: Record<number, string> = {
  401: 'error.unauthorized',
  403: 'error.forbidden',
  404: 'error.notFound',
};

export function PreviewError({ error, retrying, onRetry }: { error: unknown; retrying: boolean; onRetry: () => void }) {
  const { t } = useTranslation('viewer');
  const key = error instanceof ApiError ? STATUS_TEXT[error.status] : undefined;
  return (
    <ViewerProblem
      description={key ? t(key) : errorText(error)}
      action={
        <Button icon={<RotateCw size={14} />} loading={retrying} onClick={onRetry}>
          {t('action.retry')}
        </Button>
      }
    />
  );
}
