// The benchmark's baseline, built into a separate copy of the web interface (never into the
// product): the whole answer parsed as Markdown again on every delta.
import { memo, type ReactNode } from 'react';
import { useTranslation } from '@/i18n';
import { useReducedMotion } from '@/frame/motion';
import { Markdown, type MarkdownLinkProps } from '@/chat/markdown';

interface Props {
  content: string;
  pending: boolean;
  renderLink: (props: MarkdownLinkProps) => ReactNode;
}

export const StreamedText = memo(function StreamedText({ content, pending, renderLink }: Props) {
  const { t } = useTranslation('chat');
  const reduced = useReducedMotion();
  return (
    <div className={`cm-text${reduced ? ' cm-text--still' : ''}`}>
      <Markdown renderLink={renderLink}>{content}</Markdown>
      {pending && <span className="cm-caret" role="img" aria-label={t('thread.generating')} />}
    </div>
  );
});
