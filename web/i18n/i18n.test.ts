import { beforeAll, describe, expect, it } from 'vitest';
import { changeLanguage, currentLanguage, i18n, initI18n, isSupportedLanguage } from '.';

beforeAll(async () => {
  await initI18n();
  i18n.addResourceBundle('en', 'fixture', {
    files_one: '{{count}} file',
    files_other: '{{count}} files',
    onlyEnglish: 'English only',
    greeting: 'Hello {{name}}',
  });
  i18n.addResourceBundle('ru', 'fixture', {
    files_one: '{{count}} файл',
    files_few: '{{count}} файла',
    files_many: '{{count}} файлов',
    files_other: '{{count}} файла',
  });
  i18n.addResourceBundle('hy', 'fixture', { files_one: '{{count}} ֆայլ (one)', files_other: '{{count}} ֆայլ' });
});

describe('localisation', () => {
  it('starts in English', () => {
    expect(currentLanguage()).toBe('en');
    expect(i18n.t('common:brand')).toBe('Brivan Pro');
  });

  it.each([
    ['en', 1, '1 file'],
    ['en', 2, '2 files'],
    ['en', 0, '0 files'],
    ['ru', 1, '1 файл'],
    ['ru', 21, '21 файл'],
    ['ru', 22, '22 файла'],
    ['ru', 25, '25 файлов'],
    ['ru', 11, '11 файлов'],
    ['ru', 12, '12 файлов'],
    ['ru', 1.5, '1.5 файла'],
    ['hy', 0, '0 ֆայլ (one)'],
    ['hy', 1, '1 ֆայլ (one)'],
    ['hy', 2, '2 ֆայլ'],
  ] as const)('%s with count %s gives "%s"', async (lng, count, text) => {
    await changeLanguage(lng);
    expect(i18n.t('fixture:files', { count })).toBe(text);
  });

  it('falls back to English, then to the key path', async () => {
    await changeLanguage('hy');
    expect(i18n.t('fixture:onlyEnglish')).toBe('English only');
    expect(i18n.t('chat:composer.nothingHere')).toBe('composer.nothingHere');
    await changeLanguage('en');
  });

  it('loads Russian and Armenian texts on switching', async () => {
    await changeLanguage('ru');
    expect(i18n.t('common:action.cancel')).toBe('Отмена');
    await changeLanguage('hy');
    expect(i18n.t('auth:idle.stay')).toBe('Մնալ համակարգում');
    expect(document.documentElement.lang).toBe('hy');
    await changeLanguage('en');
  });

  it('inserts placeholder values as plain text', () => {
    expect(i18n.t('fixture:greeting', { name: '<b>&amp;</b>' })).toBe('Hello <b>&amp;</b>');
    expect(i18n.t('fixture:greeting')).toBe('Hello {{name}}');
  });

  it('ignores unsupported languages', async () => {
    await changeLanguage('ru');
    await changeLanguage('de');
    expect(currentLanguage()).toBe('ru');
    await changeLanguage('en');
  });

  it.each([
    ['en', true],
    ['ru', true],
    ['hy', true],
    ['de', false],
    ['EN', false],
    ['', false],
    [null, false],
  ] as const)('isSupportedLanguage(%s) is %s', (value, supported) => {
    expect(isSupportedLanguage(value)).toBe(supported);
  });
});
