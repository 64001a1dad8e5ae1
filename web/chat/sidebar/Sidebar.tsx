import { useNavigate } from 'react-router';
import { m as motion } from 'motion/react';
import { PanelLeftClose, PanelLeftOpen, Plus, X } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { displayName } from '@/buildInfo';
import { Button, IconButton, cx } from '@/frame/ui';
import { useNarrow } from '@/frame/breakpoints';
import { useDrawer } from '@/frame/drawer';
import { useReducedMotion } from '@/frame/motion';
import { useUiPrefs } from '../uiPrefs';
import { AccountMenu } from './AccountMenu';
import { ConversationList } from './ConversationList';
import { WorkspaceLinks } from './WorkspaceLinks';
import './sidebar.css';

export interface SidebarProps {
  /** Rendered inside the narrow-layout drawer. */
  inDrawer?: boolean;
}

/** The left column of the workspace: new chat, conversations, workspace links and the account. */
export function Sidebar({ inDrawer = false }: SidebarProps) {
  const { t } = useTranslation(['sidebar', 'common']);
  const navigate = useNavigate();
  const narrow = useNarrow();
  const reduced = useReducedMotion();
  const collapsedPref = useUiPrefs((s) => s.sidebarCollapsed);
  const toggleSidebar = useUiPrefs((s) => s.toggleSidebar);
  const closeDrawer = useDrawer((s) => s.closeDrawer);
  // Icons only is a wide-screen choice; the drawer always shows everything.
  const collapsed = collapsedPref && !inDrawer && !narrow;

  return (
    <div className={cx('sb', collapsed && 'sb--collapsed', inDrawer && 'sb--drawer', reduced && 'sb--still')}>
      <motion.div
        key={collapsed ? 'collapsed' : 'open'}
        className="sb__inner"
        initial={reduced ? false : { opacity: 0, x: -6 }}
        animate={{ opacity: 1, x: 0 }}
        transition={{ duration: 0.16, ease: [0.22, 0.61, 0.36, 1] }}
      >
        <div className="sb__head">
          {!collapsed && <span className="sb__wordmark">{t('sidebar:wordmark', { product: displayName(t('common:brand')) })}</span>}
          {inDrawer ? (
            <IconButton label={t('common:action.close')} icon={<X />} onClick={closeDrawer} />
          ) : (
            <IconButton
              label={collapsed ? t('sidebar:expand') : t('sidebar:collapse')}
              icon={collapsed ? <PanelLeftOpen /> : <PanelLeftClose />}
              tooltipSide={collapsed ? 'right' : 'bottom'}
              onClick={toggleSidebar}
            />
          )}
        </div>
        <div className="sb__new">
          {collapsed ? (
            <IconButton label={t('sidebar:newChat')} icon={<Plus />} variant="secondary" tooltipSide="right" onClick={() => navigate('/chat')} />
          ) : (
            <Button fullWidth icon={<Plus />} onClick={() => navigate('/chat')}>{t('sidebar:newChat')}</Button>
          )}
        </div>
        {collapsed ? <div className="sb__spacer" /> : <ConversationList />}
        <WorkspaceLinks collapsed={collapsed} />
        <AccountMenu collapsed={collapsed} />
      </motion.div>
    </div>
  );
}
