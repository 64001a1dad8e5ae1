// Pure placement rules for floating surfaces (menus, tooltips), kept apart so they can be tested.

export interface Rect { top: number; left: number; width: number; height: number }
export interface Viewport { width: number; height: number }

const clamp = (value: number, min: number, max: number) => Math.min(Math.max(value, min), Math.max(min, max));

export const MENU_MARGIN = 8;
export const MENU_GAP = 6;
export const MENU_MAX_HEIGHT = 320;
export const MENU_MIN_HEIGHT = 120;
export const MENU_DEFAULT_WIDTH = 180;

export interface MenuPlacementInput {
  trigger: Rect;
  viewport: Viewport;
  side: 'bottom' | 'top';
  align: 'start' | 'end';
  /** Fixed width; otherwise the larger of the trigger's and the menu's own width. */
  width?: number;
  /** The menu's natural size; before the first measurement 180 px wide and unknown height. */
  menuWidth?: number;
  menuHeight?: number;
}

export interface MenuPlacement { top: number; left: number; width: number; maxHeight: number; side: 'bottom' | 'top' }

export function placeMenu({
  trigger, viewport, side, align, width, menuWidth = MENU_DEFAULT_WIDTH, menuHeight,
}: MenuPlacementInput): MenuPlacement {
  const w = Math.min(width ?? Math.max(trigger.width, menuWidth), viewport.width - 2 * MENU_MARGIN);
  const cap = Math.min(MENU_MAX_HEIGHT, viewport.height / 2);
  const needed = Math.min(menuHeight ?? cap, cap);
  const room = {
    bottom: viewport.height - (trigger.top + trigger.height) - MENU_GAP - MENU_MARGIN,
    top: trigger.top - MENU_GAP - MENU_MARGIN,
  };
  const other = side === 'bottom' ? 'top' : 'bottom';
  const chosen = room[side] < needed && room[other] > room[side] ? other : side;
  const maxHeight = Math.max(MENU_MIN_HEIGHT, Math.min(cap, room[chosen]));
  const height = Math.min(needed, maxHeight);
  const top = chosen === 'bottom' ? trigger.top + trigger.height + MENU_GAP : trigger.top - MENU_GAP - height;
  const preferredLeft = align === 'start' ? trigger.left : trigger.left + trigger.width - w;
  return {
    top: clamp(top, MENU_MARGIN, viewport.height - MENU_MARGIN - height),
    left: clamp(preferredLeft, MENU_MARGIN, viewport.width - MENU_MARGIN - w),
    width: w,
    maxHeight,
    side: chosen,
  };
}

export type Side = 'top' | 'bottom' | 'left' | 'right';
export const TOOLTIP_GAP = 8;
export const TOOLTIP_MARGIN = 4;

/** Places a tooltip of `size` on `side` of `anchor`, kept 4 px inside the window. */
export function placeTooltip(anchor: Rect, size: { width: number; height: number }, side: Side, viewport: Viewport) {
  let top: number;
  let left: number;
  if (side === 'top' || side === 'bottom') {
    left = anchor.left + anchor.width / 2 - size.width / 2;
    top = side === 'top' ? anchor.top - TOOLTIP_GAP - size.height : anchor.top + anchor.height + TOOLTIP_GAP;
  } else {
    top = anchor.top + anchor.height / 2 - size.height / 2;
    left = side === 'left' ? anchor.left - TOOLTIP_GAP - size.width : anchor.left + anchor.width + TOOLTIP_GAP;
  }
  return {
    top: clamp(top, TOOLTIP_MARGIN, viewport.height - TOOLTIP_MARGIN - size.height),
    left: clamp(left, TOOLTIP_MARGIN, viewport.width - TOOLTIP_MARGIN - size.width),
  };
}

export const viewportSize = (): Viewport => ({ width: window.innerWidth, height: window.innerHeight });
