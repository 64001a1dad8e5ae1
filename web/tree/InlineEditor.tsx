import { useEffect, useRef } from 'react';

interface InlineEditorProps {
  value: string;
  placeholder?: string;
  label?: string;
  busy?: boolean;
  onChange(value: string): void;
  onSubmit(): void;
  onCancel(): void;
}

/** The one-line name editor of a row: Enter submits, Escape cancels, leaving cancels unless a save runs. */
export function InlineEditor({ value, placeholder, label, busy, onChange, onSubmit, onCancel }: InlineEditorProps) {
  const input = useRef<HTMLInputElement>(null);
  const busyRef = useRef(busy);
  busyRef.current = busy;
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  // A failed save leaves the edit open: give the field its focus back.
  useEffect(() => {
    if (!busy) input.current?.focus();
  }, [busy]);
  return (
    <input
      ref={input}
      className="tree-row__editor"
      value={value}
      placeholder={placeholder}
      aria-label={label}
      disabled={busy}
      spellCheck={false}
      onChange={(e) => onChange(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onDragStart={(e) => { e.preventDefault(); e.stopPropagation(); }}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
          e.preventDefault();
          onSubmit();
        } else if (e.key === 'Escape') {
          e.preventDefault();
          onCancel();
        }
      }}
      onBlur={() => {
        // A disabled input loses focus too: that must not end a save under way.
        if (!busyRef.current) onCancel();
      }}
    />
  );
}
