import { memo, useId, useState, type ComponentType } from 'react';
import {
  ChevronRight, Code2, FilePlus2, FileSearch, FileText, FolderSearch, Globe, LayoutTemplate, Library, Paperclip, Wrench,
} from 'lucide-react';
import { useTranslation } from '@/i18n';
import { hasDeliverables, ToolDeliverables } from '../files/ToolDeliverables';
import type { Source, ToolCall, ToolStatus } from '../types';
import { argumentParts, argumentSummary, combinedStatus, jsonText, toolDisplayName } from './toolRules';

const ICONS: Record<string, ComponentType<{ size?: number }>> = {
  kb_search: Library,
  document_read: FileText,
  read_document: FileText,
  project_search: FolderSearch,
  attachment_read: Paperclip,
  web_search: Globe,
  file_create: FilePlus2,
  python_run: Code2,
  artifact_create: LayoutTemplate,
};

const SEARCHES = new Set(['kb_search', 'project_search']);

/** Tool calls of an answer: one row, or a folding group of steps; deliverables always in view. */
export const ToolActivity = memo(function ToolActivity({ calls, sources }: { calls: ToolCall[]; sources: Source[] }) {
  const { t } = useTranslation('chat');
  const [userOpen, setUserOpen] = useState<boolean | null>(null);
  const bodyId = useId();
  if (calls.length === 0) return null;
  if (calls.length === 1) {
    return (
      <div className="cm-tools">
        <ToolRow call={calls[0]} sources={sources} />
        <ToolDeliverables call={calls[0]} />
      </div>
    );
  }
  const status = combinedStatus(calls);
  const open = userOpen ?? status === 'running';
  const plain = calls.filter((c) => !hasDeliverables(c));
  return (
    <div className="cm-tools">
      <div className="cm-tool-group">
        <button type="button" className="cm-toggle cm-tool-group__head" aria-expanded={open} aria-controls={bodyId}
          onClick={() => setUserOpen(!open)}>
          <ChevronRight size={14} className="cm-chevron" aria-hidden="true" />
          <Wrench size={14} aria-hidden="true" />
          <span>{t('tool.steps', { count: calls.length })}</span>
          <StatusDot status={status} />
        </button>
        {open && plain.length > 0 && (
          <div id={bodyId} className="cm-tool-group__body">
            {plain.map((c) => <ToolRow key={c.id} call={c} sources={sources} />)}
          </div>
        )}
      </div>
      {calls.map((c) => <ToolDeliverables key={c.id} call={c} />)}
    </div>
  );
});

function StatusDot({ status }: { status: ToolStatus }) {
  const { t } = useTranslation('chat');
  const label = t(`tool.status.${status}`);
  return <span className={`cm-dot cm-dot--${status}`} role="img" aria-label={label} title={label} />;
}

function ToolRow({ call, sources }: { call: ToolCall; sources: Source[] }) {
  const { t } = useTranslation('chat');
  const [userOpen, setUserOpen] = useState<boolean | null>(null);
  const bodyId = useId();
  const open = userOpen ?? call.status === 'running';
  // Own keys only: a tool named "constructor" must not reach Object's built-ins.
  const Icon = Object.hasOwn(ICONS, call.name) ? ICONS[call.name] : Wrench;
  const summary = argumentSummary(call.arguments);
  return (
    <div className="cm-tool">
      <button type="button" className="cm-toggle cm-tool__head" aria-expanded={open} aria-controls={bodyId}
        onClick={() => setUserOpen(!open)}>
        <ChevronRight size={14} className="cm-chevron" aria-hidden="true" />
        <span className="cm-tool__icon" aria-hidden="true"><Icon size={14} /></span>
        <span className="cm-tool__label">{toolDisplayName(t, call.name)}</span>
        <span className="cm-tool__name">{call.name}</span>
        {summary && <span className="cm-tool__summary" title={summary}>· “{summary}”</span>}
        <span className="cm-tool__end">
          {call.duration_ms !== null && call.duration_ms !== undefined && (
            <span className="cm-tool__ms">{t('tool.durationMs', { ms: Math.round(call.duration_ms) })}</span>
          )}
          {call.mode === 'prompted' && <span className="cm-tool__prompted" title={t('tool.promptedHint')}>{t('tool.prompted')}</span>}
          <StatusDot status={call.status} />
        </span>
      </button>
      {open && (
        <div id={bodyId} className="cm-tool__body">
          <ToolDetails call={call} sources={sources} />
        </div>
      )}
    </div>
  );
}

function ToolDetails({ call, sources }: { call: ToolCall; sources: Source[] }) {
  const { t } = useTranslation('chat');
  const { code, json } = argumentParts(call.arguments);
  const showSources = SEARCHES.has(call.name) && sources.length > 0;
  const hasResult = call.result !== null && call.result !== undefined;
  let result = null;
  if (showSources) {
    result = (
      <ul className="cm-tool__sources">
        {sources.map((s, i) => (
          <li key={`${s.document_id ?? s.filename}-${i}`}>
            <FileSearch size={13} aria-hidden="true" />
            <span className="cm-tool__source-name">{s.filename}</span>
            {s.page !== null && s.page !== undefined && <span className="cm-muted">{t('sources.page', { page: s.page })}</span>}
            <span className="cm-muted cm-num">{Number(s.score ?? 0).toFixed(2)}</span>
          </li>
        ))}
      </ul>
    );
  } else if (hasResult) {
    result = <pre className="cm-pre">{jsonText(call.result)}</pre>;
  } else if (call.result_summary) {
    result = <p className="cm-tool__summary-text">{call.result_summary}</p>;
  } else if (call.status === 'running') {
    result = <p className="cm-muted">{t('tool.running')}</p>;
  }
  return (
    <>
      <div className="cm-tool__section">
        <div className="cm-tool__caption">{t('tool.arguments')}</div>
        {code !== null && <pre className="cm-pre cm-pre--code">{code}</pre>}
        {json !== null && <pre className="cm-pre">{json}</pre>}
      </div>
      {result && (
        <div className="cm-tool__section">
          <div className="cm-tool__caption">{t('tool.result')}</div>
          {result}
        </div>
      )}
    </>
  );
}
