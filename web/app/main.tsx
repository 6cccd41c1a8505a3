// The interface's entry: hands the features of this build to the frame's slots and
// renders the root. A feature that is not part of the build leaves its slots empty.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { appStore } from '../core/store';
import { loadSettings, persistSettings, sessionKeepsText } from '../documents';
import { editor, EditorHost, languageNames, registerEditorCommands } from '../editor';
import { App } from './App';
import { provideServices, provideViews } from './services';

provideServices({ loadSettings, persistSettings, sessionKeepsText });

provideViews({ EditorHost });
provideServices({
  registerCommands: registerEditorCommands,
  onDocUpdate: (listener) =>
    editor.onDocUpdate((docId, update) => {
      if (update.docChanged) listener(docId, update.state.doc.length);
    }),
  textLength: (docId) => editor.docOf(docId)?.length ?? 0,
  focusEditor: () => editor.focus(),
  clearResultHighlights: () => editor.clearResultHighlights(),
  applyEditorSettings: () => editor.applySettings(appStore.getState().settings),
  languageNames: () => [...languageNames],
});

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
