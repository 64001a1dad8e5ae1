import { createContext, useContext, type MouseEvent } from 'react';
import { useTranslation } from '@/i18n';
import { ExternalLink, type MarkdownLinkProps } from '../markdown';
import { openViewer, viewerHash } from '@/viewer';
import { isExternalAddress, resolveLinkTarget, type LinkTarget } from './linkTargets';

const NO_TARGETS: readonly LinkTarget[] = [];

// The targets reach the links through context rather than through the link renderer, so that
// a target arriving with the answer's tool results or sources redraws its links, not every
// block of Markdown around them (each block would be parsed again).
const LinkTargets = createContext<readonly LinkTarget[]>(NO_TARGETS);

/** Gives the links inside the link targets of their message. */
export const LinkTargetsProvider = LinkTargets.Provider;

/** Draws a link of an answer against what the answer itself produced (the nearest `LinkTargetsProvider`). */
export function renderMessageLink(props: MarkdownLinkProps) {
  return <MessageLink {...props} />;
}

function MessageLink({ href, children }: MarkdownLinkProps) {
  const { t } = useTranslation('chat');
  const targets = useContext(LinkTargets);
  if (isExternalAddress(href)) {
    return <ExternalLink href={href} title={t('link.external', { href })}>{children}</ExternalLink>;
  }
  const target = resolveLinkTarget(href, targets);
  if (!target) {
    return <span className="md-link-inert" title={t('link.unresolved', { href })}>{children}</span>;
  }
  const onClick = (e: MouseEvent) => {
    e.preventDefault();
    void openViewer({ source: target.source, id: target.id, title: target.title || target.name }).catch(() => undefined);
  };
  return (
    <a href={viewerHash({ source: target.source, id: target.id })} title={t('link.open', { name: target.title || target.name })} onClick={onClick}>
      {children}
    </a>
  );
}
