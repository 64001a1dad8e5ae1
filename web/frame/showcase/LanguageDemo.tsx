import { useState } from 'react';
import { changeLanguage, currentLanguage, LANGUAGES, useTranslation, type Language } from '@/i18n';
import { Table, Tabs } from '../ui';

const KEYS = [
  'common:brand', 'common:action.save', 'common:state.loading', 'common:splash.tagline', 'sidebar:newChat', 'auth:login.title',
];

/** Switches the interface language and shows six catalog entries in it. */
export function LanguageDemo() {
  const { t } = useTranslation(['common', 'sidebar', 'auth']);
  const [language, setLanguage] = useState<Language>(currentLanguage);
  return (
    <div className="showcase__stack">
      <Tabs aria-label={t('common:language.label')} value={language}
        onChange={(lng) => { setLanguage(lng as Language); void changeLanguage(lng); }}
        items={LANGUAGES.map((lng) => ({ id: lng, label: t(`common:language.${lng}`) }))} />
      <Table caption={t('common:language.label')} rowKey={(k) => k} rows={KEYS} columns={[
        { key: 'key', header: 'Key', mono: true, render: (k) => k },
        { key: 'text', header: 'Text', render: (k) => t(k) },
      ]} />
    </div>
  );
}
