import type { ReactNode } from 'react';
import { DrawerMenuButton } from '@/frame/Drawer';
import { Spinner } from '@/frame/ui';

export interface AdminPageProps {
  title: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
  /** The first load runs: the body shows a centred spinner. */
  loading?: boolean;
  children?: ReactNode;
}

/** A console page: header (title, description, actions on the right) above a scrolling body. */
export function AdminPage({ title, description, actions, loading, children }: AdminPageProps) {
  return (
    <section className="admin-page" aria-labelledby="admin-page-title">
      <header className="admin-page__header">
        <DrawerMenuButton />
        <div className="admin-page__heading">
          <h1 id="admin-page-title" className="admin-page__title">{title}</h1>
          {description && <p className="admin-page__description">{description}</p>}
        </div>
        {actions && <div className="admin-page__actions">{actions}</div>}
      </header>
      <div className="admin-page__body">
        {loading ? <div className="admin-page__center"><Spinner size={20} /></div> : children}
      </div>
    </section>
  );
}
