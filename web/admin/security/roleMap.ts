/** One row of the role map editor; `key` is the client's own row identity. */
export interface RoleMapRow { key: string; group: string; roleId: string }

export type RoleMap = Record<string, string>;

/** Rows in order to the saved object: blank groups are skipped, a later row wins for the same group. */
export function rowsToMap(rows: readonly RoleMapRow[]): RoleMap {
  const out: RoleMap = {};
  for (const row of rows) {
    const group = row.group.trim();
    if (group === '') continue;
    out[group] = row.roleId;
  }
  return out;
}

let serial = 0;
export function rowKey(): string {
  serial += 1;
  return `row-${serial}`;
}

export function mapToRows(map: RoleMap | null | undefined): RoleMapRow[] {
  return Object.entries(map ?? {}).map(([group, roleId]) => ({ key: rowKey(), group, roleId }));
}

/** The comparison text of a map: its entries sorted by group in locale order. */
export function mapSignature(map: RoleMap | null | undefined): string {
  return JSON.stringify(Object.entries(map ?? {}).sort(([a], [b]) => a.localeCompare(b)));
}
