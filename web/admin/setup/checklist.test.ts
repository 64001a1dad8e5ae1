import { describe, expect, it } from 'vitest';
import type { TFunction } from 'i18next';
import type { SetupStatus } from '../api';
import { deriveChecklist, verdictOf } from './checklist';

// Echoes the key and its options, so the tests see which text was chosen with what values.
const t = ((key: string, options?: Record<string, unknown>) => (options ? `${key} ${JSON.stringify(options)}` : key)) as unknown as TFunction;

const ready: SetupStatus = {
  endpoints: { state: 'ok', total: 2, healthy: 2, unchecked: 0 },
  models: { total: 3 },
  knowledge: { kbs: 2, documents_ready: 40, documents_error: 0 },
  org: { users: 5, departments: 2 },
  web_search: { enabled: false, configured: false },
  code_execution: { enabled: false, sandbox: 'unavailable' },
  default_model_set: true,
  database: { engine: 'SQLite' },
  backups: { visible: false },
};

const states = (s: SetupStatus) => Object.fromEntries(deriveChecklist(s, t).map((i) => [i.key, i.state]));

describe('setup checklist', () => {
  it('features that are off are no issues: the server reads ready', () => {
    const items = deriveChecklist(ready, t);
    expect(items.map((i) => [i.key, i.state, i.to])).toEqual([
      ['endpoints', 'ok', '/admin/endpoints'],
      ['model', 'ok', '/admin/settings'],
      ['knowledge', 'ok', '/admin/knowledge'],
      ['org', 'ok', '/admin/users'],
      ['webSearch', 'off', '/admin/settings'],
      ['codeExecution', 'off', '/admin/settings'],
    ]);
    expect(verdictOf(items)).toEqual({ blockers: 0, warnings: 0, issues: 0, tone: 'success' });
  });

  it('an unexpected endpoints state is a blocker', () => {
    const items = deriveChecklist({ ...ready, endpoints: { ...ready.endpoints, state: 'degraded' } }, t);
    expect(items[0].state).toBe('blocked');
    expect(verdictOf(items)).toMatchObject({ blockers: 1, issues: 1, tone: 'danger' });
  });

  it.each([
    [{ total: 0, healthy: 0, unchecked: 0 }, 'admin:setup.endpoints.none'],
    [{ total: 3, healthy: 1, unchecked: 1 }, 'admin:setup.endpoints.someUnchecked {"healthy":1,"total":3,"unchecked":1}'],
    [{ total: 3, healthy: 2, unchecked: 0 }, 'admin:setup.endpoints.healthy {"healthy":2,"total":3}'],
    [{ total: 2, healthy: 0, unchecked: 2 }, 'admin:setup.endpoints.allUnchecked {"total":2}'],
    [{ total: 2, healthy: 0, unchecked: 0 }, 'admin:setup.endpoints.noneHealthy {"total":2}'],
  ])('endpoints %j read %s', (counts, detail) => {
    expect(deriveChecklist({ ...ready, endpoints: { state: 'warn', ...counts } }, t)[0].detail).toBe(detail);
  });

  it('warnings without blockers give the warning tone', () => {
    const s: SetupStatus = {
      ...ready,
      default_model_set: false,
      knowledge: { kbs: 1, documents_ready: 3, documents_error: 2 },
      org: { users: 1, departments: 0 },
      web_search: { enabled: true, configured: false },
      code_execution: { enabled: true, sandbox: 'runtime' },
    };
    expect(states(s)).toEqual({ endpoints: 'ok', model: 'warn', knowledge: 'warn', org: 'warn', webSearch: 'warn', codeExecution: 'warn' });
    expect(deriveChecklist(s, t)[2].detail).toBe('admin:setup.knowledge.errors {"count":2}');
    expect(verdictOf(deriveChecklist(s, t))).toEqual({ blockers: 0, warnings: 5, issues: 5, tone: 'warning' });
  });

  it('web search and code execution are ok when on and set up', () => {
    const s = { ...ready, web_search: { enabled: true, configured: true }, code_execution: { enabled: true, sandbox: 'full' } };
    expect(states(s)).toMatchObject({ webSearch: 'ok', codeExecution: 'ok' });
  });
});
