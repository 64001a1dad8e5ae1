import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { isDesktop, isViewerWindow } from '@/bridge';
import { runReset } from './reset';
import { normaliseAddress } from './demo';
import { persistOptions, type MemberChecks } from './storage';

export interface UserRole {
  name?: string;
  is_admin?: unknown;
  [field: string]: unknown;
}

/** The signed-in user's record as the server returns it, kept whole. */
export interface User {
  username?: string;
  display_name?: string | null;
  role?: UserRole | null;
  must_change_password?: unknown;
  session?: { idle_minutes?: unknown; [field: string]: unknown } | null;
  [field: string]: unknown;
}

export type SignedOutReason = 'idle';

interface PersistedSession {
  url: string;
  token: string | null;
  user: User | null;
  mustChangePassword: boolean;
  idleMinutes: number;
}

export interface SessionState extends PersistedSession {
  hydrated: boolean;
  signedOutReason: SignedOutReason | null;
  setUrl(address: string): void;
  login(token: string, user: User, options?: { mustChangePassword?: boolean }): void;
  setUser(user: User): void;
  setMustChangePassword(value: boolean): void;
  setIdleMinutes(minutes: number): void;
  clearSignedOutReason(): void;
  logout(reason?: SignedOutReason): void;
}

export const SESSION_KEY = 'brivan-session';

function pageOrigin(): string {
  return typeof window === 'undefined' ? '' : window.location.origin;
}

/** In a browser the page's own server is always the one to talk to. */
function initialUrl(): string {
  return isDesktop() ? '' : pageOrigin();
}

const isRecord = (v: unknown): boolean => v !== null && typeof v === 'object' && !Array.isArray(v);

/** What a stored session member must be to be used; anything else keeps the initial value. */
const sessionChecks: MemberChecks<PersistedSession> = {
  url: (v) => typeof v === 'string',
  token: (v) => v === null || (typeof v === 'string' && v !== ''),
  user: (v) => v === null || isRecord(v),
  mustChangePassword: (v) => typeof v === 'boolean',
  idleMinutes: (v) => typeof v === 'number' && Number.isInteger(v) && v >= 0,
};

export function isAdmin(user: User | null | undefined): boolean {
  return user?.role?.is_admin === true;
}

export const useSession = create<SessionState>()(
  persist(
    (set, get) => ({
      url: initialUrl(),
      token: null,
      user: null,
      mustChangePassword: false,
      idleMinutes: 0,
      hydrated: false,
      signedOutReason: null,

      setUrl: (address) => set({ url: normaliseAddress(address) }),

      login: (token, user, options) => {
        runReset();
        set({
          token,
          user,
          mustChangePassword: options?.mustChangePassword ?? false,
          signedOutReason: null,
        });
      },

      setUser: (user) => {
        const patch: Partial<PersistedSession> = { user };
        if (typeof user.must_change_password === 'boolean') patch.mustChangePassword = user.must_change_password;
        const idle = user.session?.idle_minutes;
        if (typeof idle === 'number' && Number.isFinite(idle)) patch.idleMinutes = Math.max(0, Math.floor(idle));
        set(patch);
      },

      setMustChangePassword: (value) => set({ mustChangePassword: value }),

      setIdleMinutes: (minutes) =>
        set({ idleMinutes: Number.isFinite(minutes) ? Math.max(0, Math.floor(minutes)) : 0 }),

      clearSignedOutReason: () => set({ signedOutReason: null }),

      logout: (reason) => {
        const hadToken = get().token !== null;
        set({
          token: null,
          user: null,
          mustChangePassword: false,
          idleMinutes: 0,
          signedOutReason: reason ?? null,
        });
        if (hadToken) runReset();
      },
    }),
    {
      // The main window owns the session; a viewer window only reads it (the main window
      // closes its viewers when the session changes hands).
      ...persistOptions<SessionState, PersistedSession>(SESSION_KEY, {
        checks: sessionChecks,
        readOnly: isViewerWindow(),
      }),
      partialize: ({ url, token, user, mustChangePassword, idleMinutes }) => ({
        url,
        token,
        user,
        mustChangePassword,
        idleMinutes,
      }),
      onRehydrateStorage: () => () => {
        // Also after a failed read or parse: the session then starts signed out.
        useSession.setState({ hydrated: true, ...(isDesktop() ? {} : { url: pageOrigin() }) });
      },
    },
  ),
);
