import { useEffect, useState, type ReactNode } from 'react';
import { CircleCheck, TriangleAlert } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Button, Card, Select, Switch, TextArea, TextField } from '@/frame/ui';
import { AdminPage, useAdminWrite, useFieldErrors } from '../kit';
import { adminApi, useSettings, type Settings } from '../api';
import { useModelIds } from '../endpoints';
import {
  isValidPublicAddress, normalisePublicAddress, numberTexts, settingsToSave, type NumberKey, type NumberTexts,
} from './settingsForm';

/** Global switches of the server: instructions, search, retrieval, ingestion, code, generation, branding, sharing. */
export function SettingsPage() {
  const { t } = useTranslation('admin');
  const settings = useSettings();
  const modelIds = useModelIds();
  const [copy, setCopy] = useState<Settings | null>(null);
  const [numbers, setNumbers] = useState<NumberTexts | null>(null);
  const refused = useFieldErrors();

  // Every record that arrives becomes the working copy.
  useEffect(() => {
    if (!settings.data) return;
    setCopy(settings.data);
    setNumbers(numberTexts(settings.data));
  }, [settings.data]);

  const save = useAdminWrite<Settings>({
    run: (value) => adminApi.saveSettings(value),
    invalidates: 'settings',
    success: t('settings.toast.saved'),
    failure: t('settings.toast.saveFailed'),
    onSuccess: refused.reset,
    onFailure: refused.take,
  });

  const addressValid = copy ? isValidPublicAddress(copy.public_base_url ?? '') : true;
  const set = <K extends keyof Settings>(key: K, value: Settings[K]) => {
    refused.clear(key);
    setCopy((c) => (c ? { ...c, [key]: value } : c));
  };
  const setNumber = (key: NumberKey, text: string) => {
    refused.clear(key);
    setNumbers((n) => (n ? { ...n, [key]: text } : n));
  };
  const error = refused.errors;

  const saveButton = (
    <Button variant="primary" loading={save.busy} disabled={!copy || !numbers || !addressValid}
      onClick={() => { if (copy && numbers) void save.run(settingsToSave(copy, numbers)); }}>
      {t('settings.save')}
    </Button>
  );

  const modelOptions = [{ value: '', label: t('settings.generation.noDefault') }, ...modelIds.map((id) => ({ value: id, label: id }))];
  // A default that no endpoint serves any more is still what the server holds: show it.
  if (copy?.default_model && !modelIds.includes(copy.default_model)) {
    modelOptions.push({ value: copy.default_model, label: copy.default_model });
  }

  return (
    <AdminPage
      title={t('settings.title')}
      description={t('settings.description')}
      actions={saveButton}
      loading={settings.isPending}
    >
      {settings.isError && !copy && <p className="admin-text-danger" role="alert">{settings.error.message}</p>}
      {copy && numbers && (
        <div className="admin-cards">
          <Section title={t('settings.instructions.title')} description={t('settings.instructions.description')}>
            <TextArea label={t('settings.instructions.label')} mono minRows={5} maxRows={16}
              placeholder={t('settings.instructions.placeholder')}
              error={error.global_instructions}
              value={copy.global_instructions ?? ''} onChange={(e) => set('global_instructions', e.target.value)} />
          </Section>

          <Section title={t('settings.webSearch.title')} description={t('settings.webSearch.description')}>
            <Switch label={t('settings.webSearch.enable')} hint={t('settings.webSearch.enableHint')}
              checked={Boolean(copy.web_search_enabled)} onChange={(v) => set('web_search_enabled', v)} />
            <TextField label={t('settings.webSearch.endpoint')} hint={t('settings.webSearch.endpointHint')} mono
              placeholder="http://10.20.0.30:8080/search" disabled={!copy.web_search_enabled}
              error={error.web_search_url}
              value={copy.web_search_url ?? ''} onChange={(e) => set('web_search_url', e.target.value)} />
          </Section>

          <Section title={t('settings.retrieval.title')} description={t('settings.retrieval.description')}>
            <TextField label={t('settings.retrieval.embeddingModel')} hint={t('settings.retrieval.embeddingModelHint')} mono
              error={error.rag_embedding_model}
              placeholder="bge-m3" value={copy.rag_embedding_model ?? ''} onChange={(e) => set('rag_embedding_model', e.target.value)} />
            <Switch label={t('settings.retrieval.rerank')} hint={t('settings.retrieval.rerankHint')}
              checked={Boolean(copy.rag_rerank_enabled)} onChange={(v) => set('rag_rerank_enabled', v)} />
            <TextField label={t('settings.retrieval.rerankModel')} hint={t('settings.retrieval.rerankModelHint')}
              placeholder="bge-reranker-v2-m3" disabled={!copy.rag_rerank_enabled}
              error={error.rag_rerank_model}
              value={copy.rag_rerank_model ?? ''} onChange={(e) => set('rag_rerank_model', e.target.value)} />
          </Section>

          <Section title={t('settings.ingestion.title')} description={t('settings.ingestion.description')}>
            <Switch label={t('settings.ingestion.ocr')} hint={t('settings.ingestion.ocrHint')}
              checked={Boolean(copy.ocr_enabled)} onChange={(v) => set('ocr_enabled', v)} />
            <TextField label={t('settings.ingestion.languages')} hint={t('settings.ingestion.languagesHint')}
              placeholder="eng+rus" disabled={!copy.ocr_enabled}
              error={error.ocr_languages}
              value={copy.ocr_languages ?? ''} onChange={(e) => set('ocr_languages', e.target.value)} />
          </Section>

          <Section title={t('settings.codeExecution.title')} description={t('settings.codeExecution.description')}>
            <Switch label={t('settings.codeExecution.enable')} hint={t('settings.codeExecution.enableHint')}
              checked={Boolean(copy.code_execution_enabled)} onChange={(v) => set('code_execution_enabled', v)} />
            {copy.code_execution_sandbox === 'full' ? (
              <p className="admin-status-line admin-status-line--success"><CircleCheck size={14} aria-hidden="true" />{t('settings.codeExecution.sandboxFull')}</p>
            ) : (
              <p className="admin-status-line admin-status-line--warning"><TriangleAlert size={14} aria-hidden="true" />{t('settings.codeExecution.sandboxUnavailable')}</p>
            )}
          </Section>

          <Section title={t('settings.generation.title')} description={t('settings.generation.description')}>
            <Select label={t('settings.generation.defaultModel')} hint={t('settings.generation.defaultModelHint')}
              options={modelOptions} value={copy.default_model ?? ''}
              error={error.default_model}
              onChange={(e) => set('default_model', e.target.value === '' ? null : e.target.value)} />
            <div className="admin-grid-3">
              <TextField label={t('settings.generation.maxContext')} hint={t('settings.generation.maxContextHint')}
                type="number" min={1024} step={1024} value={numbers.max_context_tokens}
                error={error.max_context_tokens}
                onChange={(e) => setNumber('max_context_tokens', e.target.value)} />
              <TextField label={t('settings.generation.maxOutputTokens')} hint={t('settings.generation.maxOutputTokensHint')}
                type="number" min={0} step={256} value={numbers.max_tokens}
                error={error.max_tokens}
                onChange={(e) => setNumber('max_tokens', e.target.value)} />
              <TextField label={t('settings.generation.summaryThreshold')} hint={t('settings.generation.summaryThresholdHint')}
                type="number" min={1024} step={1024} value={numbers.summary_threshold_tokens}
                error={error.summary_threshold_tokens}
                onChange={(e) => setNumber('summary_threshold_tokens', e.target.value)} />
            </div>
          </Section>

          <Section title={t('settings.branding.title')} description={t('settings.branding.description')}>
            <TextField label={t('settings.branding.brandName')} value={copy.brand_name ?? ''}
              error={error.brand_name}
              onChange={(e) => set('brand_name', e.target.value)} />
          </Section>

          <Section title={t('settings.sharing.title')} description={t('settings.sharing.description')}>
            <TextField label={t('settings.sharing.publicBaseUrl')} mono placeholder="https://vesk.example.org"
              hint={t('settings.sharing.publicBaseUrlHint')}
              error={addressValid ? error.public_base_url : t('settings.sharing.invalid')}
              value={copy.public_base_url ?? ''}
              onChange={(e) => set('public_base_url', e.target.value)}
              onBlur={(e) => set('public_base_url', normalisePublicAddress(e.target.value))} />
          </Section>
        </div>
      )}
    </AdminPage>
  );
}

function Section({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <Card title={title} description={description} className="admin-card">
      <div className="admin-card__fields">{children}</div>
    </Card>
  );
}
