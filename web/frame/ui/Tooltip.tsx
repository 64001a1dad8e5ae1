import {
  cloneElement, isValidElement, useEffect, useId, useLayoutEffect, useRef, useState,
  type FocusEvent, type PointerEvent, type ReactElement, type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import { m as motion } from 'motion/react';
import { placeTooltip, viewportSize, type Side } from './placement';
import { Presence, useReducedMotion } from '../motion';

export type TooltipSide = Side;

export const TOOLTIP_DELAY_MS = 350;

type AnchorProps = {
  onPointerEnter?: (e: PointerEvent<HTMLElement>) => void;
  onPointerLeave?: (e: PointerEvent<HTMLElement>) => void;
  onFocus?: (e: FocusEvent<HTMLElement>) => void;
  onBlur?: (e: FocusEvent<HTMLElement>) => void;
  'aria-describedby'?: string;
};

export interface TooltipProps {
  content: ReactNode;
  side?: TooltipSide;
  /** Whether the tooltip adds a description to its element (off when it repeats the element's name). */
  describes?: boolean;
  children: ReactElement<AnchorProps>;
}

export function Tooltip({ content, side = 'top', describes = true, children }: TooltipProps) {
  const id = useId();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [shown, setShown] = useState(false);
  const timer = useRef<number | undefined>(undefined);

  const arm = (el: HTMLElement) => {
    window.clearTimeout(timer.current);
    setAnchor(el);
    timer.current = window.setTimeout(() => setShown(true), TOOLTIP_DELAY_MS);
  };
  const hide = () => {
    window.clearTimeout(timer.current);
    setShown(false);
  };
  useEffect(() => () => window.clearTimeout(timer.current), []);

  if (!isValidElement(children) || content == null || content === '') return children;
  const p = children.props;
  const anchorEl = cloneElement(children, {
    onPointerEnter: (e) => { p.onPointerEnter?.(e); if (e.pointerType !== 'touch') arm(e.currentTarget); },
    onPointerLeave: (e) => { p.onPointerLeave?.(e); hide(); },
    // Keyboard focus only: a dialog focusing its first button must not pop a tooltip.
    onFocus: (e) => { p.onFocus?.(e); if (focusVisible(e.currentTarget)) arm(e.currentTarget); },
    onBlur: (e) => { p.onBlur?.(e); hide(); },
    'aria-describedby': describes && shown ? id : p['aria-describedby'],
  });
  return (
    <>
      {anchorEl}
      {createPortal(
        <Presence>
          {shown && anchor && anchor.isConnected && <TooltipBubble id={id} anchor={anchor} side={side}>{content}</TooltipBubble>}
        </Presence>,
        document.body,
      )}
    </>
  );
}

function focusVisible(el: HTMLElement): boolean {
  try {
    return el.matches(':focus-visible');
  } catch {
    return true;
  }
}

function TooltipBubble({ id, anchor, side, children }: { id: string; anchor: HTMLElement; side: Side; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ top: number; left: number } | null>(null);
  const reduced = useReducedMotion();
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const r = anchor.getBoundingClientRect();
    setPos(placeTooltip({ top: r.top, left: r.left, width: r.width, height: r.height },
      { width: el.offsetWidth, height: el.offsetHeight }, side, viewportSize()));
  }, [anchor, side]);
  return (
    <motion.div
      ref={ref}
      id={id}
      role="tooltip"
      className="ui-tooltip"
      style={{ top: pos?.top ?? 0, left: pos?.left ?? 0, visibility: pos ? 'visible' : 'hidden' }}
      initial={{ opacity: 0, scale: 0.96 }}
      animate={{ opacity: 1, scale: 1 }}
      exit={{ opacity: 0, scale: 0.96 }}
      transition={{ duration: reduced ? 0 : 0.12 }}
    >
      {children}
    </motion.div>
  );
}
