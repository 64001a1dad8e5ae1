import { useEffect, useState } from 'react';
import { useTranslation } from '@/i18n';
import { Button, Dialog, TextField } from '@/frame/ui';
import { useAdminWrite } from '../kit';
import { adminApi, type AdminUser } from '../api';

const MIN_LENGTH = 8;

/** Replaces a user's password at once; the field is cleared whenever the dialog opens or closes. */
export function ResetPasswordDialog({ user, onClose }: { user: AdminUser | null; onClose: () => void }) {
  const { t } = useTranslation('admin');
  const [password, setPassword] = useState('');
  useEffect(() => setPassword(''), [user]);

  const reset = useAdminWrite<{ id: string; username: string; password: string }>({
    run: (a) => adminApi.resetPassword(a.id, a.password),
    success: (_, a) => t('users.toast.passwordReset', { username: a.username }),
    failure: t('users.toast.resetFailed'),
    onSuccess: () => {
      setPassword('');
      onClose();
    },
  });

  const submit = () => {
    if (user && password.length >= MIN_LENGTH) void reset.run({ id: user.id, username: user.username, password });
  };

  return (
    <Dialog
      open={user !== null}
      onClose={onClose}
      size="sm"
      title={t('users.reset.title', { username: user?.username ?? '' })}
      footer={(
        <>
          <Button onClick={onClose}>{t('common.cancel')}</Button>
          <Button variant="primary" loading={reset.busy} disabled={password.length < MIN_LENGTH} onClick={submit}>
            {t('users.reset.action')}
          </Button>
        </>
      )}
    >
      <p className="admin-confirm__text">{t('users.reset.description')}</p>
      <form onSubmit={(e) => { e.preventDefault(); submit(); }}>
        <TextField label={t('users.reset.label')} type="password" autoComplete="new-password" autoFocus hint={t('users.reset.hint')}
          value={password} onChange={(e) => setPassword(e.target.value)} />
      </form>
    </Dialog>
  );
}
