// What only matters once the first screen is on view loads after it: the signal it waits for.
import { requestMotion } from '@/frame/motion/request';

let drawn: () => void = () => undefined;

/** Resolves once the first screen is drawn, or as soon as the workspace is known to come first. */
export const firstScreenDrawn = new Promise<void>((resolve) => {
  drawn = resolve;
});

export function markFirstScreenDrawn(): void {
  drawn();
  requestMotion();
}
