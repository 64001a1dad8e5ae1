import {
  BookOpen, Braces, Calculator, FileText, Gavel, Landmark, Languages, PenLine, Scale, Search, ShieldCheck, Sparkles,
  type LucideIcon,
} from 'lucide-react';

/** Icon names an administrator may give a skill. */
export const SKILL_ICONS: Record<string, LucideIcon> = {
  Sparkles, FileText, BookOpen, ShieldCheck, Scale, Gavel, Landmark, Calculator, Search, PenLine, Languages, Braces,
};

export const SKILL_ICON_NAMES = Object.keys(SKILL_ICONS);

const byLooseName = new Map(SKILL_ICON_NAMES.map((name) => [name.toLowerCase(), name]));

/** The vocabulary name for an icon: exact, else loosely (book-open, book_open → BookOpen), else "Sparkles". */
export function skillIconName(name: string | null | undefined): string {
  if (!name) return 'Sparkles';
  // Own keys only: a name such as "constructor" must not reach Object's built-ins.
  if (Object.hasOwn(SKILL_ICONS, name)) return name;
  return byLooseName.get(name.toLowerCase().replace(/[-_\s]/g, '')) ?? 'Sparkles';
}

export function SkillIcon({ name, size = 16, className }: { name?: string | null; size?: number; className?: string }) {
  const Icon = SKILL_ICONS[skillIconName(name)];
  return <Icon size={size} className={className} aria-hidden="true" />;
}
