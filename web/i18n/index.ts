import i18next, { type BackendModule, type ResourceKey } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { isSupportedLanguage, LANGUAGES, NAMESPACES, type Language, type Namespace } from './languages';

export { useTranslation, Trans } from 'react-i18next';
export { LANGUAGES, NAMESPACES, isSupportedLanguage };
export { SLOT, slotted } from './slot';
export type { Language, Namespace } from './languages';

// English is bundled (start language and fallback); Russian and Armenian load on
// first use, so the main script does not carry them. The administration console's and the
// guide's texts load with their pages, in every language: they are never on a first screen.
const english = import.meta.glob<ResourceKey>(['./locales/en/*.json', '!./locales/en/admin.json', '!./locales/en/guide.json'], {
  eager: true,
  import: 'default',
});
const others = import.meta.glob<ResourceKey>(
  ['./locales/ru/*.json', './locales/hy/*.json', './locales/en/admin.json', './locales/en/guide.json'],
  { import: 'default' },
);

/** Namespaces that load when a screen asks for them rather than at start. */
const ON_DEMAND: readonly Namespace[] = ['admin', 'guide'];

function bundledEnglish(): Record<string, ResourceKey> {
  const out: Record<string, ResourceKey> = {};
  for (const [file, content] of Object.entries(english)) out[namespaceOf(file)] = content;
  return out;
}

function namespaceOf(file: string): string {
  return file.slice(file.lastIndexOf('/') + 1, -'.json'.length);
}

const lazyLocales: BackendModule = {
  type: 'backend',
  init() {},
  read(language, namespace, callback) {
    const load = others[`./locales/${language}/${namespace}.json`];
    if (!load) {
      callback(null, {});
      return;
    }
    load().then(
      (content) => callback(null, content),
      (error: unknown) => callback(error instanceof Error ? error : new Error(String(error)), false),
    );
  },
};

export const i18n = i18next.createInstance();

let started: Promise<unknown> | undefined;

/** Starts the catalog in English; safe to call more than once. */
export function initI18n(): Promise<unknown> {
  if (!started) {
    // Screen readers and hyphenation follow the page language.
    i18n.on('languageChanged', (lng) => {
      if (typeof document !== 'undefined' && isSupportedLanguage(lng)) document.documentElement.lang = lng;
    });
    started = i18n
      .use(lazyLocales)
      .use(initReactI18next)
      .init({
        lng: 'en',
        fallbackLng: 'en',
        supportedLngs: [...LANGUAGES],
        ns: NAMESPACES.filter((ns) => !ON_DEMAND.includes(ns)),
        defaultNS: 'common',
        fallbackNS: false,
        resources: { en: bundledEnglish() },
        partialBundledLanguages: true,
        initAsync: false,
        // React renders every value as text, so no HTML escaping here.
        interpolation: { escapeValue: false },
        returnNull: false,
        returnEmptyString: false,
        react: { useSuspense: false },
      });
  }
  return started;
}

/** The language in effect: the current one when supported, else English. */
export function currentLanguage(): Language {
  const lng = i18n.resolvedLanguage ?? i18n.language;
  return isSupportedLanguage(lng) ? lng : 'en';
}

// The language last asked for; a switch still loading its texts must not win over a later one.
let requested: Language | undefined;

/** Switches language once its texts are loaded; unsupported codes change nothing; the last call wins. */
export async function changeLanguage(lng: unknown): Promise<void> {
  if (!isSupportedLanguage(lng)) return;
  await initI18n();
  const otherPending = requested !== undefined && requested !== lng && requested !== currentLanguage();
  requested = lng;
  if (!otherPending && currentLanguage() === lng && i18n.hasLoadedNamespace('common', { lng })) return;
  await i18n.changeLanguage(lng);
}

/**
 * Loads a namespace kept out of the start-up catalog, in the current language and its
 * English fallback; later language switches load it too.
 */
export async function loadNamespace(ns: Namespace): Promise<void> {
  await initI18n();
  await i18n.loadNamespaces(ns);
}
