import { useNavigate, useParams } from 'react-router';
import { ArrowLeft, MessageSquarePlus, SearchX } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { PageHeader } from '@/frame/PageHeader';
import { Badge, Button, EmptyState, Spinner } from '@/frame/ui';
import { Markdown } from '@/chat/markdown';
import { useSkills } from '@/chat/queries';
import { toolLabel } from '@/chat/toolLabels';
import { useUiPrefs } from '@/chat/uiPrefs';
import { useLocalizeSkill } from './localizeSkill';
import { SkillIcon } from './SkillIcon';
import './skills.css';

/** One skill, looked up in the cached list (there is no single-skill request). */
export function SkillPage() {
  const { t } = useTranslation(['skills', 'chat']);
  const { id } = useParams();
  const navigate = useNavigate();
  const skills = useSkills();
  const localize = useLocalizeSkill();
  const skill = skills.data?.find((s) => s.id === id);
  const back = (
    <Button variant="ghost" icon={<ArrowLeft />} onClick={() => navigate('/skills')}>{t('skills:detail.back')}</Button>
  );

  if (skills.isPending || !skill) {
    return (
      <div className="skills-page">
        <PageHeader title={t('skills:detail.fallbackTitle')} actions={back} />
        <div className="skills-page__body">
          {skills.isPending ? (
            <div className="skills-page__center"><Spinner /></div>
          ) : (
            <EmptyState card icon={<SearchX />} title={t('skills:detail.notFoundTitle')} description={t('skills:detail.notFoundDescription')} />
          )}
        </div>
      </div>
    );
  }

  const texts = localize(skill);
  const tools = skill.tool_names ?? [];
  const start = () => {
    useUiPrefs.getState().setLastSkillId(skill.id);
    navigate('/chat');
  };

  return (
    <div className="skills-page">
      <PageHeader title={t('skills:detail.fallbackTitle')} />
      <div className="skills-page__body skill-detail">
        <header className="skill-detail__head">
          <span className="skill-tile skill-tile--large" aria-hidden="true"><SkillIcon name={skill.icon} size={22} /></span>
          <div className="skill-detail__titles">
            <h2 className="skill-detail__name">{texts.name}</h2>
            {skill.slug && <span className="skill-card__slug">{skill.slug}</span>}
            {texts.description && <p className="skill-detail__description">{texts.description}</p>}
          </div>
          <div className="skill-detail__actions">
            {back}
            <Button variant="primary" icon={<MessageSquarePlus />} onClick={start}>{t('skills:detail.start')}</Button>
          </div>
        </header>
        <section className="skill-detail__section">
          <h3>{t('skills:detail.tools')}</h3>
          {tools.length === 0 ? (
            <p className="skill-detail__muted">{t('skills:detail.noTools')}</p>
          ) : (
            <div className="skill-detail__tools">
              {tools.map((name, i) => <Badge key={`${name}-${i}`}>{toolLabel(t, name)}</Badge>)}
            </div>
          )}
        </section>
        <section className="skill-detail__section">
          <h3>{t('skills:detail.about')}</h3>
          {texts.about ? <Markdown>{texts.about}</Markdown> : <p className="skill-detail__muted">{t('skills:detail.noAbout')}</p>}
        </section>
      </div>
    </div>
  );
}
