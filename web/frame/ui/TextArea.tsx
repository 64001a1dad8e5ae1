import { useCallback, useEffect, useLayoutEffect, useRef, type Ref, type TextareaHTMLAttributes } from 'react';
import { cx } from './cx';
import { Field, type FieldChrome } from './Field';

export interface TextAreaProps extends TextareaHTMLAttributes<HTMLTextAreaElement>, FieldChrome {
  minRows?: number;
  maxRows?: number;
  mono?: boolean;
  ref?: Ref<HTMLTextAreaElement>;
}

/** Height for `content` px of content between `minRows` and `maxRows` lines; scrolls above the maximum. */
export function fitHeight(content: number, lineHeight: number, chrome: number, minRows: number, maxRows: number) {
  const min = minRows * lineHeight + chrome;
  const max = maxRows * lineHeight + chrome;
  const height = Math.min(Math.max(content, min), max);
  return { height, scrolls: content > max };
}

export function TextArea({
  label, hint, error, minRows = 1, maxRows = 12, mono, id, className, ref, onChange, ...area
}: TextAreaProps) {
  const inner = useRef<HTMLTextAreaElement | null>(null);
  const setRef = useCallback((el: HTMLTextAreaElement | null) => {
    inner.current = el;
    if (typeof ref === 'function') ref(el);
    else if (ref) ref.current = el;
  }, [ref]);

  const measure = useCallback(() => {
    const el = inner.current;
    if (!el) return;
    const style = getComputedStyle(el);
    const px = (v: string) => parseFloat(v) || 0;
    const lineHeight = px(style.lineHeight) || px(style.fontSize) * 1.45 || 19;
    const borders = px(style.borderTopWidth) + px(style.borderBottomWidth);
    const chrome = px(style.paddingTop) + px(style.paddingBottom) + borders;
    el.style.height = 'auto';
    const { height, scrolls } = fitHeight(el.scrollHeight + borders, lineHeight, chrome, minRows, maxRows);
    el.style.height = `${height}px`;
    el.style.overflowY = scrolls ? 'auto' : 'hidden';
  }, [minRows, maxRows]);

  useLayoutEffect(measure, [measure, area.value]);
  useEffect(() => {
    window.addEventListener('resize', measure);
    return () => window.removeEventListener('resize', measure);
  }, [measure]);

  return (
    <Field label={label} hint={hint} error={error} id={id} className={className}>
      {(ids) => (
        <textarea
          ref={setRef}
          id={ids.id}
          rows={minRows}
          aria-invalid={ids.invalid || undefined}
          aria-describedby={ids.describedBy}
          className={cx('ui-textarea', ids.invalid && 'ui-input--invalid', mono && 'ui-mono')}
          onChange={(e) => { onChange?.(e); measure(); }}
          {...area}
        />
      )}
    </Field>
  );
}
