export { Markdown, ExternalLink, type MarkdownProps, type MarkdownLinkProps } from './Markdown';
export { copyText } from './copyText';
export { MARKDOWN_SAMPLE } from './warmUp';
