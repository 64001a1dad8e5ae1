import { useEffect, useMemo, useRef, useState } from 'react';
import { api } from '@/api';
import { openExternal } from '@/bridge';
import { createOrgSignIn, type OrgOutcome, type OrgPhase } from './orgSignIn';

const signInCall = { auth: false, logoutOn401: false } as const;

/** Organisation sign-in bound to the screen's life: leaving the screen drops any answer still coming. */
export function useOrgSignIn(onOutcome: (outcome: OrgOutcome) => void) {
  const [phase, setPhase] = useState<OrgPhase>({ kind: 'idle' });
  const latest = useRef(onOutcome);
  latest.current = onOutcome;

  const flow = useMemo(() => createOrgSignIn({
    startSession: (providerId, signal) =>
      api.post<unknown>('/auth/oidc/session', { provider_id: providerId }, { ...signInCall, signal }),
    pollSession: (id, signal) => api.get<unknown>(`/auth/oidc/session/${encodeURIComponent(id)}`, { ...signInCall, signal }),
    open: openExternal,
    now: Date.now,
    onPhase: setPhase,
    onOutcome: (outcome) => latest.current(outcome),
  }), []);

  useEffect(() => () => flow.dispose(), [flow]);
  return { phase, start: flow.start, cancel: flow.cancel };
}
