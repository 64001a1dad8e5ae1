import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './frame/styles/index.css';
// The kit's styles come first, whichever screen is drawn first.
import './frame/ui/kit.css';
import './frame/ui/overlays.css';
import { App } from './app/App';
import { initI18n } from './i18n';
import { startDiagnostics } from './diag';
import { linkSessionWindows, registerReset } from './session';
import { resetUiPrefs } from './chat/uiPrefs';
import { useSidebarFolding } from './chat/sidebar/folding';
import { firstScreenDrawn } from './frame/firstScreen';
import { loadSkillTranslationFlag } from './skills/translationFlag';
import { registerCustomizationReset } from './settings';
import { markStartup } from './diag/startupTrace';
import { preloadFirstScreen } from './app/preload';

markStartup('script_evaluated');

// English texts are bundled, so the catalog is ready before the first render.
void initI18n();
// Sign-in and sign-out must forget the previous user's chat state from the very first login. The
// chat store itself comes with the chat's code and holds nothing before the first screen is drawn,
// so its part joins then; the interface preferences it also clears are kept from the start.
registerReset(() => {
  resetUiPrefs();
  useSidebarFolding.getState().clear();
});
void firstScreenDrawn.then(() => import('./chat/reset')).then(({ registerChatReset }) => registerChatReset());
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
