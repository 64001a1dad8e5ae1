import { useTranslation } from '@/i18n';
import { Badge, Tooltip, type Tone } from '@/frame/ui';
import type { KbDocument, KnowledgeBase } from './types';

interface StatusLook { tone: Tone; pulse: boolean; final: boolean }

const DOCUMENT_STATUS: Record<string, StatusLook> = {
  queued: { tone: 'neutral', pulse: true, final: false },
  parsing: { tone: 'accent', pulse: true, final: false },
  embedding: { tone: 'accent', pulse: true, final: false },
  ready: { tone: 'success', pulse: false, final: true },
  error: { tone: 'danger', pulse: false, final: true },
  skipped: { tone: 'neutral', pulse: false, final: true },
};

const BASE_STATUS: Record<string, Omit<StatusLook, 'final'>> = {
  ready: { tone: 'success', pulse: false },
  indexing: { tone: 'accent', pulse: true },
  error: { tone: 'danger', pulse: false },
};

/** Final statuses end polling; an unknown status counts as work still under way. */
export function isFinalStatus(status: string): boolean {
  return DOCUMENT_STATUS[status]?.final ?? false;
}

/** Whether a list still holds a document the server is working on. */
export function hasPending(documents: readonly Pick<KbDocument, 'status'>[] | undefined): boolean {
  return (documents ?? []).some((d) => !isFinalStatus(d.status));
}

/**
 * A document's status badge. The label comes translated from the owner, which looks it up once per
 * status for all its rows (`documentStatusLabel`) rather than once per badge.
 */
export function DocumentStatusBadge({ document, label }: { document: Pick<KbDocument, 'status' | 'error' | 'skip_reason'>; label: string }) {
  const look = DOCUMENT_STATUS[document.status] ?? { tone: 'neutral', pulse: true };
  const badge = (
    <Badge tone={look.tone} dot pulse={look.pulse} className="kb-status">
      {label}
    </Badge>
  );
  const reason = document.status === 'error' ? document.error : document.status === 'skipped' ? document.skip_reason : null;
  if (!reason) return badge;
  return (
    <Tooltip content={reason}>
      <span className="kb-status__anchor" tabIndex={0} aria-label={`${label}: ${reason}`}>{badge}</span>
    </Tooltip>
  );
}

type Translate = (key: string, options?: Record<string, unknown>) => string;

/** The label of a document status in the knowledge namespace's translate function; an unknown status shows as it is. */
export function documentStatusLabel(t: Translate, status: string): string {
  return t(`status.${status}`, { defaultValue: status });
}

export function BaseStatusBadge({ status }: { status: KnowledgeBase['status'] }) {
  const { t } = useTranslation('knowledge');
  const look = BASE_STATUS[status] ?? { tone: 'neutral', pulse: false };
  return (
    <Badge tone={look.tone} dot pulse={look.pulse}>
      {t(`status.${status}`, { defaultValue: status })}
    </Badge>
  );
}
