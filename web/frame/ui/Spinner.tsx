import { useTranslation } from '@/i18n';
import { cx } from './cx';

export interface SpinnerProps {
  size?: number;
  /** Accessible name; defaults to "Loading". */
  label?: string;
  className?: string;
}

export function Spinner({ size = 14, label, className }: SpinnerProps) {
  const { t } = useTranslation('common');
  return (
    <span role="status" aria-label={label ?? t('state.loadingLabel')} className={cx('ui-spinner', className)}
      style={{ width: size, height: size }}>
      <svg viewBox="0 0 16 16" width={size} height={size} aria-hidden="true">
        <circle cx="8" cy="8" r="6.25" fill="none" stroke="currentColor" strokeOpacity="0.22" strokeWidth="1.75" />
        <path d="M8 1.75a6.25 6.25 0 0 1 6.25 6.25" fill="none" stroke="currentColor" strokeWidth="1.75" strokeLinecap="round" />
      </svg>
    </span>
  );
}

/** Full-window centred spinner, shown while the session loads. */
export function FullWindowSpinner() {
  return (
    <div className="ui-fullwindow-spinner">
      <Spinner size={22} />
    </div>
  );
}
