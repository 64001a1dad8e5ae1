import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Bell, Info, Keyboard, Languages, Palette, Search, SlidersHorizontal, UserRound } from 'lucide-react';
import { isDesktop } from '@/bridge';
import { useTranslation } from '@/i18n';
import { Dialog, TextField, cx } from '@/frame/ui';
import { useReducedMotion } from '@/frame/motion';
import { useCustomization } from './customizationStore';
import { HIGHLIGHT_MS, SECTIONS, searchFields, type SearchableField, type SectionId } from './sections';
import { HighlightContext } from './highlight';
import { ProfileSection } from './sections/ProfileSection';
import { PreferencesSection } from './sections/PreferencesSection';
import { ShortcutsSection } from './sections/ShortcutsSection';
import { AppearanceSection } from './sections/AppearanceSection';
import { NotificationsSection } from './sections/NotificationsSection';
import { LanguageSection } from './sections/LanguageSection';
import { AboutSection } from './sections/AboutSection';
import './settings.css';

const ICONS: Record<SectionId, ReactNode> = {
  profile: <UserRound />,
  preferences: <SlidersHorizontal />,
  shortcuts: <Keyboard />,
  appearance: <Palette />,
  notifications: <Bell />,
  language: <Languages />,
  about: <Info />,
};

const CONTENT: Record<SectionId, () => ReactNode> = {
  profile: () => <ProfileSection />,
  preferences: () => <PreferencesSection />,
  shortcuts: () => <ShortcutsSection />,
  appearance: () => <AppearanceSection />,
  notifications: () => <NotificationsSection />,
  language: () => <LanguageSection />,
  about: () => <AboutSection />,
};

export interface SettingsDialogProps {
  open: boolean;
  onClose(): void;
}

export function SettingsDialog({ open, onClose }: SettingsDialogProps) {
  const { t } = useTranslation('settings');
  const loaded = useCustomization((s) => s.loaded);

  useEffect(() => {
    if (open && !loaded) void useCustomization.getState().load();
  }, [open, loaded]);

  return (
    <Dialog open={open} onClose={onClose} size="xl" title={t('title')} description={t('subtitle')} bodyPadding={false}
      className="settings-dialog">
      <SettingsBody />
    </Dialog>
  );
}

/** Section list (or search results) on the left, the chosen section on the right; lives while the dialog is open. */
function SettingsBody() {
  const { t } = useTranslation('settings');
  const reduced = useReducedMotion();
  const [section, setSection] = useState<SectionId>('profile');
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState<{ id: string; at: number } | null>(null);
  const content = useRef<HTMLDivElement>(null);
  const results = searchFields(query, (key) => t(key));
  const searching = query.trim() !== '';

  useEffect(() => {
    if (!highlight) return;
    const frame = requestAnimationFrame(() => {
      const field = content.current?.querySelector(`[data-settings-field="${highlight.id}"]`);
      field?.scrollIntoView({ block: 'center', behavior: reduced || isDesktop() ? 'auto' : 'smooth' });
    });
    const timer = window.setTimeout(() => setHighlight(null), HIGHLIGHT_MS);
    return () => { cancelAnimationFrame(frame); window.clearTimeout(timer); };
  }, [highlight, reduced]);

  const openSection = (id: SectionId) => { setSection(id); setQuery(''); setHighlight(null); };
  const openResult = (field: SearchableField) => {
    setSection(field.section);
    setQuery('');
    setHighlight({ id: field.id, at: Date.now() });
  };

  return (
    <div className="settings-layout">
      <div className="settings-nav">
        <TextField
          type="search"
          icon={<Search size={14} />}
          placeholder={t('search.placeholder')}
          aria-label={t('search.placeholder')}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
        />
        {searching ? (
          <div className="settings-results">
            <div className="settings-nav__heading" id="settings-results-heading">{t('search.resultsLabel')}</div>
            {results.length === 0 ? (
              <p className="settings-results__none">{t('search.noResults')}</p>
            ) : (
              <ul aria-labelledby="settings-results-heading">
                {results.map((field) => (
                  <li key={field.id}>
                    <button type="button" className="settings-result" onClick={() => openResult(field)}>
                      <span className="settings-result__label">{t(field.labelKey)}</span>
                      <span className="settings-result__where">
                        {t('search.inSection', { section: t(`sections.${field.section}`) })}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        ) : (
          <nav aria-label={t('title')}>
            <ul className="settings-sections">
              {SECTIONS.map((id) => (
                <li key={id}>
                  <button
                    type="button"
                    className={cx('settings-section-link', id === section && 'settings-section-link--current')}
                    aria-current={id === section ? 'page' : undefined}
                    onClick={() => openSection(id)}
                  >
                    <span className="settings-section-link__icon" aria-hidden="true">{ICONS[id]}</span>
                    {t(`sections.${id}`)}
                  </button>
                </li>
              ))}
            </ul>
          </nav>
        )}
      </div>
      <div className="settings-content" ref={content}>
        <div className="settings-content__head">
          <h3 className="settings-content__title">{t(`${section}.title`)}</h3>
          <p className="settings-content__description">{t(`${section}.description`)}</p>
        </div>
        <HighlightContext.Provider value={highlight?.id ?? null}>
          {CONTENT[section]()}
        </HighlightContext.Provider>
      </div>
    </div>
  );
}
