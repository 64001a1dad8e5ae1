import type { ReactNode } from 'react';
import { BrandMark, Wordmark } from '@/frame/brand/BrandMark';
import { usePreset } from '@/frame/motion';
import { motion } from '@/frame/motion/entrance';
import './auth.css';

export interface AuthLayoutProps {
  title: ReactNode;
  description?: ReactNode;
  /** The connect screen shows the wordmark alone. */
  showMark?: boolean;
  footer?: ReactNode;
  children: ReactNode;
}

/** The centred card shared by the connect, sign-in and password change screens. */
export function AuthLayout({ title, description, showMark = true, footer, children }: AuthLayoutProps) {
  const enter = usePreset('fadeUp');
  return (
    <div className="auth">
      <div className="auth__glow" aria-hidden="true" />
      <motion.main className="auth__column" {...enter}>
        <div className="auth__brand">
          {showMark && <BrandMark size={44} />}
          <Wordmark size={30} />
        </div>
        <section className="auth__card" aria-labelledby="auth-title">
          <h1 id="auth-title" className="auth__title">{title}</h1>
          {description && <p className="auth__description">{description}</p>}
          <div className="auth__body">{children}</div>
        </section>
        {footer && <div className="auth__footer">{footer}</div>}
      </motion.main>
    </div>
  );
}

export function Notice({ children }: { children: ReactNode }) {
  return <div className="auth__notice" role="alert">{children}</div>;
}
