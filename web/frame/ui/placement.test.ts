import { describe, expect, it } from 'vitest';
import { placeMenu, placeTooltip } from './placement';

const viewport = { width: 1000, height: 800 };
const trigger = (top: number, left = 100, width = 120, height = 28) => ({ top, left, width, height });

describe('placeMenu', () => {
  it('opens 6 px under its trigger, as wide as the larger of trigger and menu', () => {
    expect(placeMenu({ trigger: trigger(100), viewport, side: 'bottom', align: 'start', menuWidth: 200, menuHeight: 150 }))
      .toEqual({ top: 134, left: 100, width: 200, maxHeight: 320, side: 'bottom' });
    expect(placeMenu({ trigger: trigger(100, 100, 260), viewport, side: 'bottom', align: 'start', menuWidth: 200, menuHeight: 150 }).width).toBe(260);
    expect(placeMenu({ trigger: trigger(100), viewport, side: 'bottom', align: 'start', width: 220, menuWidth: 400 }).width).toBe(220);
  });

  it('measures 180 px wide before the menu has been measured', () => {
    expect(placeMenu({ trigger: trigger(100, 100, 40), viewport, side: 'bottom', align: 'start' }).width).toBe(180);
  });

  it('aligns to the trigger end and stays 8 px inside the window', () => {
    expect(placeMenu({ trigger: trigger(100, 600), viewport, side: 'bottom', align: 'end', width: 200, menuHeight: 100 }).left).toBe(520);
    expect(placeMenu({ trigger: trigger(100, 20, 30), viewport, side: 'bottom', align: 'end', width: 200, menuHeight: 100 }).left).toBe(8);
    expect(placeMenu({ trigger: trigger(100, 950, 40), viewport, side: 'bottom', align: 'start', width: 200, menuHeight: 100 }).left).toBe(792);
  });

  it('flips to the other side only when that side has more room than the preferred one', () => {
    const nearBottom = placeMenu({ trigger: trigger(700), viewport, side: 'bottom', align: 'start', menuHeight: 200 });
    expect(nearBottom.side).toBe('top');
    expect(nearBottom.top).toBe(700 - 6 - 200);
    const nearTop = placeMenu({ trigger: trigger(30), viewport, side: 'top', align: 'start', menuHeight: 200 });
    expect(nearTop.side).toBe('bottom');
    const fits = placeMenu({ trigger: trigger(500), viewport, side: 'bottom', align: 'start', menuHeight: 200 });
    expect(fits.side).toBe('bottom');
  });

  it('caps the height at 320 px or half the window and never below 120 px', () => {
    expect(placeMenu({ trigger: trigger(10), viewport: { width: 1000, height: 500 }, side: 'bottom', align: 'start', menuHeight: 900 }).maxHeight).toBe(250);
    const cramped = placeMenu({ trigger: trigger(150), viewport: { width: 1000, height: 300 }, side: 'bottom', align: 'start', menuHeight: 400 });
    expect(cramped.maxHeight).toBe(136);
    const tiny = placeMenu({ trigger: trigger(100), viewport: { width: 400, height: 230 }, side: 'bottom', align: 'start', menuHeight: 400 });
    expect(tiny.maxHeight).toBe(120);
  });
});

describe('placeTooltip', () => {
  const size = { width: 80, height: 24 };
  it('sits 8 px from its element on the requested side', () => {
    expect(placeTooltip(trigger(100, 100, 40, 20), size, 'top', viewport)).toEqual({ top: 68, left: 80 });
    expect(placeTooltip(trigger(100, 100, 40, 20), size, 'bottom', viewport)).toEqual({ top: 128, left: 80 });
    expect(placeTooltip(trigger(100, 100, 40, 20), size, 'right', viewport)).toEqual({ top: 98, left: 148 });
  });
  it('stays 4 px inside the window', () => {
    expect(placeTooltip(trigger(2, 0, 20, 20), size, 'top', viewport)).toEqual({ top: 4, left: 4 });
    expect(placeTooltip(trigger(400, 990, 10, 20), size, 'right', viewport).left).toBe(916);
  });
});
