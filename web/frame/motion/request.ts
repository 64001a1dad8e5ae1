// The signed-out screens draw without the animation library (entrance.tsx, CSS), so its code and
// features load only once something asks for them: right after the first screen is drawn, or at
// once when the workspace or the splash comes first. Until then motion components show their first state.
let request: () => void = () => undefined;

/** Resolves once the animation features are wanted. */
export const motionRequested = new Promise<void>((resolve) => {
  request = resolve;
});

/** Starts loading the animation features; every call after the first is free. */
export function requestMotion(): void {
  request();
}
