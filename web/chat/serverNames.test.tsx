import { beforeAll, describe, expect, it } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { render, screen } from '@testing-library/react';
import { initI18n } from '@/i18n';
import { SkillIcon, skillIconName } from '@/skills/SkillIcon';
import { ComposerSkillIcon } from './composer/Pickers';
import { MessageView } from './message';
import { artifactFileName } from './files/deliverables';
import { typeOfFileName } from '@/bridge';
import type { Message } from './types';

beforeAll(async () => {
  await initI18n();
});

// Names that exist on every plain object: a lookup that is not limited to own keys finds a
// built-in function where it expects an icon, a type or an extension.
const NAMES = ['constructor', 'toString', '__proto__', 'hasOwnProperty', 'valueOf'];

describe('server strings used as lookup keys', () => {
  it.each(NAMES)('"%s" falls back to the default icon, type and extension', (name) => {
    expect(skillIconName(name)).toBe('Sparkles');
    expect(typeOfFileName(`report.${name}`)).toBe('');
    expect(artifactFileName('Report', name)).toBe('Report.txt');

    const answer: Message = {
      id: 'a1', role: 'assistant', content: 'Done.', created_at: '', attachments: [], sources: [], usage: null,
      tool_calls: [{ id: 't1', name, arguments: {}, status: 'done', duration_ms: 5, result: null }],
    };
    render(
      <QueryClientProvider client={new QueryClient()}>
        <SkillIcon name={name} />
        <ComposerSkillIcon name={name} />
        <MessageView conversationId="c1" message={answer} isLast streaming={false} />
      </QueryClientProvider>,
    );
    expect(screen.getByText('Done.')).toBeInTheDocument();
    expect(screen.getAllByText(name, { exact: false }).length).toBeGreaterThan(0);
  });
});
