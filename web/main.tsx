import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './frame/styles/index.css';
import { App } from './frame/App';

const container = document.getElementById('root');
if (!container) throw new Error('Root element #root is missing from index.html');

createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
