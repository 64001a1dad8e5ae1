/**
 * Keeps a file dropped outside any drop zone from replacing the application: the window
 * cancels the default of every drag-over and drop that carries data. Drop zones handle
 * their own drops before the event reaches the window.
 */
export function installDropGuard(target: Window = window): () => void {
  const cancel = (event: DragEvent) => {
    if (event.dataTransfer && event.dataTransfer.types.length > 0) event.preventDefault();
  };
  target.addEventListener('dragover', cancel);
  target.addEventListener('drop', cancel);
  return () => {
    target.removeEventListener('dragover', cancel);
    target.removeEventListener('drop', cancel);
  };
}
