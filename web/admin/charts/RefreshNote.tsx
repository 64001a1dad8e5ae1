import { Spinner } from '@/frame/ui';

/** "Refreshing every 5s", with a small spinner while a refresh runs. */
export function RefreshNote({ busy, text }: { busy: boolean; text: string }) {
  return (
    <span className="admin-refresh">
      <span className="admin-refresh__spin" aria-hidden="true">{busy && <Spinner size={12} />}</span>
      {text}
    </span>
  );
}
