import { useCallback, useEffect, useRef, useState } from 'react';
import { m as motion } from 'motion/react';
import { ArrowUp } from 'lucide-react';
import { isDesktop } from '@/bridge';
import { useTranslation } from '@/i18n';
import { Button, cx } from '@/frame/ui';
import { DrawerMenuButton } from '@/frame/Drawer';
import { presets, stillPreset, useReducedMotion, useSpring } from '@/frame/motion';
import { GUIDE_SECTIONS, firstInView, type GuideSection } from './sections';
import { watchJump } from './jump';
import './guide.css';

const ORDER = GUIDE_SECTIONS.map((s) => s.id);

interface Point { term: string; desc: string }

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function pointList(value: unknown): Point[] {
  if (!Array.isArray(value)) return [];
  return value.filter((p): p is Point => p !== null && typeof p === 'object' && typeof p.term === 'string' && typeof p.desc === 'string');
}

const SECTION_MARGIN_PX = 24;
const SETTLE_FRAMES = 6;

/**
 * Sections off screen are laid out at an estimated height until drawn, so a scroll computed
 * from the estimate can end beside its section; nudge until the section's top is in place.
 */
function settleOn(root: HTMLElement, target: HTMLElement, frames = SETTLE_FRAMES): void {
  requestAnimationFrame(() => {
    const offset = target.getBoundingClientRect().top - root.getBoundingClientRect().top - SECTION_MARGIN_PX;
    const before = root.scrollTop;
    if (Math.abs(offset) > 1) root.scrollTop += offset;
    if (root.scrollTop !== before && frames > 1) settleOn(root, target, frames - 1);
  });
}

/** The in-app user guide: ten sections and a table of contents that follows the reader. */
export function GuidePage() {
  const { t } = useTranslation('guide');
  const reduced = useReducedMotion();
  const scroller = useRef<HTMLDivElement>(null);
  const [active, setActive] = useState(ORDER[0]);
  const jumping = useRef<(() => void) | null>(null);
  const inView = useRef(new Set<string>());

  const endJump = useCallback(() => {
    jumping.current?.();
    jumping.current = null;
  }, []);

  // Only the top third of the scrolling area counts as "being read".
  useEffect(() => {
    const root = scroller.current;
    if (!root) return;
    const observer = new IntersectionObserver((entries) => {
      for (const entry of entries) {
        if (entry.isIntersecting) inView.current.add(entry.target.id);
        else inView.current.delete(entry.target.id);
      }
      if (!jumping.current) setActive((previous) => firstInView(ORDER, inView.current, previous));
    }, { root, rootMargin: '0px 0px -66% 0px', threshold: 0 });
    for (const id of ORDER) {
      const section = root.querySelector(`#${CSS.escape(id)}`);
      if (section) observer.observe(section);
    }
    return () => { observer.disconnect(); endJump(); };
  }, [endJump]);

  const jumpTo = (id: string) => {
    const root = scroller.current;
    const target = root?.querySelector<HTMLElement>(`#${CSS.escape(id)}`);
    if (!root || !target) return;
    setActive(id);
    endJump();
    if (!reduced) {
      const stop = watchJump(root, () => {
        if (jumping.current !== stop) return;
        // Tracking resumes with the next change of what is in view; the jump's target stays
        // active meanwhile, also when the page cannot scroll it to the top.
        jumping.current = null;
        settleOn(root, target);
      });
      jumping.current = stop;
    }
    target.scrollIntoView({ block: 'start', behavior: reduced || isDesktop() ? 'auto' : 'smooth' });
    if (reduced || isDesktop()) settleOn(root, target);
  };

  return (
    <div className="page guide">
      <header className="guide__header">
        <DrawerMenuButton />
        <div className="guide__heading">
          <h1 className="guide__title">{t('title')}</h1>
          <p className="guide__subtitle">{t('subtitle')}</p>
        </div>
      </header>
      <div className="guide__scroller" ref={scroller}>
        <div className="guide__columns">
          <GuideToc active={active} onJump={jumpTo} />
          <div className="guide__text">
            {GUIDE_SECTIONS.map((section, index) => (
              <GuideSectionView key={section.id} section={section} first={index === 0} root={scroller} />
            ))}
            {active !== ORDER[0] && (
              <div className="guide__back">
                <Button variant="ghost" icon={<ArrowUp />} onClick={() => jumpTo(ORDER[0])}>{t('backToTop')}</Button>
              </div>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}

function GuideToc({ active, onJump }: { active: string; onJump(id: string): void }) {
  const { t } = useTranslation('guide');
  const spring = useSpring();
  return (
    <nav className="guide-toc" aria-labelledby="guide-toc-heading">
      <div className="guide-toc__heading" id="guide-toc-heading">{t('toc')}</div>
      <ul className="guide-toc__list">
        {GUIDE_SECTIONS.map(({ id, icon: Icon }) => (
          <li key={id}>
            <a
              href={`#${id}`}
              className={cx('guide-toc__link', id === active && 'guide-toc__link--active')}
              aria-current={id === active ? 'location' : undefined}
              onClick={(e) => { e.preventDefault(); onJump(id); }}
            >
              {id === active && (
                <motion.span layoutId="guide-toc-active" data-id="guide-toc-active" className="guide-toc__highlight"
                  transition={spring} aria-hidden="true" />
              )}
              <Icon size={14} aria-hidden="true" className="guide-toc__icon" />
              <span className="guide-toc__label">{t(`sections.${id}.title`)}</span>
            </a>
          </li>
        ))}
      </ul>
    </nav>
  );
}

function GuideSectionView({ section, first, root }: {
  section: GuideSection; first: boolean; root: React.RefObject<HTMLDivElement | null>;
}) {
  const { t } = useTranslation('guide');
  const reduced = useReducedMotion();
  const { id, icon: Icon } = section;
  const key = `sections.${id}`;
  const body = textList(t(`${key}.body`, { returnObjects: true }));
  const points = section.points ? pointList(t(`${key}.points`, { returnObjects: true })) : [];
  const variants = reduced ? stillPreset(presets.fadeUp) : presets.fadeUp;

  return (
    <motion.section
      id={id}
      aria-labelledby={`${id}-title`}
      className={cx('guide-section', !first && 'guide-section--ruled')}
      variants={variants}
      initial="initial"
      whileInView="enter"
      viewport={{ once: true, root, margin: '0px 0px -12% 0px' }}
    >
      <h2 className="guide-section__title" id={`${id}-title`}>
        <span className="guide-section__icon" aria-hidden="true"><Icon size={16} /></span>
        {t(`${key}.title`)}
      </h2>
      <p className="guide-section__lead">{t(`${key}.lead`)}</p>
      {body.map((paragraph, i) => <p key={i} className="guide-section__body">{paragraph}</p>)}
      {points.length > 0 && (
        <dl className="guide-points">
          {points.map((point) => (
            <div key={point.term} className="guide-points__item">
              <dt>{point.term}</dt>
              <dd>{point.desc}</dd>
            </div>
          ))}
        </dl>
      )}
      {section.code && (
        <figure className="guide-code">
          <pre tabIndex={0}><code>{t(`${key}.code`)}</code></pre>
          <figcaption>{t(`${key}.codeCaption`)}</figcaption>
        </figure>
      )}
      {section.note && <aside className="guide-note">{t(`${key}.note`)}</aside>}
    </motion.section>
  );
}
