import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './frame/styles/index.css';
import { App } from './app/App';
import { initI18n } from './i18n';
import { startDiagnostics } from './diag';
import { linkSessionWindows } from './session';
import { registerChatReset } from './chat/reset';
import { loadSkillTranslationFlag } from './skills/translationFlag';
import { registerCustomizationReset } from './settings';
import { markStartup } from './diag/startupTrace';
import { preloadFirstScreen } from './app/preload';

markStartup('script_evaluated');

// English texts are bundled, so the catalog is ready before the first render.
void initI18n();
// Sign-in and sign-out must forget the previous user's chat state from the very first login.
registerChatReset();
registerCustomizationReset();
void loadSkillTranslationFlag();
preloadFirstScreen();
// Desktop windows share one session, owned by the main window.
linkSessionWindows();

const container = document.getElementById('root');
if (!container) throw new Error('Root element #root is missing from index.html');

createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

startDiagnostics();
