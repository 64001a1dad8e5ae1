import { useMemo } from 'react';
import type { ToolCall } from '../types';
import { ArtifactCard } from './ArtifactCard';
import { artifactOf, generatedFilesOf } from './deliverables';
import { GeneratedFileChips } from './GeneratedFileChips';

function deliverablesOf(call: ToolCall) {
  const artifact = call.name === 'artifact_create' ? artifactOf(call.result) : null;
  return { artifact, files: artifact ? [] : generatedFilesOf(call.result) };
}

export function hasDeliverables(call: ToolCall): boolean {
  const d = deliverablesOf(call);
  return d.artifact !== null || d.files.length > 0;
}

/** What a tool call produced: its artifact card, else its generated-file chips, else nothing. */
export function ToolDeliverables({ call }: { call: ToolCall }) {
  const { artifact, files } = useMemo(() => deliverablesOf(call), [call]);
  if (artifact) return <ArtifactCard key={artifact.artifact_id} artifact={artifact} />;
  if (files.length > 0) return <GeneratedFileChips files={files} />;
  return null;
}
