// The interface's entry: hands the features of this build to the frame's slots and
// renders the root. A feature that is not part of the build leaves its slots empty.

import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { appStore } from '../core/store';
import { BigPanel, LargeFileViewer, registerBigCommands, registerBigPanel } from '../bigfile';
import { flushSession, installCloseGuard, needsSavePromptOnExit, registerSession, restoreSession, restoreSessionLayout, saveSession, sessionKeepsText } from '../session';
import { installExternalChangeWatch, openPath, registerDocuments, registerDocumentServices, registerFileCommands, registerSplitCommands } from '../documents';
import { keepBackup } from '../files';
import { loadSettings, persistSettings } from '../settings';
import { editor, EditorHost, gotoTarget, languageNames, registerEditCommands, registerEditorCommands } from '../editor';
import { registerFormatCommands } from '../format';
import { compareCandidate, CompareView, installCompare } from '../compare';
import { CommitGraphView, installGit, MergeView, registerGitCommands } from '../git';
import { registerHttpCommands, registerHttpPanel } from '../http';
import { registerJsonCommands } from '../json';
import { registerSearch, restoreReplaceUndo } from '../search';
import { registerExplorer } from '../explorer';
import { installMacroHooks, loadMacros, registerMacroCommands, registerMacrosPanel } from '../macros';
import { migrateLegacyScripts, registerScriptCommands, registerScriptsPanel, ScriptStatusItem } from '../scripts';
import {
  installLanguageClient,
  LanguageServerStatusItem,
  problemsView,
  registerLanguageServerCommands,
  stopAllLanguageServers,
} from '../lsp';
import {
  BottomPanel,
  installedShells,
  killAllTerminalSessions,
  provideProblemsView,
  registerTerminalCommands,
  registerTerminalTabs,
  TerminalTab,
} from '../terminal';
import { App } from './App';
import { registerPreferenceCommands, registerPreferences, ShortcutsEditor } from '../preferences';
import { menuModel } from './menu/menuModel';
import { provideServices, provideViews } from './services';
import { registerSlices } from './slices';

// The store's keys first: everything below may read them.
registerSlices();
registerDocuments();
registerSession();
provideServices({
  loadSettings: () => loadSettings({ keepBackup }),
  restoreSession,
  restoreLayout: restoreSessionLayout,
  restoreReplaceUndo,
  installCloseGuard,
  installExternalChangeWatch,
  openPath,
  saveSession,
  flushSession,
  sessionKeepsText,
  needsSavePromptOnExit,
  persistSettings,
});
registerBigPanel(BigPanel);
provideViews({ LargeFileViewer, EditorHost, BottomPanel, TerminalTab, CompareView, MergeView, LanguageServerStatusItem });
provideViews({ CommitGraphView });
provideViews({ ShortcutsEditor });
registerPreferences(Object.fromEntries(menuModel({ shells: [] }).map((m) => [m.label, m.mnemonic])));
provideProblemsView(problemsView);
registerTerminalTabs();
registerHttpPanel();
registerExplorer();
registerScriptsPanel();
provideViews({ ScriptStatusItem });
registerMacrosPanel();
provideServices({ migrateLegacyScripts, installMacroHooks, loadMacros: () => loadMacros('reload') });
registerDocumentServices({ stopAllTerminals: killAllTerminalSessions, stopAllLanguageServers });
provideServices({
  // In the order the menus list them: File, Edit (with Code and Selection), Find, View, then the terminal.
  registerCommands: () => {
    registerFileCommands();
    registerEditCommands();
    registerEditorCommands();
    registerSplitCommands();
    registerFormatCommands();
    installCompare();
    registerTerminalCommands();
    registerGitCommands();
    registerHttpCommands();
    registerJsonCommands();
    registerSearch();
    registerBigCommands();
    registerLanguageServerCommands();
    registerScriptCommands();
    registerMacroCommands();
    registerPreferenceCommands();
  },
  installGit,
  installLanguageClient,
  killAllTerminals: killAllTerminalSessions,
  availableShells: () => installedShells(),
  stopAllLanguageServers,
  onDocUpdate: (listener) =>
    editor.onDocUpdate((docId, update) => {
      if (update.docChanged) listener(docId, update.state.doc.length);
    }),
  textLength: (docId) => editor.docOf(docId)?.length ?? 0,
  focusEditor: () => editor.focus(),
  gotoTarget,
  clearResultHighlights: () => editor.clearResultHighlights(),
  applyEditorSettings: () => editor.applySettings(appStore.getState().settings),
  languageNames: () => [...languageNames],
  compareCandidate,
});

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
