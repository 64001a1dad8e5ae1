import { Pin, Sparkles } from 'lucide-react';
import { useTranslation } from '@/i18n';

/** "Auto · {{name}}": the skill the server chose; a button that pins it when allowed. */
export function SkillBadge({ label, skillId, onPin }: { label: string; skillId?: string; onPin?: (skillId: string) => void }) {
  const { t } = useTranslation('chat');
  const text = t('auto.badge', { name: label });
  if (onPin && skillId) {
    return (
      <button type="button" className="cm-skill cm-skill--pin" title={t('auto.pin', { name: label })} onClick={() => onPin(skillId)}>
        <Sparkles size={12} aria-hidden="true" />
        <span>{text}</span>
        <Pin size={11} className="cm-skill__pin" aria-hidden="true" />
      </button>
    );
  }
  return (
    <span className="cm-skill">
      <Sparkles size={12} aria-hidden="true" />
      <span>{text}</span>
    </span>
  );
}
