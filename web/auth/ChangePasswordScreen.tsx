import { useState, type FormEvent } from 'react';
import { Navigate, useNavigate } from 'react-router';
import { api, errorText, queryClient } from '@/api';
import { useTranslation } from '@/i18n';
import { useSession } from '@/session';
import { Button, TextField } from '@/frame/ui';
import { AuthLayout } from './AuthLayout';
import { PASSWORD_MIN, passwordProblem } from './rules';

export function ChangePasswordScreen() {
  const { t } = useTranslation('auth');
  const navigate = useNavigate();
  const mustChange = useSession((s) => s.mustChangePassword);
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);

  if (!mustChange) return <Navigate to="/" replace />;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (pending) return;
    const problem = passwordProblem(current, next, confirm);
    if (problem) {
      setError(t(`password.error.${problem}`, { min: PASSWORD_MIN }));
      return;
    }
    setError(null);
    setPending(true);
    try {
      await api.post('/auth/change-password', { old_password: current, new_password: next });
      queryClient.removeQueries({ queryKey: ['me'] });
      useSession.getState().setMustChangePassword(false);
      navigate('/', { replace: true });
    } catch (failure) {
      setPending(false);
      setError(errorText(failure));
    }
  };

  return (
    <AuthLayout
      title={t('password.title')}
      description={t('password.description')}
      footer={<Button variant="ghost" size="sm" onClick={() => useSession.getState().logout()}>{t('password.signOut')}</Button>}
    >
      <form className="auth__form" onSubmit={submit} noValidate>
        <TextField label={t('password.current')} type="password" autoComplete="current-password" autoFocus
          value={current} disabled={pending} onChange={(e) => setCurrent(e.target.value)} />
        <TextField label={t('password.new')} type="password" autoComplete="new-password"
          hint={t('password.rule', { min: PASSWORD_MIN })}
          value={next} disabled={pending} onChange={(e) => setNext(e.target.value)} />
        <TextField label={t('password.confirm')} type="password" autoComplete="new-password"
          value={confirm} disabled={pending} error={error ?? undefined} onChange={(e) => setConfirm(e.target.value)} />
        <Button type="submit" variant="primary" size="lg" fullWidth loading={pending}>
          {pending ? t('password.submitting') : t('password.submit')}
        </Button>
      </form>
    </AuthLayout>
  );
}
