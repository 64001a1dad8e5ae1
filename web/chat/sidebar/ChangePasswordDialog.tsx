import { useState, type FormEvent } from 'react';
import { useMutation } from '@tanstack/react-query';
import { api, errorText } from '@/api';
import { useTranslation } from '@/i18n';
import { Button, Dialog, TextField, notify } from '@/frame/ui';

/** Change of the signed-in user's password; the server alone judges the new one. */
export function ChangePasswordDialog({ open, onClose }: { open: boolean; onClose(): void }) {
  const { t } = useTranslation(['sidebar', 'common']);
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState<string | null>(null);
  const change = useMutation({
    mutationFn: (body: { old_password: string; new_password: string }) => api.post('/auth/change-password', body),
  });

  const close = () => {
    setCurrent('');
    setNext('');
    setConfirm('');
    setError(null);
    onClose();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (change.isPending) return;
    setError(null);
    if (!current || !next) return setError(t('sidebar:password.bothRequired'));
    if (next !== confirm) return setError(t('sidebar:password.mismatch'));
    try {
      await change.mutateAsync({ old_password: current, new_password: next });
    } catch (e) {
      setError(errorText(e));
      return;
    }
    notify.success(t('sidebar:password.changed'));
    close();
  };

  return (
    <Dialog
      open={open}
      onClose={close}
      size="sm"
      title={t('sidebar:password.title')}
      description={t('sidebar:password.description')}
    >
      <form className="sb-password" onSubmit={(e) => void submit(e)} noValidate>
        <TextField type="password" autoComplete="current-password" label={t('sidebar:password.current')}
          value={current} onChange={(e) => setCurrent(e.target.value)} />
        <TextField type="password" autoComplete="new-password" label={t('sidebar:password.new')}
          value={next} onChange={(e) => setNext(e.target.value)} />
        <TextField type="password" autoComplete="new-password" label={t('sidebar:password.confirm')}
          value={confirm} onChange={(e) => setConfirm(e.target.value)} error={error ?? undefined} />
        <div className="sb-password__actions">
          <Button onClick={close}>{t('common:action.cancel')}</Button>
          <Button type="submit" variant="primary" loading={change.isPending}>{t('sidebar:password.submit')}</Button>
        </div>
      </form>
    </Dialog>
  );
}
