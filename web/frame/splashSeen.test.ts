import { afterEach, describe, expect, it } from 'vitest';
import { markSplashSeen, splashSeen } from './splashSeen';

const broken = (): Storage => { throw new DOMException('denied', 'SecurityError'); };

describe('splash flag', () => {
  afterEach(() => sessionStorage.clear());

  it('is seen once "1" is stored for this tab', () => {
    expect(splashSeen()).toBe(false);
    markSplashSeen();
    expect(sessionStorage.getItem('brivan-splash-seen')).toBe('1');
    expect(splashSeen()).toBe(true);
    sessionStorage.setItem('brivan-splash-seen', 'yes');
    expect(splashSeen()).toBe(false);
  });

  it('counts an unreadable storage as not seen and ignores a failing write', () => {
    expect(splashSeen(broken)).toBe(false);
    expect(() => markSplashSeen(broken)).not.toThrow();
  });
});
