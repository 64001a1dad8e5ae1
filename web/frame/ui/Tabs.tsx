import { useId, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { m as motion } from 'motion/react';
import { cx } from './cx';
import { useSpring } from '../motion';

export interface TabItem { id: string; label: ReactNode; icon?: ReactNode; count?: number; disabled?: boolean }

export interface TabsProps {
  items: TabItem[];
  value: string;
  onChange: (id: string) => void;
  'aria-label'?: string;
  size?: 'sm' | 'md';
  className?: string;
}

/** A tab list whose selected pill slides between tabs. */
export function Tabs({ items, value, onChange, size = 'md', className, 'aria-label': ariaLabel }: TabsProps) {
  const pillId = useId();
  const spring = useSpring();
  const list = useRef<HTMLDivElement>(null);

  const move = (e: KeyboardEvent<HTMLDivElement>) => {
    const keys: Record<string, number> = { ArrowRight: 1, ArrowLeft: -1 };
    const enabled = items.filter((i) => !i.disabled);
    if (!enabled.length) return;
    let next: TabItem | undefined;
    if (e.key in keys) {
      const at = enabled.findIndex((i) => i.id === value);
      next = enabled[(at + keys[e.key] + enabled.length) % enabled.length];
    } else if (e.key === 'Home') next = enabled[0];
    else if (e.key === 'End') next = enabled[enabled.length - 1];
    if (!next) return;
    e.preventDefault();
    onChange(next.id);
    list.current?.querySelector<HTMLElement>(`[data-tab-id="${CSS.escape(next.id)}"]`)?.focus();
  };

  return (
    <div ref={list} role="tablist" aria-label={ariaLabel} className={cx('ui-tabs', `ui-tabs--${size}`, className)} onKeyDown={move}>
      {items.map((item) => {
        const selected = item.id === value;
        return (
          <button
            key={item.id}
            type="button"
            role="tab"
            data-tab-id={item.id}
            aria-selected={selected}
            tabIndex={selected ? 0 : -1}
            disabled={item.disabled}
            className={cx('ui-tab', selected && 'ui-tab--selected')}
            onClick={() => onChange(item.id)}
          >
            {selected && <motion.span layoutId={pillId} className="ui-tab__pill" transition={spring} />}
            {item.icon && <span className="ui-tab__icon" aria-hidden="true">{item.icon}</span>}
            <span className="ui-tab__label">{item.label}</span>
            {item.count != null && <span className="ui-tab__count">{item.count}</span>}
          </button>
        );
      })}
    </div>
  );
}
