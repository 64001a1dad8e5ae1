import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './frame/styles/index.css';
import { App } from './frame/App';
import { initI18n } from './i18n';
import { startDiagnostics } from './diag';

// English texts are bundled, so the catalog is ready before the first render.
void initI18n();

const container = document.getElementById('root');
if (!container) throw new Error('Root element #root is missing from index.html');

createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

startDiagnostics();
