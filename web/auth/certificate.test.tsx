import { beforeAll, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { ApiError, NetworkError } from '@/api';
import type { CertificateReport } from '@/bridge';
import { initI18n } from '@/i18n';
import { CertificateNotice } from './CertificateNotice';
import { isCertificateProblem, shouldInspectCertificate } from './certificate';

const CERT = {
  subject: 'O=Brivan Test,CN=localhost', issuer: 'O=Brivan Test,CN=localhost',
  not_before: '2026-12-01T00:00:00Z', not_after: '2026-12-31T00:00:00Z', sha256: 'AA:BB:CC',
};
const report = (over: Partial<CertificateReport> = {}): CertificateReport => ({
  host: 'localhost', port: 8443, problems: ['unknown_authority'], trustable: true, trusted: false, changed: false,
  certificate: CERT, previous: null, ...over,
});

beforeAll(async () => { await initI18n(); });

describe('when the connect check asks the shell about the certificate', () => {
  it.each([
    ['https, unreachable, desktop', 'https://vesk.example', new NetworkError(), true, true],
    ['any letter case', 'HTTPS://vesk.example', new NetworkError(), true, true],
    ['http', 'http://vesk.example', new NetworkError(), true, false],
    ['a status from the server', 'https://vesk.example', new ApiError(502, 'Bad gateway'), true, false],
    ['a browser', 'https://vesk.example', new NetworkError(), false, false],
  ])('%s', (_name, address, error, desktop, expected) => {
    expect(shouldInspectCertificate(address, error, desktop)).toBe(expected);
  });

  it.each([
    ['no answer', null, false],
    ['trusted by the system', report({ problems: [], trustable: false }), false],
    ['the certificate trusted before', report({ trusted: true }), false],
    ['an unknown authority', report(), true],
    ['a changed certificate', report({ changed: true, previous: { ...CERT, sha256: '11:22' } }), true],
  ])('a report of %s is shown: %s', (_name, r, expected) => {
    expect(isCertificateProblem(r)).toBe(expected);
  });
});

describe('CertificateNotice', () => {
  it('offers trust for an unknown authority, with the fingerprint it trusts', () => {
    const onTrust = vi.fn(async () => undefined);
    render(<CertificateNotice report={report()} onTrust={onTrust} />);
    expect(screen.getByRole('alert')).toHaveTextContent("This server's certificate is not trusted");
    expect(screen.getByText('AA:BB:CC')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Trust this certificate for this server' }));
    expect(onTrust).toHaveBeenCalledWith('AA:BB:CC');
  });

  it('names every problem and offers no trust for a certificate that is not only of an unknown authority', () => {
    render(<CertificateNotice report={report({ problems: ['expired', 'name_mismatch', 'unknown_authority'], trustable: false })} onTrust={vi.fn()} />);
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent(/It expired on .*2026/);
    expect(alert).toHaveTextContent('It was issued for another name than localhost.');
    expect(alert).toHaveTextContent('cannot be trusted from here');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('shows the trusted and the new fingerprint of a changed certificate', () => {
    render(<CertificateNotice report={report({ changed: true, previous: { ...CERT, sha256: '11:22' } })} onTrust={vi.fn()} />);
    expect(screen.getByRole('alert')).toHaveTextContent("This server's certificate has changed");
    expect(screen.getByText('11:22')).toHaveAttribute('data-fingerprint', 'previous');
    expect(screen.getByText('AA:BB:CC')).toHaveAttribute('data-fingerprint', 'presented');
  });

  it('keeps the notice and says why when trusting fails', async () => {
    render(<CertificateNotice report={report()} onTrust={vi.fn(async () => { throw new Error('the server now presents another certificate'); })} />);
    fireEvent.click(screen.getByRole('button', { name: 'Trust this certificate for this server' }));
    expect(await screen.findByText(/^The certificate could not be trusted/)).toBeInTheDocument();
  });
});
