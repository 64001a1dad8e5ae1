import { useNavigate } from 'react-router';
import { Sparkles } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { PageHeader } from '@/frame/PageHeader';
import { EmptyState, Skeleton } from '@/frame/ui';
import { useSkills } from '@/chat/queries';
import type { Skill } from '@/chat/types';
import { useLocalizeSkill } from './localizeSkill';
import { SkillIcon } from './SkillIcon';
import './skills.css';

/** The skills the user's role may use, as a grid of cards in the server's order. */
export function SkillsPage() {
  const { t } = useTranslation('skills');
  const skills = useSkills();
  const list = skills.data ?? [];

  return (
    <div className="skills-page">
      <PageHeader title={t('title')} />
      <div className="skills-page__body">
        <p className="skills-page__lead">{t('description')}</p>
        {skills.isPending ? (
          <div className="skills-grid" aria-busy="true">
            {Array.from({ length: 6 }, (_, i) => (
              <div key={i} className="skill-card skill-card--placeholder">
                <Skeleton width={32} height={32} radius="var(--radius-md)" />
                <Skeleton width="55%" height={13} />
                <Skeleton width="90%" height={10} />
                <Skeleton width="70%" height={10} />
              </div>
            ))}
          </div>
        ) : list.length === 0 ? (
          // A list that cannot be loaded reads as an empty one.
          <EmptyState card icon={<Sparkles />} title={t('empty.title')} description={t('empty.description')} />
        ) : (
          <div className="skills-grid">
            {list.map((skill) => <SkillCard key={skill.id} skill={skill} />)}
          </div>
        )}
      </div>
    </div>
  );
}

function SkillCard({ skill }: { skill: Skill }) {
  const { t } = useTranslation('skills');
  const navigate = useNavigate();
  const localize = useLocalizeSkill();
  const texts = localize(skill);
  return (
    <button
      type="button"
      className="skill-card"
      onClick={() => navigate(`/skills/${encodeURIComponent(skill.id)}`)}
    >
      <span className="skill-tile" aria-hidden="true"><SkillIcon name={skill.icon} size={16} /></span>
      <span className="skill-card__name">{texts.name}</span>
      {skill.slug && <span className="skill-card__slug">{skill.slug}</span>}
      <span className={texts.description ? 'skill-card__description' : 'skill-card__description skill-card__description--none'}>
        {texts.description || t('card.noDescription')}
      </span>
    </button>
  );
}
