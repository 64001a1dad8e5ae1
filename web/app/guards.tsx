import type { ReactNode } from 'react';
import { Navigate, useLocation } from 'react-router';
import { isDesktop, isViewerWindow } from '@/bridge';
import { useSession } from '@/session';
import { FullWindowSpinner } from '@/frame/ui/Spinner';
import { signedInDecision, signedOutDecision, type GuardDecision, type GuardInput } from './guardRules';

function useGuardInput(): GuardInput {
  const { pathname } = useLocation();
  const hydrated = useSession((s) => s.hydrated);
  const url = useSession((s) => s.url);
  const token = useSession((s) => s.token);
  const mustChangePassword = useSession((s) => s.mustChangePassword);
  return { hydrated, desktop: isDesktop(), viewerWindow: isViewerWindow(), url, token, mustChangePassword, pathname };
}

function Decide({ decision, children }: { decision: GuardDecision; children: ReactNode }) {
  if (decision.kind === 'wait') return <FullWindowSpinner />;
  if (decision.kind === 'redirect') return <Navigate to={decision.to} replace />;
  return children;
}

export function SignedIn({ children }: { children: ReactNode }) {
  return <Decide decision={signedInDecision(useGuardInput())}>{children}</Decide>;
}

export function SignedOut({ children }: { children: ReactNode }) {
  return <Decide decision={signedOutDecision(useGuardInput())}>{children}</Decide>;
}
