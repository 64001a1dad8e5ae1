interface Named {
  display_name?: string | null;
  username?: string | null;
}

/** First letters of the first two words of the display name, else the user name, else "?". */
export function initials(user: Named | null | undefined): string {
  const source = [user?.display_name, user?.username].find((v) => typeof v === 'string' && v.trim() !== '');
  if (!source) return '?';
  return source
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => Array.from(word)[0].toUpperCase())
    .join('');
}
