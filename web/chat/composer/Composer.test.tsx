import { beforeAll, describe, expect, it, vi } from 'vitest';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { initI18n } from '@/i18n';
import type { AttachmentRef, Model } from '../types';
import { Composer, type ComposerHandle } from './Composer';

const uploads = vi.hoisted(() => ({ pending: [] as Array<{ resolve(v: { id: string }): void; reject(e: Error): void }> }));
vi.mock('../api', () => ({
  conversationsApi: {
    uploadAttachment: () => new Promise((resolve, reject) => uploads.pending.push({ resolve, reject })),
  },
}));
vi.mock('./shortcuts', () => ({ useShortcuts: () => [] }));

beforeAll(async () => {
  await initI18n();
  URL.createObjectURL = vi.fn(() => 'blob:preview');
  URL.revokeObjectURL = vi.fn();
});

const models: Model[] = [{ id: 'blind', name: 'Blind 8B', healthy: true, input_modalities: ['text'] }];

function setup(streaming = false) {
  const onSend = vi.fn<(text: string, attachments: AttachmentRef[]) => void>();
  const handle: { current: ComposerHandle | null } = { current: null };
  function Owner() {
    const [value, setValue] = useState('');
    return (
      <Composer value={value} onValueChange={setValue} skills={[]} models={models} skillId="auto" modelId="blind"
        onSkillChange={() => {}} onModelChange={() => {}} streaming={streaming} onStop={() => {}} onSend={onSend}
        attachRef={handle} />
    );
  }
  render(<QueryClientProvider client={new QueryClient()}><Owner /></QueryClientProvider>);
  const box = screen.getByRole('textbox', { name: 'Message' }) as HTMLTextAreaElement;
  return { onSend, handle, box };
}

const enter = (box: HTMLElement, init: KeyboardEventInit = {}) =>
  fireEvent.keyDown(box, { key: 'Enter', code: 'Enter', ...init });

describe('composer keys', () => {
  it('sends trimmed text on Enter, never during an input-method composition, never while streaming', () => {
    const { onSend, box } = setup();
    fireEvent.change(box, { target: { value: '  こんにちは  ' } });
    expect(enter(box, { isComposing: true })).toBe(true);
    expect(enter(box, { keyCode: 229 })).toBe(true);
    expect(onSend).not.toHaveBeenCalled();
    // Enter is taken (no line break) and sends.
    expect(enter(box)).toBe(false);
    expect(onSend).toHaveBeenCalledWith('こんにちは', []);
    expect(box.value).toBe('');
    // Nothing to send: Enter still inserts no line break.
    expect(enter(box)).toBe(false);
    expect(onSend).toHaveBeenCalledTimes(1);
  });

  it('offers stop in place of send while an answer is written, and Enter does nothing', () => {
    const { onSend, box } = setup(true);
    fireEvent.change(box, { target: { value: 'next question' } });
    enter(box);
    expect(onSend).not.toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: 'Send message' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Stop generating' })).toBeInTheDocument();
  });
});

describe('composer attachments', () => {
  it('holds the send while uploading, then sends only the ready file; notes that the model cannot see the image', async () => {
    const { onSend, handle, box } = setup();
    act(() => handle.current!.addFiles([
      new File(['png'], 'shot.png', { type: 'image/png' }),
      new File(['pdf'], 'huge.pdf', { type: 'application/pdf' }),
    ]));
    expect(screen.getByRole('note')).toHaveTextContent("Blind 8B can't see images");
    fireEvent.change(box, { target: { value: 'What is on it?' } });
    enter(box);
    expect(onSend).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Send message' })).toBeDisabled();

    await act(async () => {
      uploads.pending[0].resolve({ id: 'att-1' });
      uploads.pending[1].reject(new Error('too large'));
    });
    expect(screen.getByText('too large')).toBeInTheDocument();
    enter(box);
    expect(onSend).toHaveBeenCalledWith('What is on it?', [{ id: 'att-1', filename: 'shot.png' }]);
    expect(screen.queryByText('huge.pdf')).toBeNull();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:preview');
  });
});
