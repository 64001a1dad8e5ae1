// Grouping and flattening the sidebar's conversation list, as done on every list change.
import { bench, describe } from 'vitest';
import { layoutConversations } from '@/chat/sidebar/grouping';
import { flattenLayout } from '@/chat/sidebar/rows';

function fixture(count: number) {
  const now = Date.now();
  const projects = Array.from({ length: 40 }, (_, i) => ({ id: `p${i}`, name: `Project ${i}` }));
  const conversations = Array.from({ length: count }, (_, i) => ({
    id: `c${i}`,
    title: `Conversation ${i}`,
    project_id: i % 5 === 0 ? `p${i % 40}` : null,
    updated_at: new Date(now - i * 3_600_000).toISOString(),
  }));
  return () => flattenLayout(layoutConversations(conversations, projects), { p3: true });
}

describe('sidebar list layout', () => {
  for (const count of [500, 5000]) bench(`${count} conversations`, fixture(count), { time: 1000 });
});
