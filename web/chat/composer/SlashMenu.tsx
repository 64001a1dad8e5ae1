import { Minimize2, Send, UserRound } from 'lucide-react';
import { useTranslation } from '@/i18n';
import { cx } from '@/frame/ui';
import type { SlashCommand } from './slash';

interface Props {
  id: string;
  commands: SlashCommand[];
  active: number;
  above: boolean;
  onHover(index: number): void;
  onPick(command: SlashCommand): void;
}

export const slashOptionId = (menuId: string, index: number) => `${menuId}-opt-${index}`;

/** The list under (or over) the text area; the text area keeps focus and drives it by keys. */
export function SlashMenu({ id, commands, active, above, onHover, onPick }: Props) {
  const { t } = useTranslation('chat');
  return (
    <div id={id} role="listbox" aria-label={t('slash.label')}
      className={cx('slash-menu', above ? 'slash-menu--above' : 'slash-menu--below')}>
      {commands.map((c, i) => {
        const disabled = Boolean(c.disabledHint);
        return (
          <div
            key={c.id}
            id={slashOptionId(id, i)}
            role="option"
            aria-selected={i === active}
            aria-disabled={disabled || undefined}
            className={cx('slash-menu__item', i === active && 'slash-menu__item--active', disabled && 'slash-menu__item--disabled')}
            // Picking must not take focus from the text area.
            onMouseDown={(e) => e.preventDefault()}
            onMouseEnter={() => onHover(i)}
            onClick={() => { if (!disabled) onPick(c); }}
          >
            <span className="slash-menu__icon" aria-hidden="true">
              {c.kind === 'compact' ? <Minimize2 size={14} /> : c.kind === 'custom' ? <UserRound size={14} /> : null}
            </span>
            <span className="slash-menu__name">{c.name}</span>
            <span className="slash-menu__description">{c.disabledHint ?? c.description}</span>
            {c.send && (
              <span className="slash-menu__sends" title={t('slash.sendsHint')}>
                <Send size={11} aria-hidden="true" />{t('slash.sends')}
              </span>
            )}
          </div>
        );
      })}
    </div>
  );
}
