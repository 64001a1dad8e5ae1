import { useEffect, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { AlertTriangle } from 'lucide-react';
import { isAbort } from '@/api';
import { useTranslation } from '@/i18n';
import { Badge, Button, Dialog, Select, Spinner, notify } from '@/frame/ui';
import { SkillIcon } from '@/skills';
import { notifyFailure } from '../kit';
import { adminApi, invalidateAfter, type ConflictMode, type SkillImportPreview } from '../api';
import { CONFLICT_MODES, hasConflicts } from './skillForm';

interface ImportDialogProps {
  /** The chosen package; the page gives the dialog a new key for every choice, so each starts afresh. */
  file: File | null;
  onClose: () => void;
}

/** Previews a skill package, lets the administrator decide about conflicts, then imports it. */
export function ImportDialog({ file, onClose }: ImportDialogProps) {
  const { t } = useTranslation('admin');
  const client = useQueryClient();
  const [preview, setPreview] = useState<SkillImportPreview | undefined>(undefined);
  const [reading, setReading] = useState(false);
  const [mode, setMode] = useState<ConflictMode>('fail');
  const [importing, setImporting] = useState(false);

  useEffect(() => {
    if (!file) return;
    let current = true;
    setReading(true);
    adminApi.previewSkillImport(file)
      .then((answer) => { if (current) setPreview(answer); })
      .catch((error: unknown) => { if (current && !isAbort(error)) notifyFailure(t('skills.import.failed'), error); })
      .finally(() => { if (current) setReading(false); });
    return () => { current = false; };
  }, [file, t]);

  const items = preview?.items ?? [];
  const errors = preview?.errors ?? [];
  const conflicts = hasConflicts(preview);

  const run = async () => {
    if (!file || importing) return;
    setImporting(true);
    try {
      const result = await adminApi.importSkills(file, mode);
      // The counts are news of their own: they show at once, while the list reloads behind them.
      notify.success(t('skills.import.title'), {
        description: t('skills.import.done', {
          created: result.created?.length ?? 0, updated: result.updated?.length ?? 0, skipped: result.skipped?.length ?? 0,
        }),
      });
      await invalidateAfter(client, 'skill');
      onClose();
    } catch (error) {
      if (!isAbort(error)) notifyFailure(t('skills.import.failed'), error);
    } finally {
      setImporting(false);
    }
  };

  return (
    <Dialog
      open={file !== null}
      onClose={onClose}
      size="lg"
      title={t('skills.import.title')}
      description={file?.name ?? t('skills.import.description')}
      footer={(
        <>
          <Button onClick={onClose}>{t('common.cancel')}</Button>
          <Button variant="primary" loading={importing} disabled={items.length === 0 || reading} onClick={() => void run()}>
            {t('skills.import.confirm', { count: items.length })}
          </Button>
        </>
      )}
    >
      <div className="admin-import">
        {reading && (
          <div className="admin-import__reading" role="status"><Spinner size={16} /> {t('skills.import.reading')}</div>
        )}
        {!reading && errors.length > 0 && (
          <div className="admin-panel admin-panel--danger" role="alert">
            <p className="admin-panel__title">{t('skills.import.errors')}</p>
            <ul className="admin-import__errors">
              {errors.map((e, i) => (
                <li key={`${e.filename}-${i}`}><span className="ui-mono">{e.filename}</span> — {e.message}</li>
              ))}
            </ul>
          </div>
        )}
        {!reading && preview && items.length === 0 && errors.length === 0 && (
          <p className="admin-text-muted">{t('skills.import.nothing')}</p>
        )}
        {!reading && items.map((item, i) => (
          <article key={`${item.skill.slug ?? item.skill.name}-${i}`} className="admin-import__item">
            <div className="admin-import__head">
              <span className="admin-skill__icon"><SkillIcon name={item.skill.icon} size={15} /></span>
              <strong>{item.skill.name}</strong>
              {item.skill.slug && <span className="ui-mono admin-text-muted">{item.skill.slug}</span>}
              {item.conflict && <Badge tone="warning">{t('skills.import.conflictBadge')}</Badge>}
            </div>
            {item.skill.description && <p className="admin-import__description">{item.skill.description}</p>}
            {item.skill.tool_names.length > 0 && (
              <span className="admin-badges">{item.skill.tool_names.map((name) => <Badge key={name}>{name}</Badge>)}</span>
            )}
            {item.conflict && (
              <p className="admin-text-warning">{t('skills.import.conflict', { name: item.conflict.name })}</p>
            )}
            {item.warnings.map((w, k) => (
              <p key={k} className="admin-import__warning">
                <AlertTriangle size={13} aria-hidden="true" /> {w}
              </p>
            ))}
            <p className="admin-text-muted admin-import__chars">
              {t('skills.import.bodyChars', { count: item.skill.body_chars })}
            </p>
          </article>
        ))}
        {!reading && conflicts && (
          <>
            <Select label={t('skills.import.onConflict')} value={mode}
              options={CONFLICT_MODES.map((m) => ({ value: m, label: t(`skills.import.modes.${m}`) }))}
              onChange={(e) => setMode(e.target.value as ConflictMode)} />
            {mode === 'overwrite' && <p className="admin-text-warning">{t('skills.import.overwriteWarning')}</p>}
          </>
        )}
      </div>
    </Dialog>
  );
}
