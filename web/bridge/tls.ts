import { invoke } from './ipc';

// The shell makes its own TLS handshake with a server, against the system's trust store, and
// keeps the certificates a person chose to trust, one per server (host and port).

export type CertificateProblem =
  | 'unknown_authority' | 'expired' | 'not_yet_valid' | 'name_mismatch' | 'revoked' | 'insecure' | 'other';

export interface CertificateDetails {
  subject: string;
  issuer: string;
  /** ISO 8601 times, UTC. */
  not_before: string;
  not_after: string;
  /** Upper-case hex pairs joined by ":". */
  sha256: string;
}

export interface CertificateReport {
  host: string;
  port: number;
  /** Most serious first; empty when the system trusts the certificate. */
  problems: CertificateProblem[];
  /** Only an unknown authority, nothing else: a person may trust it for this server. */
  trustable: boolean;
  /** It is the certificate trusted for this server before. */
  trusted: boolean;
  /** Another certificate was trusted for this server before (`previous`). */
  changed: boolean;
  certificate: CertificateDetails;
  previous: CertificateDetails | null;
}

export function inspectCertificate(url: string): Promise<CertificateReport> {
  return invoke<CertificateReport>('tls_inspect', { url });
}

/** Trusts the certificate the server presents, provided it is still the one with `sha256`. */
export async function trustCertificate(url: string, sha256: string): Promise<void> {
  await invoke('tls_trust', { url, sha256 });
}

export async function forgetCertificate(url: string): Promise<boolean> {
  return Boolean(await invoke('tls_forget', { url }));
}

export async function storedCertificate(url: string): Promise<CertificateDetails | null> {
  return (await invoke<CertificateDetails | null>('tls_stored', { url })) ?? null;
}
