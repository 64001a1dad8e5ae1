import { useId, useLayoutEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { m as motion } from 'motion/react';
import { X } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { cx } from './cx';
import { IconButton } from './IconButton';
import { cycleFocus, focusables, pushLayer } from './layers';
import { Presence, usePreset } from '../motion';
import { useNarrow } from '../breakpoints';

export interface DialogProps {
  open: boolean;
  onClose: () => void;
  title?: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  size?: 'sm' | 'md' | 'lg' | 'xl';
  side?: 'center' | 'right';
  showClose?: boolean;
  /** Escape and a click on the scrim close the dialog. */
  dismissible?: boolean;
  bodyPadding?: boolean;
  'aria-label'?: string;
  className?: string;
}

export function Dialog(props: DialogProps) {
  return createPortal(<Presence>{props.open && <DialogSurface key="dialog" {...props} />}</Presence>, document.body);
}

function DialogSurface({
  onClose, title, description, children, footer, size = 'md', side = 'center', showClose = true,
  dismissible = true, bodyPadding = true, 'aria-label': ariaLabel, className,
}: DialogProps) {
  const { t } = useTranslation('common');
  const narrow = useNarrow();
  const layout = narrow ? 'bottom' : side === 'right' ? 'right' : 'center';
  const panelPreset = usePreset(layout === 'bottom' ? 'bottomSheetIn' : layout === 'right' ? 'sheetIn' : 'popIn');
  const scrimPreset = usePreset('overlayIn');
  const panel = useRef<HTMLDivElement>(null);
  const pressedScrim = useRef(false);
  const titleId = useId();
  const descriptionId = useId();

  // Read through a ref so a re-render with a new onClose does not re-register the layer.
  const latest = useRef({ onClose, dismissible });
  latest.current = { onClose, dismissible };

  // A layout effect: its clean-up runs as the dialog leaves the page, so focus never falls to the body
  // in between.
  useLayoutEffect(() => {
    const returnTo = document.activeElement as HTMLElement | null;
    const frame = requestAnimationFrame(() => {
      const root = panel.current;
      if (!root || root.contains(document.activeElement)) return;
      (focusables(root)[0] ?? root).focus();
    });
    const pop = pushLayer((event) => {
      const root = panel.current;
      if (event.key === 'Escape') {
        event.stopPropagation();
        event.preventDefault();
        if (latest.current.dismissible) latest.current.onClose();
      } else if (event.key === 'Tab' && root) {
        event.preventDefault();
        cycleFocus(root, event.shiftKey);
      }
    });
    return () => {
      cancelAnimationFrame(frame);
      pop();
      if (returnTo?.isConnected) returnTo.focus();
    };
  }, []);

  return (
    <div className={cx('ui-dialog-layer', `ui-dialog-layer--${layout}`)}>
      <motion.div
        className="ui-dialog-scrim"
        {...scrimPreset}
        onPointerDown={(e) => { pressedScrim.current = e.target === e.currentTarget; }}
        onClick={(e) => {
          if (pressedScrim.current && e.target === e.currentTarget && latest.current.dismissible) latest.current.onClose();
          pressedScrim.current = false;
        }}
      />
      <motion.div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-label={ariaLabel}
        aria-labelledby={!ariaLabel && title ? titleId : undefined}
        aria-describedby={description ? descriptionId : undefined}
        tabIndex={-1}
        className={cx('ui-dialog', `ui-dialog--${layout}`, `ui-dialog--${size}`, className)}
        {...panelPreset}
      >
        {layout === 'bottom' && <div className="ui-dialog__grab" aria-hidden="true" />}
        {(title || description || showClose) && (
          <div className={cx('ui-dialog__head', !title && !description && 'ui-dialog__head--bare')}>
            <div className="ui-dialog__heading">
              {title && <h2 id={titleId} className="ui-dialog__title">{title}</h2>}
              {description && <p id={descriptionId} className="ui-dialog__description">{description}</p>}
            </div>
            {showClose && (
              <IconButton label={t('action.close')} icon={<X size={16} />} size="md" className="ui-dialog__close"
                onClick={() => onClose()} />
            )}
          </div>
        )}
        <div className={cx('ui-dialog__body', bodyPadding && 'ui-dialog__body--padded')}>{children}</div>
        {footer && <div className="ui-dialog__footer">{footer}</div>}
      </motion.div>
    </div>
  );
}
