export { useSession, isAdmin, SESSION_KEY } from './store';
export type { User, UserRole, SessionState, SignedOutReason } from './store';
export { persistedStorage, persistOptions } from './storage';
export type { PersistedStorage } from './storage';
export { registerReset, runReset } from './reset';
export { demoServerUrl, normaliseDemoUrl, normaliseAddress } from './demo';
export { IdleWatcher } from './IdleWatcher';
export { linkSessionWindows } from './windows';
