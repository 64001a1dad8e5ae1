import { useState } from 'react';
import { useNavigate } from 'react-router';
import { KeyRound, LogOut, Settings } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { useSession } from '@/session';
import { Menu } from '@/frame/ui';
import { useDrawer } from '@/frame/drawer';
import { useUiPrefs } from '../uiPrefs';
import { ChangePasswordDialog } from './ChangePasswordDialog';
import { initials } from './initials';

/** The account menu at the foot of the sidebar; opens upward. */
export function AccountMenu({ collapsed }: { collapsed: boolean }) {
  const { t } = useTranslation('sidebar');
  const navigate = useNavigate();
  const user = useSession((s) => s.user);
  const [changing, setChanging] = useState(false);
  const name = user?.display_name || user?.username || t('account.signedIn');

  return (
    <div className="sb-account">
      <Menu
        label={t('account.menu')}
        side="top"
        align="start"
        width={220}
        items={[
          { id: 'who', label: user?.username || t('account.account'), disabled: true },
          { id: 'settings', label: t('account.settings'), icon: <Settings />, separatorBefore: true },
          { id: 'password', label: t('account.changePassword'), icon: <KeyRound /> },
          { id: 'signOut', label: t('account.signOut'), icon: <LogOut />, danger: true, separatorBefore: true },
        ]}
        onSelect={(id) => {
          if (id === 'settings') {
            useDrawer.getState().closeDrawer();
            useUiPrefs.getState().openSettings();
          } else if (id === 'password') {
            setChanging(true);
          } else if (id === 'signOut') {
            useSession.getState().logout();
            navigate('/login', { replace: true });
          }
        }}
        trigger={(props) => (
          // Collapsed, the button shows only initials and is named by its purpose; expanded, its name
          // starts with the visible name and role so speech input can reach it by what it shows.
          <button type="button" className="sb-account__trigger" aria-label={collapsed ? t('account.menu') : undefined} {...props}>
            <span className="sb-avatar" aria-hidden="true">{initials(user)}</span>
            {!collapsed && (
              <span className="sb-account__who">
                <span className="sb-ellipsis sb-account__name">{name}</span>
                {user?.role?.name && <span className="sb-ellipsis sb-account__role">{user.role.name}</span>}
                <span className="ui-visually-hidden">{t('account.menu')}</span>
              </span>
            )}
          </button>
        )}
      />
      <ChangePasswordDialog open={changing} onClose={() => setChanging(false)} />
    </div>
  );
}
