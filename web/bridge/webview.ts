import { invoke } from './ipc';

export interface WebviewWindowOptions {
  label: string;
  url: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  center?: boolean;
  theme?: 'dark' | 'light';
  backgroundColor?: string;
  dragDropEnabled?: boolean;
  [option: string]: unknown;
}

/** Completes when the window exists; rejects with the shell's reason text. */
export async function createWebviewWindow(options: WebviewWindowOptions): Promise<void> {
  await invoke('plugin:webview|create_webview_window', { options });
}
