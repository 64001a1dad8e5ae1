import {
  Fragment, useCallback, useEffect, useId, useLayoutEffect, useRef, useState,
  type KeyboardEvent, type ReactElement, type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import { m as motion, useIsPresent } from 'motion/react';
import { cx } from './cx';
import { pushLayer } from './layers';
import { placeMenu, viewportSize, type MenuPlacement } from './placement';
import { Presence, usePreset } from '../motion';

export interface MenuItem {
  id: string;
  label: ReactNode;
  icon?: ReactNode;
  hint?: ReactNode;
  danger?: boolean;
  disabled?: boolean;
  separatorBefore?: boolean;
}

export interface MenuTriggerProps {
  ref: (el: HTMLElement | null) => void;
  onClick: () => void;
  'aria-haspopup': 'menu';
  'aria-expanded': boolean;
  'aria-controls': string | undefined;
}

export interface MenuProps {
  trigger: (props: MenuTriggerProps) => ReactElement;
  items: MenuItem[];
  onSelect: (id: string) => void;
  side?: 'bottom' | 'top';
  align?: 'start' | 'end';
  width?: number;
  /** Accessible name of the menu. */
  label?: string;
  onOpenChange?: (open: boolean) => void;
}

export function Menu({ trigger, items, onSelect, side = 'bottom', align = 'start', width, label, onOpenChange }: MenuProps) {
  const [open, setOpenState] = useState(false);
  const triggerEl = useRef<HTMLElement | null>(null);
  const menuId = useId();
  const setOpen = useCallback((next: boolean) => {
    setOpenState(next);
    onOpenChange?.(next);
  }, [onOpenChange]);
  const close = useCallback((refocus: boolean) => {
    setOpen(false);
    if (refocus) triggerEl.current?.focus();
  }, [setOpen]);

  return (
    <>
      {trigger({
        ref: (el) => { triggerEl.current = el; },
        onClick: () => setOpen(!open),
        'aria-haspopup': 'menu',
        'aria-expanded': open,
        'aria-controls': open ? menuId : undefined,
      })}
      {createPortal(
        <Presence>
          {open && triggerEl.current && (
            <MenuSurface id={menuId} trigger={triggerEl.current} items={items} side={side} align={align} width={width}
              label={label} onClose={close} onSelect={(id) => { close(true); onSelect(id); }} />
          )}
        </Presence>,
        document.body,
      )}
    </>
  );
}

interface SurfaceProps {
  id: string;
  trigger: HTMLElement;
  items: MenuItem[];
  side: 'bottom' | 'top';
  align: 'start' | 'end';
  width?: number;
  label?: string;
  onClose: (refocus: boolean) => void;
  onSelect: (id: string) => void;
}

function MenuSurface({ id, trigger, items, side, align, width, label, onClose, onSelect }: SurfaceProps) {
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<MenuPlacement | null>(null);
  const preset = usePreset('popIn');
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  // A menu closed before its first frame (a quick pick) must not pull focus back into itself.
  const present = useRef(true);
  present.current = useIsPresent();

  const measure = useCallback(() => {
    const el = menu.current;
    if (!el) return;
    const r = trigger.getBoundingClientRect();
    setPlace(placeMenu({
      trigger: { top: r.top, left: r.left, width: r.width, height: r.height },
      viewport: viewportSize(),
      side, align, width,
      // Rounded up: a width rounded down by a fraction of a pixel would clip the longest label.
      menuWidth: Math.ceil(parseFloat(getComputedStyle(el).width) || el.offsetWidth),
      menuHeight: el.scrollHeight + (el.offsetHeight - el.clientHeight),
    }));
  }, [trigger, side, align, width]);

  useLayoutEffect(measure, [measure]);

  useEffect(() => {
    const pop = pushLayer((event) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      event.preventDefault();
      latestClose.current(true);
    });
    const outside = (event: PointerEvent) => {
      const target = event.target as Node;
      if (menu.current?.contains(target) || trigger.contains(target)) return;
      latestClose.current(false);
    };
    document.addEventListener('pointerdown', outside, true);
    window.addEventListener('resize', measure);
    const frame = requestAnimationFrame(() => { if (present.current) firstItem(menu.current)?.focus(); });
    return () => {
      pop();
      document.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('resize', measure);
      cancelAnimationFrame(frame);
    };
  }, [trigger, measure]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const list = enabledItems(menu.current);
    const at = list.indexOf(document.activeElement as HTMLElement);
    const go = (i: number) => { e.preventDefault(); list[(i + list.length) % list.length]?.focus(); };
    if (e.key === 'ArrowDown') go(at + 1);
    else if (e.key === 'ArrowUp') go(at < 0 ? list.length - 1 : at - 1);
    else if (e.key === 'Home') go(0);
    else if (e.key === 'End') go(list.length - 1);
    else if (e.key === 'Tab') onClose(false);
  };

  return (
    <motion.div
      ref={menu}
      id={id}
      role="menu"
      aria-label={label}
      className="ui-menu"
      style={{
        top: place?.top ?? 0,
        left: place?.left ?? 0,
        width: place?.width ?? width,
        minWidth: place ? undefined : width ?? 180,
        maxHeight: place?.maxHeight,
        visibility: place ? 'visible' : 'hidden',
        transformOrigin: place?.side === 'top' ? 'bottom center' : 'top center',
      }}
      onKeyDown={onKeyDown}
      {...preset}
    >
      {items.map((item) => (
        <Fragment key={item.id}>
          {item.separatorBefore && <div role="separator" className="ui-menu__separator" />}
          <button
            type="button"
            role="menuitem"
            tabIndex={-1}
            disabled={item.disabled}
            className={cx('ui-menu__item', item.danger && 'ui-menu__item--danger')}
            onClick={() => onSelect(item.id)}
          >
            {item.icon && <span className="ui-menu__icon" aria-hidden="true">{item.icon}</span>}
            <span className="ui-menu__label">{item.label}</span>
            {item.hint && <span className="ui-menu__hint">{item.hint}</span>}
          </button>
        </Fragment>
      ))}
    </motion.div>
  );
}

const enabledItems = (root: HTMLElement | null) =>
  Array.from(root?.querySelectorAll<HTMLElement>('[role="menuitem"]:not([disabled])') ?? []);
const firstItem = (root: HTMLElement | null) => enabledItems(root)[0];
