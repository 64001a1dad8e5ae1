// A conversation comes into being with its first message, and its older turns can be folded.
import { ApiError, errorText, queryClient } from '@/api';
import { i18n } from '@/i18n';
import { notify } from '@/frame/ui';
import { conversationsApi, type NewConversation } from './api';
import { formatTokens } from './format';
import { chatKeys } from './queryKeys';

/** Creates the conversation; returns its id, or null after showing why it failed. */
export async function startConversation(fields: NewConversation): Promise<string | null> {
  try {
    const created = await conversationsApi.createConversation(fields);
    await queryClient.invalidateQueries({ queryKey: chatKeys.conversations });
    return created.id;
  } catch (error) {
    notify.error(errorText(error));
    return null;
  }
}

const compacting = new Set<string>();

/** Folds older turns into a summary; one compaction per conversation at a time. Resolves whether it ran. */
export async function compactConversation(id: string): Promise<boolean> {
  if (compacting.has(id)) return false;
  compacting.add(id);
  try {
    const result = await conversationsApi.compactConversation(id);
    // Only the latest exchange is there: nothing was folded, and saying "compacted" would be wrong.
    if (!(typeof result.folded_messages === 'number' && result.folded_messages > 0)) {
      notify.info(i18n.t('chat:compact.nothing'));
      return false;
    }
    notify.success(i18n.t('chat:compact.done', {
      count: result.folded_messages,
      before: formatTokens(result.before_tokens),
      after: formatTokens(result.after_tokens),
    }));
    await Promise.all([
      queryClient.invalidateQueries({ queryKey: chatKeys.conversation(id) }),
      queryClient.invalidateQueries({ queryKey: chatKeys.context(id) }),
    ]);
    return true;
  } catch (error) {
    if (error instanceof ApiError && error.status === 409) notify.info(i18n.t('chat:compact.nothing'));
    else notify.error(errorText(error));
    return false;
  } finally {
    compacting.delete(id);
  }
}
