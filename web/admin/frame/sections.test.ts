import { describe, expect, it } from 'vitest';
import { activeSection, adminRecordId, groupOf, isKnownAdminPath } from './sections';

describe('active section and group', () => {
  it.each([
    ['/admin', 'setup', 'overview'],
    ['/admin/', 'setup', 'overview'],
    ['/admin/nonsense', 'setup', 'overview'],
    ['/admin/server', 'server', 'overview'],
    ['/admin/endpoints', 'endpoints', 'models'],
    ['/admin/knowledge/kb-7', 'knowledge', 'knowledge'],
    ['/admin/security', 'security', 'access'],
    ['/admin/usage', 'usage', 'compliance'],
    ['/admin/settings', 'settings', 'settings'],
  ])('%s shows %s in group %s', (path, section, group) => {
    const current = activeSection(path);
    expect(current).toBe(section);
    expect(groupOf(current).key).toBe(group);
  });

  it('matches by prefix in table order, so "users" is found before later sections', () => {
    // A path that starts like two sections resolves to the earlier one of the table.
    expect(activeSection('/admin/usersettings')).toBe('users');
    expect(activeSection('/admin/compliance/x')).toBe('compliance');
  });

});

describe('known console paths', () => {
  it.each([
    ['/admin/setup', true], ['/admin/settings/', true], ['/admin/knowledge/kb%207', true],
    ['/admin', false], ['/admin/nonsense', false], ['/admin/usersettings', false], ['/admin/users/u1', false],
    ['/admin/knowledge/kb/extra', false],
  ])('%s known: %s', (path, known) => {
    expect(isKnownAdminPath(path)).toBe(known);
  });

  it('reads the record id of a sub-path', () => {
    expect(adminRecordId('/admin/knowledge/kb%207')).toBe('kb 7');
    expect(adminRecordId('/admin/knowledge')).toBeNull();
  });
});
