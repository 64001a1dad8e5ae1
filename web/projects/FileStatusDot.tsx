import { useTranslation } from '@/i18n';
import { Tooltip, cx } from '@/frame/ui';
import { formatBytes } from '@/viewer';
import { fileStatusText, isFinalStatus } from './logic';
import type { ProjectFile } from './types';

const TONE: Record<string, string> = {
  queued: 'neutral', skipped: 'neutral', parsing: 'accent', embedding: 'accent', ready: 'success', error: 'danger',
};

/** A file's processing status as a coloured dot, pulsing until the status is final. */
export function FileStatusDot({ file }: { file: ProjectFile }) {
  const { t } = useTranslation('projects');
  const text = fileStatusText(file, formatBytes(file.size_bytes), t);
  return (
    <Tooltip content={text}>
      <span
        role="img"
        tabIndex={0}
        aria-label={text}
        className={cx('project-dot', `project-dot--${TONE[file.status] ?? 'neutral'}`, !isFinalStatus(file.status) && 'project-dot--pulse')}
      />
    </Tooltip>
  );
}
