// The console's groups and sections, and which one a location shows.

export const ADMIN_GROUPS = [
  { key: 'overview', sections: ['setup', 'overview', 'server'] },
  { key: 'access', sections: ['users', 'departments', 'roles', 'security'] },
  { key: 'models', sections: ['endpoints', 'skills'] },
  { key: 'knowledge', sections: ['knowledge', 'connectors'] },
  { key: 'compliance', sections: ['audit', 'compliance', 'usage'] },
  { key: 'settings', sections: ['settings'] },
] as const;

export type AdminGroup = (typeof ADMIN_GROUPS)[number];
export type AdminGroupKey = AdminGroup['key'];
export type AdminSection = AdminGroup['sections'][number];

export const ADMIN_SECTIONS: readonly AdminSection[] = ADMIN_GROUPS.flatMap((g) => g.sections);

export const LANDING_SECTION: AdminSection = 'setup';

export function sectionPath(section: AdminSection): string {
  return `/admin/${section}`;
}

/** The first section, in table order, whose path the location starts with; else setup. */
export function activeSection(pathname: string): AdminSection {
  return ADMIN_SECTIONS.find((section) => pathname.startsWith(`/admin/${section}`)) ?? LANDING_SECTION;
}

export function groupOf(section: AdminSection): AdminGroup {
  return ADMIN_GROUPS.find((g) => (g.sections as readonly string[]).includes(section))!;
}

export function isSection(segment: string | undefined): segment is AdminSection {
  return segment !== undefined && (ADMIN_SECTIONS as readonly string[]).includes(segment);
}

/** Sections that show one record under a sub-path: /admin/knowledge/{kbId}. */
const RECORD_SECTIONS: readonly AdminSection[] = ['knowledge'];

function segments(pathname: string): string[] {
  return pathname.replace(/^\/admin\/?/, '').split('/').filter(Boolean);
}

/** Whether a path names a section (or one record of a section that has them); else it goes to setup. */
export function isKnownAdminPath(pathname: string): boolean {
  const [section, record, ...rest] = segments(pathname);
  if (!isSection(section) || rest.length > 0) return false;
  return record === undefined || RECORD_SECTIONS.includes(section);
}

/** The record id of a sub-path such as /admin/knowledge/{kbId}, decoded; null without one. */
export function adminRecordId(pathname: string): string | null {
  const record = segments(pathname)[1];
  if (record === undefined) return null;
  try {
    return decodeURIComponent(record);
  } catch {
    return record;
  }
}
