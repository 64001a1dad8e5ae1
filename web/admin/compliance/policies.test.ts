import { describe, expect, it } from 'vitest';
import { departmentsWithoutPolicy, displayOrder, parseDays, workingList } from './policies';

const dept = (id: string, name: string) => ({ id, name, instructions: '' });
const policy = (department_id: string | null, days = 0) =>
  ({ department_id, conversations_days: days, attachments_days: 0, audit_pseudonymize_days: 0 });

describe('retention policies', () => {
  it('a list without a workspace default gets one in front, all zeros', () => {
    expect(workingList([policy('d1', 5)])).toEqual([policy(null), policy('d1', 5)]);
    expect(workingList([policy('d1', 5), policy(null, 9)])).toEqual([policy('d1', 5), policy(null, 9)]);
  });

  it.each([['2.7', 2], ['-1', 0], ['abc', 0], ['', 0], ['0', 0], ['30', 30], ['1e3', 1000]])('%j days store %d', (text, days) => {
    expect(parseDays(text)).toBe(days);
  });

  it('shows the default first, then departments by name (id when unnamed)', () => {
    const depts = [dept('d1', 'Treasury'), dept('d2', 'Audit')];
    const order = displayOrder([policy('d1'), policy('zz'), policy(null), policy('d2')], depts, 'en')
      .map((p) => p.department_id);
    expect(order).toEqual([null, 'd2', 'd1', 'zz']);
    expect(departmentsWithoutPolicy([policy(null), policy('d1')], depts)).toEqual([dept('d2', 'Audit')]);
  });
});
