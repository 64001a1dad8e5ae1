import { useEffect, useRef, useState, type FocusEvent, type MouseEvent, type PointerEvent } from 'react';
import { useTouch } from '@/frame/breakpoints';

const INTERACTIVE = 'button, a, input, textarea, [role="button"]';

/**
 * Whether a message's actions show: while the pointer is over it or it holds focus; on touch
 * devices a tap on the message (not on a control) toggles them and a tap outside hides them.
 */
export function useActionsShown<T extends HTMLElement>() {
  const touch = useTouch();
  const ref = useRef<T>(null);
  const [hover, setHover] = useState(false);
  const [focus, setFocus] = useState(false);
  const [tapped, setTapped] = useState(false);

  useEffect(() => {
    if (!touch || !tapped) return;
    const outside = (e: globalThis.PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) setTapped(false);
    };
    document.addEventListener('pointerdown', outside, true);
    return () => document.removeEventListener('pointerdown', outside, true);
  }, [touch, tapped]);

  const handlers = {
    onPointerEnter: (e: PointerEvent) => { if (e.pointerType !== 'touch' && !touch) setHover(true); },
    onPointerLeave: () => setHover(false),
    onFocus: () => setFocus(true),
    onBlur: (e: FocusEvent) => {
      if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocus(false);
    },
    onClick: (e: MouseEvent) => {
      if (!touch) return;
      if ((e.target as Element).closest(INTERACTIVE)) return;
      setTapped((v) => !v);
    },
  };
  return { ref, shown: hover || focus || tapped, handlers };
}
