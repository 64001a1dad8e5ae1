// The "new chat" screen: the mark, the question, the composer and a few skills to start from.
import { useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { SquarePen } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { IconButton } from '@/frame/ui';
import { BrandMark } from '@/frame/brand/BrandMark';
import { DrawerMenuButton } from '@/frame/Drawer';
import { useNarrow } from '@/frame/breakpoints';
import { useLocalizeSkill } from '@/skills/localizeSkill';
import { ComposerSkillIcon } from '../composer/Pickers';
import type { Skill } from '../types';

const REPLAY_EVERY_MS = 3200;
const CARDS = 4;

interface Props {
  skills: Skill[];
  composer: ReactNode;
  onPickSkill(skill: Skill, description: string): void;
}

export function EmptyChat({ skills, composer, onPickSkill }: Props) {
  const { t } = useTranslation('chat');
  const narrow = useNarrow();
  const navigate = useNavigate();
  const localize = useLocalizeSkill();
  const [replay, setReplay] = useState(0);
  const lastReplay = useRef(Date.now());

  const onMarkHover = () => {
    const now = Date.now();
    if (now - lastReplay.current < REPLAY_EVERY_MS) return;
    lastReplay.current = now;
    setReplay((n) => n + 1);
  };

  return (
    <>
      {narrow && (
        <header className="page-header chat-header">
          <DrawerMenuButton />
          <h1 className="chat-header__title">{t('thread.newChat')}</h1>
          <div className="page-header__actions">
            <IconButton label={t('thread.newChat')} icon={<SquarePen size={17} />} onClick={() => navigate('/chat')} />
          </div>
        </header>
      )}
      <div className="chat-empty">
        <div className="chat-column chat-empty__column">
          <div className="chat-empty__mark" onPointerEnter={onMarkHover}>
            <BrandMark key={replay} size={56} animated />
          </div>
          <h2 className="chat-empty__title">{t('empty.title')}</h2>
          {composer}
          {skills.length > 0 && (
            <ul className="chat-empty__cards" aria-label={t('empty.suggestions')}>
              {skills.slice(0, CARDS).map((skill) => {
                const texts = localize(skill);
                return (
                  <li key={skill.id}>
                    <button type="button" className="suggestion-card" onClick={() => onPickSkill(skill, texts.description)}>
                      <span className="suggestion-card__icon" aria-hidden="true"><ComposerSkillIcon name={skill.icon} size={15} /></span>
                      <span className="suggestion-card__name">{texts.name}</span>
                      <span className="suggestion-card__description">{texts.description}</span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </div>
    </>
  );
}
