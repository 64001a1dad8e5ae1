// The figures line under an answer: "13 023 tok · 42 tok/s · ttft 350 ms · gpu-a".
import type { Usage } from '../types';

export interface UsageWords {
  tok: string;
  toksPerSec: string;
  ttft: string;
  ms: string;
}

/** Rounds and groups thousands with a blank: 13023 → "13 023". */
export function groupThousands(value: number): string {
  const rounded = Math.round(value);
  const sign = rounded < 0 ? '-' : '';
  return sign + String(Math.abs(rounded)).replace(/\B(?=(\d{3})+(?!\d))/g, ' ');
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function usageLine(usage: Usage, endpointName: string | undefined, words: UsageWords): string {
  const total = (isNumber(usage.prompt_tokens) ? usage.prompt_tokens : 0) + (isNumber(usage.completion_tokens) ? usage.completion_tokens : 0);
  const parts = [`${groupThousands(total)} ${words.tok}`];
  if (isNumber(usage.tokens_per_s)) parts.push(`${Math.round(usage.tokens_per_s)} ${words.toksPerSec}`);
  if (isNumber(usage.ttft_ms)) parts.push(`${words.ttft} ${groupThousands(usage.ttft_ms)} ${words.ms}`);
  const endpoint = endpointName || usage.endpoint_name;
  if (endpoint) parts.push(endpoint);
  return parts.join(' · ');
}
