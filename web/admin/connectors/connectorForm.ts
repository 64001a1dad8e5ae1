import type { Connector, ConnectorBody } from '../api';

/** The sheet's form: numbers and patterns as the person types them. */
export interface ConnectorForm {
  name: string;
  kb_id: string;
  host: string;
  share: string;
  path: string;
  domain: string;
  username: string;
  password: string;
  changePassword: boolean;
  /** The stored password goes on save. */
  clearPassword: boolean;
  schedule_minutes: string;
  include_globs: string;
  exclude_globs: string;
  max_file_mb: string;
  delete_missing: boolean;
  enabled: boolean;
}

export function connectorForm(connector: Connector | null): ConnectorForm {
  if (!connector) {
    return {
      name: '', kb_id: '', host: '', share: '', path: '', domain: '', username: '', password: '', changePassword: true, clearPassword: false,
      schedule_minutes: '60', include_globs: '', exclude_globs: '', max_file_mb: '50', delete_missing: false, enabled: true,
    };
  }
  return {
    name: connector.name, kb_id: connector.kb_id, host: connector.host, share: connector.share, path: connector.path,
    domain: connector.domain, username: connector.username, password: '', changePassword: false, clearPassword: false,
    schedule_minutes: String(connector.schedule_minutes), include_globs: connector.include_globs.join('\n'),
    exclude_globs: connector.exclude_globs.join('\n'), max_file_mb: String(connector.max_file_mb),
    delete_missing: connector.delete_missing, enabled: connector.enabled,
  };
}

export function isValidConnector(form: ConnectorForm): boolean {
  return form.name.trim() !== '' && form.host.trim() !== '' && form.share.trim() !== '' && form.kb_id !== '';
}

/** A base-10 whole number of 0 or more, else the fallback. */
function wholeNumber(text: string, fallback: number): number {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) && n >= 0 ? n : fallback;
}

/** Pattern text: one per line (Windows line endings too), trimmed, blank lines dropped. */
export function patternLines(text: string): string[] {
  return text.split('\n').map((line) => line.replace(/\r$/, '').trim()).filter((line) => line !== '');
}

export function connectorBody(form: ConnectorForm): ConnectorBody {
  const body: ConnectorBody = {
    kind: 'smb',
    name: form.name.trim(),
    kb_id: form.kb_id,
    host: form.host.trim(),
    share: form.share.trim(),
    path: form.path.trim(),
    domain: form.domain.trim(),
    username: form.username.trim(),
    schedule_minutes: wholeNumber(form.schedule_minutes, 0),
    include_globs: patternLines(form.include_globs),
    exclude_globs: patternLines(form.exclude_globs),
    max_file_mb: wholeNumber(form.max_file_mb, 50),
    delete_missing: form.delete_missing,
    enabled: form.enabled,
  };
  // An existing connector keeps its stored password unless a new one is typed or it is cleared.
  if (form.clearPassword) body.password = null;
  else if (form.changePassword && form.password !== '') body.password = form.password;
  return body;
}

/** The share as a UNC path: \\host\share\folder\sub. */
export function uncPath(connector: Pick<Connector, 'host' | 'share' | 'path'>): string {
  const base = `\\\\${connector.host}\\${connector.share}`;
  const path = connector.path.replace(/^\/+|\/+$/g, '');
  return path === '' ? base : `${base}\\${path.replace(/\//g, '\\')}`;
}
