import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { i18n, loadNamespace } from '@/i18n';
import { formatDateTime, formatFixed, formatNumber, formatPercent, formatTimestamp } from './format';

beforeAll(() => loadNamespace('common'));

afterEach(async () => {
  vi.restoreAllMocks();
  await i18n.changeLanguage('en');
});

describe('interface number and date texts', () => {
  it('follow the platform locale whatever the interface language', async () => {
    await i18n.changeLanguage('hy');
    const platform = new Intl.NumberFormat().resolvedOptions().locale;
    expect(formatNumber(1234567)).toBe(new Intl.NumberFormat(platform).format(1234567));
    expect(formatFixed(2.345, 1)).toBe(new Intl.NumberFormat(platform, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(2.345));
    expect(formatPercent(42)).toBe(new Intl.NumberFormat(platform, { style: 'percent' }).format(0.42));
    const iso = '2026-12-14T10:05:09Z';
    expect(formatTimestamp(iso)).toBe(new Intl.DateTimeFormat(platform, {
      year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
    }).format(new Date(iso)));
  });

  it('give a value that is no time back as it came', () => {
    expect(formatDateTime('not a time')).toBe('not a time');
  });

  it('build a formatter once per set of options, not per value', () => {
    formatNumber(1, { maximumSignificantDigits: 3 });
    const built = vi.spyOn(Intl, 'NumberFormat');
    for (let i = 0; i < 50; i += 1) formatNumber(i, { maximumSignificantDigits: 3 });
    expect(built).not.toHaveBeenCalled();
  });
});
