// The interface's entry: hands the features of this build to the frame's slots and
// renders the root. A feature that is not part of the build leaves its slots empty.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { loadSettings, persistSettings, sessionKeepsText } from '../documents';
import { App } from './App';
import { provideServices } from './services';

provideServices({ loadSettings, persistSettings, sessionKeepsText });

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
