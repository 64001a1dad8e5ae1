import type { TFunction } from 'i18next';
import type { SetupStatus } from '../api';

export type CheckState = 'ok' | 'warn' | 'blocked' | 'off';

export interface ChecklistItem {
  key: 'endpoints' | 'model' | 'knowledge' | 'org' | 'webSearch' | 'codeExecution';
  state: CheckState;
  title: string;
  detail: string;
  to: string;
}

function endpointsState(state: unknown): CheckState {
  return state === 'ok' || state === 'warn' || state === 'blocked' ? state : 'blocked';
}

/** The six checks, in order, from the server's setup status; `t` reads the admin namespace. */
export function deriveChecklist(s: SetupStatus, t: TFunction): ChecklistItem[] {
  const ep = s.endpoints;
  const kb = s.knowledge;
  const endpointsDetail = ep.total === 0
    ? t('admin:setup.endpoints.none')
    : ep.healthy > 0 && ep.unchecked > 0
      ? t('admin:setup.endpoints.someUnchecked', { healthy: ep.healthy, total: ep.total, unchecked: ep.unchecked })
      : ep.healthy > 0
        ? t('admin:setup.endpoints.healthy', { healthy: ep.healthy, total: ep.total })
        : ep.unchecked > 0
          ? t('admin:setup.endpoints.allUnchecked', { total: ep.total })
          : t('admin:setup.endpoints.noneHealthy', { total: ep.total });
  const knowledgeState: CheckState = kb.kbs === 0 || kb.documents_error > 0 ? 'warn' : 'ok';
  const knowledgeDetail = kb.kbs === 0
    ? t('admin:setup.knowledge.none')
    : kb.documents_error > 0
      ? t('admin:setup.knowledge.errors', { count: kb.documents_error })
      : t('admin:setup.knowledge.ready', { kbs: kb.kbs, documents: kb.documents_ready });
  const web = s.web_search;
  const code = s.code_execution;
  return [
    { key: 'endpoints', state: endpointsState(ep.state), title: t('admin:setup.endpoints.title'), detail: endpointsDetail, to: '/admin/endpoints' },
    {
      key: 'model',
      state: s.default_model_set ? 'ok' : 'warn',
      title: t('admin:setup.model.title'),
      detail: s.default_model_set ? t('admin:setup.model.set') : t('admin:setup.model.unset'),
      to: '/admin/settings',
    },
    { key: 'knowledge', state: knowledgeState, title: t('admin:setup.knowledge.title'), detail: knowledgeDetail, to: '/admin/knowledge' },
    {
      key: 'org',
      state: s.org.users <= 1 ? 'warn' : 'ok',
      title: t('admin:setup.org.title'),
      detail: s.org.users <= 1
        ? t('admin:setup.org.adminOnly')
        : t('admin:setup.org.staffed', { users: s.org.users, departments: s.org.departments }),
      to: '/admin/users',
    },
    {
      key: 'webSearch',
      state: !web.enabled ? 'off' : web.configured ? 'ok' : 'warn',
      title: t('admin:setup.webSearch.title'),
      detail: !web.enabled ? t('admin:setup.webSearch.disabled') : web.configured ? t('admin:setup.webSearch.configured') : t('admin:setup.webSearch.unconfigured'),
      to: '/admin/settings',
    },
    {
      key: 'codeExecution',
      state: !code.enabled ? 'off' : code.sandbox === 'full' ? 'ok' : 'warn',
      title: t('admin:setup.codeExecution.title'),
      detail: !code.enabled ? t('admin:setup.codeExecution.disabled') : code.sandbox === 'full' ? t('admin:setup.codeExecution.full') : t('admin:setup.codeExecution.unavailable'),
      to: '/admin/settings',
    },
  ];
}

export interface Verdict { blockers: number; warnings: number; issues: number; tone: 'success' | 'warning' | 'danger' }

/** Blocked and warned items are issues; an item that is off is neither. */
export function verdictOf(items: readonly ChecklistItem[]): Verdict {
  const blockers = items.filter((i) => i.state === 'blocked').length;
  const warnings = items.filter((i) => i.state === 'warn').length;
  const issues = blockers + warnings;
  return { blockers, warnings, issues, tone: issues === 0 ? 'success' : blockers > 0 ? 'danger' : 'warning' };
}
