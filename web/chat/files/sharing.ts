// Pure rules of the artifact sharing popover: its place, the expiry field and the share link.
import type { ArtifactSharing } from '../types';

/** What the card and its popover show of an artifact's sharing. */
export type SharingState = Omit<ArtifactSharing, 'expires_at'> & { expires_at: string | null };

export const POPOVER_GAP = 6;
export const POPOVER_MARGIN = 8;

interface Box { top: number; left: number; width: number; height: number }

/**
 * Right edge on the button's right edge, 6 px below it and 8 px inside the window sideways;
 * above the button when it would come within 8 px of the bottom, never within 8 px of the top.
 */
export function placeSharePopover(button: Box, popover: { width: number; height: number }, viewport: { width: number; height: number }) {
  const maxLeft = viewport.width - POPOVER_MARGIN - popover.width;
  const left = Math.max(POPOVER_MARGIN, Math.min(button.left + button.width - popover.width, maxLeft));
  let top = button.top + button.height + POPOVER_GAP;
  if (top + popover.height > viewport.height - POPOVER_MARGIN) {
    top = Math.max(POPOVER_MARGIN, button.top - POPOVER_GAP - popover.height);
  }
  return { top, left };
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The expiry as a local date-and-time field value ("2026-12-31T23:59"); empty when none or unreadable. */
export function expiryFieldValue(iso: string | null | undefined): string {
  if (!iso) return '';
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

/** The field's local value as an ISO-8601 UTC moment; null when cleared or unreadable. */
export function expiryFromField(value: string): string | null {
  if (!value) return null;
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? null : d.toISOString();
}

/** The link to hand out: the server's own, else the server address with the share path. */
export function shareLink(shareUrl: string | null | undefined, sharePath: string, serverUrl: string | null | undefined, origin: string): string {
  if (shareUrl) return shareUrl;
  const base = (serverUrl || origin).replace(/\/+$/, '');
  return base + sharePath;
}
