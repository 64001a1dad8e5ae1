import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { Markdown } from './Markdown';
import { codeLanguage } from './codeBlock';

const copy = vi.hoisted(() => ({ copyText: vi.fn(async () => true) }));
vi.mock('./copyText', () => copy);

void initI18n();

describe('Markdown', () => {
  it('shows raw HTML as text instead of interpreting it', () => {
    const { container } = render(<Markdown>{'Hello <b>bold</b> <img src=x onerror="alert(1)">'}</Markdown>);
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toContain('<b>bold</b>');
  });

  it('keeps only allowed schemes in link addresses', () => {
    const seen: string[] = [];
    render(
      <Markdown renderLink={({ href, children }) => (seen.push(href), <span>{children}</span>)}>
        {'[a](javascript:alert(1)) [b](https://x.test/p) [c](report.pdf) [d](mailto:a@b.c) [e](data:text/html,x) [f](xmpp:me@x)'}
      </Markdown>,
    );
    expect(seen).toEqual(['', 'https://x.test/p', 'report.pdf', 'mailto:a@b.c', '', 'xmpp:me@x']);
  });

  it('draws GitHub tables, task lists, strikethrough, autolinks and footnotes', () => {
    const { container } = render(
      <Markdown>{'| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n- [ ] open\n\n~~gone~~ www.example.com\n\nNote[^1]\n\n[^1]: The note.'}</Markdown>,
    );
    expect(container.querySelector('.md-table table th')?.textContent).toBe('a');
    expect(container.querySelectorAll('input[type="checkbox"]')).toHaveLength(2);
    expect(container.querySelector('del')?.textContent).toBe('gone');
    expect(container.querySelector('a[href="http://www.example.com"]')).not.toBeNull();
    expect(container.querySelector('section[data-footnotes]')?.textContent).toContain('The note.');
  });

  it('heads a code block with its language and copies the code without the closing line feed', async () => {
    const { container } = render(<Markdown>{'```ts\nconst a = 1;\n```\n\n```{weird}\nx\n```'}</Markdown>);
    const labels = [...container.querySelectorAll('.md-code-lang')].map((n) => n.textContent);
    expect(labels).toEqual(['TS', 'TEXT']);
    fireEvent.click(screen.getAllByRole('button', { name: 'Copy code' })[0]);
    await waitFor(() => expect(copy.copyText).toHaveBeenCalledWith('const a = 1;'));
    await screen.findByText('Copied');
  });
});

describe('codeLanguage', () => {
  it.each([
    [['language-c++'], 'C++'],
    [['language-objective_c'], 'OBJECTIVE_C'],
    ['language-py other', 'PY'],
    [['language-a.b'], 'TEXT'],
    [undefined, 'TEXT'],
  ])('%j → %s', (className, label) => {
    expect(codeLanguage(className)).toBe(label);
  });
});
