import { describe, expect, it } from 'vitest';
import { changeLanguage, i18n, initI18n, loadNamespace } from '.';

describe('namespaces loaded on demand', () => {
  it('the console texts are absent at start, load in the current language and follow later switches', async () => {
    await initI18n();
    expect(i18n.hasLoadedNamespace('admin', { lng: 'en' })).toBe(false);
    await changeLanguage('ru');
    await loadNamespace('admin');
    expect(i18n.t('admin:title')).toBe('Администрирование');
    await changeLanguage('hy');
    expect(i18n.t('admin:title')).toBe('Կառավարում');
    await changeLanguage('en');
    expect(i18n.t('admin:title')).toBe('Administration');
  });
});
