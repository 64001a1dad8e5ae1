import type { MouseEvent } from 'react';
import { useTranslation } from '@/i18n';
import { ExternalLink, type MarkdownLinkProps } from '../markdown';
import { openViewer, viewerHash } from '@/viewer';
import { isExternalAddress, resolveLinkTarget, type LinkTarget } from './linkTargets';

/** Draws the links of one answer against what the answer itself produced. */
export function makeLinkRenderer(targets: readonly LinkTarget[]) {
  return function MessageLinkRenderer(props: MarkdownLinkProps) {
    return <MessageLink {...props} targets={targets} />;
  };
}

function MessageLink({ href, children, targets }: MarkdownLinkProps & { targets: readonly LinkTarget[] }) {
  const { t } = useTranslation('chat');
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
