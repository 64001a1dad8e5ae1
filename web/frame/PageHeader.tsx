import type { ReactNode } from 'react';
import { DrawerMenuButton } from './Drawer';

/** Top bar of a workspace screen: the drawer button on narrow layouts, a title, actions. */
export function PageHeader({ title, actions, children }: { title?: ReactNode; actions?: ReactNode; children?: ReactNode }) {
  return (
    <header className="page-header">
      <DrawerMenuButton />
      {title && <h1 className="page-header__title">{title}</h1>}
      {children}
      {actions && <div className="page-header__actions">{actions}</div>}
    </header>
  );
}
