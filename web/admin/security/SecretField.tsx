import { useTranslation } from '@/i18n';
import { Badge, Button, TextField } from '@/frame/ui';
import type { SecretState } from './securityForm';

export interface SecretFieldProps {
  label: string;
  /** The record's `_set` flag: a value is stored on the server. */
  stored: boolean;
  state: SecretState;
  onChange: (state: SecretState) => void;
}

/** A write-only secret: its stored value never comes back, it can only be replaced or cleared. */
export function SecretField({ label, stored, state, onChange }: SecretFieldProps) {
  const { t } = useTranslation('admin');
  const keep = <Button size="sm" onClick={() => onChange({ mode: 'untouched' })}>{t('security.secret.keep')}</Button>;
  return (
    <div className="admin-secret" role="group" aria-label={label}>
      <span className="admin-secret__label">{label}</span>
      {state.mode === 'untouched' && (
        <div className="admin-secret__row">
          {stored ? <Badge tone="success">{t('security.secret.stored')}</Badge> : <Badge>{t('security.secret.notSet')}</Badge>}
          <Button size="sm" onClick={() => onChange({ mode: 'typing', value: '' })}>{t('security.secret.change')}</Button>
        </div>
      )}
      {state.mode === 'typing' && (
        <div className="admin-secret__row">
          <TextField aria-label={label} type="password" autoComplete="new-password" autoFocus
            placeholder={t('security.secret.placeholder')} value={state.value}
            onChange={(e) => onChange({ mode: 'typing', value: e.target.value })} className="admin-secret__input" />
          {keep}
          {stored && <Button size="sm" variant="danger" onClick={() => onChange({ mode: 'cleared' })}>{t('security.secret.clear')}</Button>}
        </div>
      )}
      {state.mode === 'cleared' && (
        <div className="admin-secret__row">
          <Badge tone="danger">{t('security.secret.cleared')}</Badge>
          {keep}
        </div>
      )}
    </div>
  );
}
