// Whether the chosen model can see the images about to be sent.
import type { Model } from '../types';

export type ImageSupport = 'yes' | 'no' | 'unknown';

/** The declared modalities decide; without a usable list, the vision flag; else unknown. */
export function imageSupport(model: Pick<Model, 'input_modalities' | 'supports_vision'>): ImageSupport {
  const modalities = model.input_modalities;
  if (Array.isArray(modalities) && modalities.length > 0) return modalities.includes('image') ? 'yes' : 'no';
  if (model.supports_vision === true) return 'yes';
  if (model.supports_vision === false) return 'no';
  return 'unknown';
}

/** The note's catalog key, or null when no note is due. */
export function visionNoteKey(model: Model | undefined, hasImage: boolean): string | null {
  if (!model || !hasImage) return null;
  const support = imageSupport(model);
  if (support === 'no') return 'chat:composer.noVision';
  if (support === 'unknown') return 'chat:composer.visionUnknown';
  return null;
}

/** Display name of a model: its name, or its id when the name is blank. */
export function modelName(model: Pick<Model, 'id' | 'name'>): string {
  return typeof model.name === 'string' && model.name.trim() ? model.name : model.id;
}
