import { describe, expect, it } from 'vitest';
import type { Model } from '../types';
import { imageSupport, modelName, visionNoteKey } from './vision';
import { isImageFile } from './fileTypes';
import { heightLimit } from './textHeight';

const model = (fields: Partial<Model>): Model => ({ id: 'm1', name: 'Model One', healthy: true, ...fields });

describe('vision rule', () => {
  it.each([
    [{ input_modalities: ['text', 'image'] }, 'yes'],
    [{ input_modalities: ['text'], supports_vision: true }, 'no'],
    [{ input_modalities: [], supports_vision: true }, 'yes'],
    [{ input_modalities: [], supports_vision: false }, 'no'],
    [{ supports_vision: false }, 'no'],
    [{}, 'unknown'],
  ] as const)('%j → %s', (fields, expected) => {
    expect(imageSupport(model(fields as Partial<Model>))).toBe(expected);
  });

  it('notes only with a selected model and an image attached', () => {
    const blind = model({ input_modalities: ['text'] });
    expect(visionNoteKey(blind, true)).toBe('chat:composer.noVision');
    expect(visionNoteKey(model({}), true)).toBe('chat:composer.visionUnknown');
    expect(visionNoteKey(model({ supports_vision: true }), true)).toBeNull();
    expect(visionNoteKey(blind, false)).toBeNull();
    expect(visionNoteKey(undefined, true)).toBeNull();
  });

  it('names a model by its display name, or its id when blank', () => {
    expect(modelName(model({ name: '  ' }))).toBe('m1');
    expect(modelName(model({}))).toBe('Model One');
  });
});

describe('image files', () => {
  it.each([
    [{ name: 'shot.PNG ' }, true],
    [{ name: 'x.avif' }, true],
    [{ name: 'drawing.svg' }, true],
    [{ name: 'scan', type: 'image/tiff' }, true],
    [{ name: 'report.pdf', type: 'application/pdf' }, false],
    [{ name: 'png' }, false],
  ])('%j → %s', (file, expected) => {
    expect(isImageFile(file)).toBe(expected);
  });
});

describe('text area limit', () => {
  it('is 240 px wide, six lines + 20 px narrow, 22 px lines when unreadable', () => {
    expect(heightLimit(false, 30)).toBe(240);
    expect(heightLimit(true, 23.3)).toBe(160);
    expect(heightLimit(true, Number.NaN)).toBe(152);
  });
});
