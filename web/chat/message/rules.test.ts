import { describe, expect, it } from 'vitest';
import type { TFunction } from 'i18next';
import type { Message, Source, ToolCall } from '../types';
import { linkTargets, resolveLinkTarget, type LinkTarget } from './linkTargets';
import { groupSources, pathLabel } from './sourceGroups';
import { argumentParts, argumentSummary, combinedStatus, jsonText, toolDisplayName } from './toolRules';
import { groupThousands, usageLine } from './usageLine';

const call = (over: Partial<ToolCall>): ToolCall => ({
  id: 'c', name: 'kb_search', arguments: {}, status: 'done', duration_ms: 10, result: null, ...over,
});

const message = (over: Partial<Message>): Message => ({
  id: 'm1', role: 'assistant', content: '', created_at: '', attachments: [], tool_calls: [], sources: [], usage: null, ...over,
});

describe('link targets', () => {
  const msg = message({
    tool_calls: [
      call({ id: 'a', name: 'artifact_create', result: { artifact_id: 'art1', title: 'Dashboard', kind: 'html', download_url: '/d', view: { id: 'v1' } } }),
      call({ id: 'f', name: 'file_create', result: { files: [{ id: 'f1', filename: 'Report.PDF' }, { id: 7, filename: 'bad' }] } }),
    ],
    attachments: [{ id: 'at1', filename: 'scan.png' }],
    sources: [
      { document_id: 'd1', filename: 'policy.md', page: 1, score: 0.5 },
      { document_id: '', filename: 'loose.md', page: null, score: 0.4 },
    ],
  });
  const targets = linkTargets(msg);

  it('collects artifacts, generated files, attachments and sourced documents in order', () => {
    expect(targets.map((t) => [t.source, t.id, t.name])).toEqual([
      ['artifacts', 'v1', 'Dashboard'],
      ['files', 'f1', 'Report.PDF'],
      ['attachments', 'at1', 'scan.png'],
      ['documents', 'd1', 'policy.md'],
    ]);
    const inProject = linkTargets(message({ ...msg, tool_calls: [call({ name: 'project_search' })] }));
    expect(inProject.at(-1)).toMatchObject({ source: 'project-files', id: 'd1' });
  });

  it.each([
    ['report.pdf', 'f1'],
    ['./out/REPORT.pdf?x=1#top', 'f1'],
    ['sandbox:/mnt/data/Report.PDF', 'f1'],
    ['v1', 'v1'],
    ['/artifacts/v1', 'v1'],
    ['scan%2Epng', 'at1'],
    ['C:\\tmp\\policy.md', 'd1'],
    ['javascript:alert(1)', null],
    ['', null],
    ['missing.pdf', null],
    ['https://example.org/report.pdf', null],
  ])('%s → %s', (href, id) => {
    expect(resolveLinkTarget(href, targets)?.id ?? null).toBe(id);
  });

  it('matches a target whose own name is a path by its last segment', () => {
    const nested: LinkTarget[] = [{ source: 'files', id: 'x', title: 'out/Data.csv', name: 'out/Data.csv' }];
    expect(resolveLinkTarget('data.csv', nested)?.id).toBe('x');
  });
});

describe('tool rules', () => {
  const t = ((key: string) => `<${key}>`) as unknown as TFunction;

  it.each([
    ['kb_search', '<chat:tool.names.kb_search>'],
    ['fetch__url--v2', 'Fetch url v2'],
    ['_sql_query_', 'Sql query'],
  ])('labels %s', (name, label) => {
    expect(toolDisplayName(t, name)).toBe(label);
  });

  it.each([
    [{ top_k: 5, query: '  liquidity\n\n ratio ' }, 'liquidity ratio'],
    [{ path: '', filename: 'a.csv', query: '' }, 'a.csv'],
    [{ url: 'https://x', expression: '1+1' }, 'https://x'],
    [{ n: 3, title: 'Quarterly  dashboard' }, 'Quarterly dashboard'],
    [{ n: 3 }, ''],
    [null, ''],
  ])('summarises %j as %j', (args, summary) => {
    expect(argumentSummary(args as Record<string, unknown>)).toBe(summary);
  });

  it('combines statuses: running first, then error, else done', () => {
    expect(combinedStatus([call({ status: 'done' }), call({ status: 'error' }), call({ status: 'running' })])).toBe('running');
    expect(combinedStatus([call({ status: 'done' }), call({ status: 'error' }), call({ status: 'done' })])).toBe('error');
    expect(combinedStatus([call({ status: 'done' })])).toBe('done');
  });

  it('shows code apart and the other arguments as JSON', () => {
    expect(argumentParts({ code: 'print(1)' })).toEqual({ code: 'print(1)', json: null });
    expect(argumentParts({ code: 'x', timeout: 5 })).toEqual({ code: 'x', json: '{\n  "timeout": 5\n}' });
    expect(argumentParts({ code: 3 })).toEqual({ code: null, json: '{\n  "code": 3\n}' });
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(jsonText(cyclic)).toBe('[object Object]');
  });
});

describe('source groups', () => {
  const src = (over: Partial<Source>): Source => ({ document_id: 'd', filename: 'f.pdf', page: null, score: 0, ...over });

  it('folds fragments of a document into one group with the highest score', () => {
    const groups = groupSources([
      src({ document_id: 'd1', filename: 'a.pdf', page: 3, score: 0.41 }),
      src({ document_id: '', filename: 'b.pdf', score: 0.2 }),
      src({ document_id: 'd1', filename: 'a.pdf', page: 7, score: 0.83 }),
      src({ document_id: null, filename: 'b.pdf', score: 0.5 }),
    ]);
    expect(groups).toEqual([
      { document_id: 'd1', filename: 'a.pdf', path: undefined, page: 3, fragments: 2, score: 0.83 },
      { document_id: '', filename: 'b.pdf', path: undefined, page: null, fragments: 2, score: 0.5 },
    ]);
  });

  it.each([
    ['Policies', { label: 'a.pdf', title: 'a.pdf', nested: false }],
    ['', { label: 'a.pdf', title: 'a.pdf', nested: false }],
    [' Risk\\Policies/ ', { label: 'Risk/Policies', title: 'Risk/Policies', nested: true }],
    ['/Risk//Policies/2024/a.pdf', { label: '…/2024/a.pdf', title: 'Risk/Policies/2024/a.pdf', nested: true }],
  ])('labels path %j', (path, expected) => {
    expect(pathLabel(path, 'a.pdf')).toEqual(expected);
  });
});

describe('usage line', () => {
  const words = { tok: 'tok', toksPerSec: 'tok/s', ttft: 'ttft', ms: 'ms' };

  it('sums tokens with blank thousands separators and adds speed, first-token time and endpoint', () => {
    expect(usageLine({ prompt_tokens: 12345, completion_tokens: 678, tokens_per_s: 41.6, ttft_ms: 1234.4 }, 'gpu-a', words))
      .toBe('13 023 tok · 42 tok/s · ttft 1 234 ms · gpu-a');
    expect(usageLine({ prompt_tokens: 5, completion_tokens: 7, tokens_per_s: null, ttft_ms: null, endpoint_name: 'edge' }, undefined, words))
      .toBe('12 tok · edge');
  });

  it.each([[999, '999'], [1000, '1 000'], [1234567.6, '1 234 568'], [0, '0']])('groups %d', (n, text) => {
    expect(groupThousands(n)).toBe(text);
  });
});
