import { X } from 'lucide-react';
import { Button } from '@/frame/ui';
import type { UploadRunState, UploadTexts } from './types';

/** A strip for each run still going, oldest first. */
export function UploadProgress({ runs, texts }: { runs: readonly UploadRunState[]; texts: UploadTexts }) {
  if (runs.length === 0) return null;
  return <>{runs.map((run, index) => <RunStrip key={index} state={run} texts={texts} />)}</>;
}

/** The strip shown while a run lasts: a thin bar, the owner's progress text and Cancel. */
function RunStrip({ state, texts }: { state: UploadRunState; texts: UploadTexts }) {
  const fraction = state.total > 0 ? Math.min(1, state.done / state.total) : 0;
  const label = texts.progress({ done: state.done, total: state.total, skipped: state.skipped });
  return (
    <div className="upload-progress" role="status">
      <div className="upload-progress__line">
        <span className="upload-progress__text">{label}</span>
        <Button size="sm" variant="ghost" icon={<X size={13} />} onClick={() => state.cancel()}>{texts.cancel}</Button>
      </div>
      <div
        className="upload-progress__track"
        role="progressbar"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={state.total}
        aria-valuenow={state.done}
      >
        <div className="upload-progress__fill" style={{ transform: `scaleX(${fraction})` }} />
      </div>
    </div>
  );
}
