import { memo, type MouseEvent, type ReactNode } from 'react';
import ReactMarkdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { isDesktop, openExternal } from '@/bridge';
import { CodeBlock } from './CodeBlock';
import { codeLanguage, codeText } from './codeBlock';
import './markdown.css';

export interface MarkdownLinkProps {
  /** The address as written, trimmed; empty when its scheme is not allowed. */
  href: string;
  children: ReactNode;
}

export interface MarkdownProps {
  children: string;
  /** Draws each link; the default opens web and mail addresses outside and leaves others as text. */
  renderLink?: (props: MarkdownLinkProps) => ReactNode;
  /** Lays paragraphs out inline, for a block still being written. */
  inline?: boolean;
  className?: string;
}

const plugins = [remarkGfm];

/**
 * CommonMark with GitHub tables, task lists, strikethrough, autolinks and footnotes. Raw HTML
 * shows as text, and addresses keep only web, mail, chat and relative forms (react-markdown's
 * default URL transform empties the rest).
 */
export const Markdown = memo(function Markdown({ children, renderLink = ExternalLink, inline, className }: MarkdownProps) {
  const components: Components = {
    a: ({ href, children: label }) => {
      const address = (href ?? '').trim();
      if (address.startsWith('#')) return <FragmentLink href={address}>{label}</FragmentLink>;
      return <>{renderLink({ href: address, children: label })}</>;
    },
    pre: ({ node }) => {
      const code = node?.children.find((c) => c.type === 'element' && c.tagName === 'code');
      if (!code || code.type !== 'element') return null;
      return <CodeBlock language={codeLanguage(code.properties.className)} code={codeText(code)} />;
    },
    table: ({ children: rows }) => (
      <div className="md-table">
        <table>{rows}</table>
      </div>
    ),
    // A task item's text labels its checkbox.
    li: ({ className, children: item }) =>
      String(className ?? '').includes('task-list-item') ? (
        <li className={String(className)}>
          <label className="md-task">{item}</label>
        </li>
      ) : (
        <li className={className}>{item}</li>
      ),
    img: ({ src, alt, title }) => (src ? <img src={String(src)} alt={alt ?? ''} title={title} loading="lazy" /> : null),
  };
  const classes = ['md', inline ? 'md-inline' : '', className ?? ''].filter(Boolean).join(' ');
  return (
    <div className={classes}>
      <ReactMarkdown remarkPlugins={plugins} components={components}>
        {children}
      </ReactMarkdown>
    </div>
  );
});

/** Web and mail addresses open outside the application; anything else stays plain text. */
export function ExternalLink({ href, children, title }: MarkdownLinkProps & { title?: string }) {
  if (!/^(https?|mailto):/i.test(href)) return <span className="md-link-inert">{children}</span>;
  const onClick = (e: MouseEvent) => {
    if (!isDesktop()) return;
    e.preventDefault();
    void openExternal(href).catch(() => undefined);
  };
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" title={title} onClick={onClick}>
      {children}
    </a>
  );
}

/** Footnote references and back-links scroll within the page; the hash belongs to the router. */
function FragmentLink({ href, children }: { href: string; children: ReactNode }) {
  const onClick = (e: MouseEvent<HTMLAnchorElement>) => {
    e.preventDefault();
    let id = href.slice(1);
    try {
      id = decodeURIComponent(id);
    } catch {
      // keep the raw id
    }
    const root = e.currentTarget.closest('.md') ?? document;
    root.querySelector(`[id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: 'center', behavior: 'smooth' });
  };
  return (
    <a href={href} onClick={onClick}>
      {children}
    </a>
  );
}
