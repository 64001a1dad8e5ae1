// The skill and model menus under the text area.
import { BookOpen, Check, ChevronDown, Database, FileText, Languages, Sparkles, type LucideIcon } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { Badge, Menu, cx, type MenuItem } from '@/frame/ui';
import { useLocalizeSkill } from '@/skills/localizeSkill';
import { AUTO_SKILL, type Model, type Skill } from '../types';
import { imageSupport, modelName } from './vision';

const SKILL_ICONS: Record<string, LucideIcon> = {
  'book-open': BookOpen, 'file-text': FileText, database: Database, languages: Languages, sparkles: Sparkles,
};

export function ComposerSkillIcon({ name, size = 14 }: { name?: string | null; size?: number }) {
  // Own keys only: a server name such as "constructor" must not reach Object's built-ins.
  const Icon = name && Object.hasOwn(SKILL_ICONS, name) ? SKILL_ICONS[name] : Sparkles;
  return <Icon size={size} aria-hidden="true" />;
}

const MENU_WIDTH = 300;

export function SkillPicker({ skills, value, onChange }: { skills: Skill[]; value: string; onChange(id: string): void }) {
  const { t } = useTranslation('chat');
  const localize = useLocalizeSkill();
  const selected = value !== AUTO_SKILL ? skills.find((s) => s.id === value) : undefined;
  const items: MenuItem[] = [
    {
      id: AUTO_SKILL,
      icon: <Sparkles />,
      label: <PickerRow name={t('composer.autoSkill')} hint={t('composer.autoSkillHint')} checked={!selected} />,
    },
    ...skills.map((skill, i): MenuItem => {
      const texts = localize(skill);
      return {
        id: skill.id,
        separatorBefore: i === 0,
        icon: <ComposerSkillIcon name={skill.icon} />,
        label: <PickerRow name={texts.name} hint={texts.description} checked={skill.id === selected?.id} />,
      };
    }),
  ];
  return (
    <Menu
      label={t('composer.skill')}
      side="top"
      width={MENU_WIDTH}
      items={items}
      onSelect={onChange}
      trigger={(props) => (
        <button type="button" {...props} className={cx('composer-picker', !selected && 'composer-picker--muted')}
          title={t('composer.pickSkill')}>
          {/* The name says what the button does and then, as seen, what is chosen. */}
          <span className="ui-visually-hidden">{t('composer.pickSkill')} </span>
          {selected ? <ComposerSkillIcon name={selected.icon} /> : <Sparkles size={14} aria-hidden="true" />}
          <span className="composer-picker__text">{selected ? localize(selected).name : t('composer.autoSkill')}</span>
          <ChevronDown size={12} aria-hidden="true" />
        </button>
      )}
    />
  );
}

export function ModelPicker({ models, value, onChange }: { models: Model[]; value: string | null; onChange(id: string): void }) {
  const { t } = useTranslation('chat');
  const selected = value ? models.find((m) => m.id === value) : undefined;
  const items = models.map((m): MenuItem => ({
    id: m.id,
    icon: <span className={cx('model-dot', m.healthy === true && 'model-dot--healthy')} />,
    hint: m.healthy === false ? t('composer.offline') : m.healthy == null ? t('composer.notChecked') : undefined,
    label: (
      <span className={cx('picker-row', m.healthy !== true && 'picker-row--muted')}>
        <span className="picker-row__name">
          {modelName(m)}
          {imageSupport(m) === 'yes' && <Badge tone="accent" title={t('composer.visionHint')}>{t('composer.vision')}</Badge>}
          {m.tool_mode === 'prompted' && <Badge tone="warning" title={t('composer.promptedHint')}>{t('composer.prompted')}</Badge>}
          {m.id === value && <Check size={13} className="picker-row__check" aria-hidden="true" />}
        </span>
      </span>
    ),
  }));
  return (
    <Menu
      label={t('composer.model')}
      side="top"
      align="end"
      width={MENU_WIDTH}
      items={items}
      onSelect={onChange}
      trigger={(props) => (
        <button type="button" {...props}
          className={cx('composer-picker', (!selected || selected.healthy !== true) && 'composer-picker--muted')}
          title={t('composer.pickModel')}>
          <span className="ui-visually-hidden">{t('composer.pickModel')} </span>
          <span className="composer-picker__text">{selected ? modelName(selected) : t('composer.defaultModel')}</span>
          <ChevronDown size={12} aria-hidden="true" />
        </button>
      )}
    />
  );
}

function PickerRow({ name, hint, checked }: { name: string; hint?: string; checked?: boolean }) {
  return (
    <span className="picker-row">
      <span className="picker-row__name">
        {name}
        {checked && <Check size={13} className="picker-row__check" aria-hidden="true" />}
      </span>
      {hint && <span className="picker-row__hint">{hint}</span>}
    </span>
  );
}
