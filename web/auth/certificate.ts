// When the connect check asks the shell about the server's certificate, and how its answer reads.
import { NetworkError } from '@/api';
import type { CertificateProblem, CertificateReport } from '@/bridge';

/**
 * A check that never reached an https server from the desktop shell may have been refused by the
 * certificate: the browser engine says no more than "unreachable", so the shell looks itself.
 */
export function shouldInspectCertificate(address: string, error: unknown, desktop: boolean): boolean {
  return desktop && /^https:\/\//i.test(address) && error instanceof NetworkError;
}

/** A report worth showing: the certificate is what stands in the way. */
export function isCertificateProblem(report: CertificateReport | null): report is CertificateReport {
  return report !== null && !report.trusted && (report.changed || report.problems.length > 0);
}

/** Catalog key (auth namespace) of each problem's plain-words reason. */
export const PROBLEM_KEYS: Record<CertificateProblem, string> = {
  unknown_authority: 'connect.certificate.reason.unknownAuthority',
  expired: 'connect.certificate.reason.expired',
  not_yet_valid: 'connect.certificate.reason.notYetValid',
  name_mismatch: 'connect.certificate.reason.nameMismatch',
  revoked: 'connect.certificate.reason.revoked',
  insecure: 'connect.certificate.reason.insecure',
  other: 'connect.certificate.reason.other',
};

/** A certificate time in the platform's locale; the raw text when it cannot be read. */
export function certificateTime(iso: string): string {
  const at = Date.parse(iso);
  if (Number.isNaN(at)) return iso;
  return new Date(at).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
}
