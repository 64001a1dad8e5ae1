import { errorText } from '@/api';
import { notify } from '@/frame/ui';

/** The console's error notification: the operation's could-not text over the error text. */
export function notifyFailure(title: string, error: unknown): void {
  notify.error(title, { description: errorText(error) });
}
