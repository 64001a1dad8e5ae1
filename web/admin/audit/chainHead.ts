import type { ChainHead } from '../api';

/**
 * The earlier head typed into the integrity panel: nothing when both fields are empty, the head when the
 * entry number is a whole number from 1 and the hash is the 64 hexadecimal digits the server hands out,
 * and `invalid` otherwise (the server would refuse it anyway).
 */
export function earlierHead(seq: string, hash: string): ChainHead | null | 'invalid' {
  const s = seq.trim();
  const h = hash.trim().toLowerCase();
  if (!s && !h) return null;
  if (!/^[1-9]\d{0,15}$/.test(s) || !/^[0-9a-f]{64}$/.test(h)) return 'invalid';
  return { seq: Number(s), hash: h };
}
