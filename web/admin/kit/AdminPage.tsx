import { useRef, type ReactNode } from 'react';
import { DrawerMenuButton } from '@/frame/Drawer';
import { Spinner } from '@/frame/ui';
import { useScrollable } from './useScrollable';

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
  const body = useRef<HTMLDivElement>(null);
  // A body taller than the screen scrolls; it takes focus then, as a page without controls has nothing else to.
  const { scrolls } = useScrollable(body);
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
      <div ref={body} className="admin-page__body"
        {...(scrolls ? { tabIndex: 0, role: 'region', 'aria-labelledby': 'admin-page-title' } : {})}>
        {loading ? <div className="admin-page__center"><Spinner size={20} /></div> : children}
      </div>
    </section>
  );
}
