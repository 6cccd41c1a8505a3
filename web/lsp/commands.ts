// The code-intelligence commands: the server-backed ones focus the editor and run the
// client library's command; problem navigation, the Problems list and the restart.

import { startCompletion } from '@codemirror/autocomplete';
import type { EditorView } from '@codemirror/view';
import { registerCommand, type CommandRecord } from '../app/commands';
import { appStore } from '../core/store';
import { editor } from '../editor';
import { isReady, loadedClient, restartLanguageServers } from './loader';
import type { ServerCommandId } from './serverCommands';
import { useLspServers } from './state';

function activeTextTab(): string | null {
  const s = appStore.getState();
  const doc = s.docs.find((d) => d.id === s.activeId);
  return doc?.kind === 'text' ? doc.id : null;
}

function editorFocused(): boolean {
  return editor.view?.hasFocus ?? false;
}

const serverReady = () => {
  const tab = activeTextTab();
  return tab !== null && isReady(tab);
};

// A ready server means the client's code is in: the command runs at once.
function serverCommand(id: ServerCommandId): () => boolean {
  return () => {
    const tab = activeTextTab();
    const view = editor.view;
    const client = loadedClient();
    if (!tab || !view || !client || !isReady(tab)) return false;
    view.focus();
    return client.SERVER_COMMANDS[id](view);
  };
}

/** Moves to the next (or previous) problem after the cursor, wrapping around. */
export function gotoProblem(step: 1 | -1): boolean {
  const tab = activeTextTab();
  const view: EditorView | null = editor.view;
  const list = tab ? useLspServers.getState().problems[tab] ?? [] : [];
  if (!tab || !view || list.length === 0) return false;
  const at = view.state.selection.main.head;
  const target =
    step === 1 ? (list.find((p) => p.from > at) ?? list[0]) : ([...list].reverse().find((p) => p.from < at) ?? list[list.length - 1]);
  editor.goTo(target.line, target.col);
  editor.focus();
  return true;
}

export function showProblems(): void {
  appStore.getState().set({ bottomVisible: true, bottomTab: 'problems' });
}

const hasProblems = () => {
  const tab = activeTextTab();
  return tab !== null && (useLspServers.getState().problems[tab]?.length ?? 0) > 0;
};

const serverCommands: { id: ServerCommandId; title: string; keys?: string }[] = [
  { id: 'code.gotoDefinition', title: 'Go to Definition', keys: 'F12' },
  { id: 'code.gotoTypeDefinition', title: 'Go to Type Definition' },
  { id: 'code.gotoImplementation', title: 'Go to Implementation', keys: 'Ctrl+F12' },
  { id: 'code.findReferences', title: 'Find All References', keys: 'Shift+F12' },
  { id: 'code.renameSymbol', title: 'Rename Symbol', keys: 'F2' },
  { id: 'code.signatureHelp', title: 'Show Parameter Hints', keys: 'Ctrl+Shift+Space' },
  { id: 'code.formatWithServer', title: 'Format Document with Language Server' },
];
const commands: CommandRecord[] = serverCommands.map((c) => ({
  ...c,
  run: serverCommand(c.id),
  category: 'Code',
  when: editorFocused,
  enabled: serverReady,
}));

export function registerLanguageServerCommands(): void {
  for (const c of commands) registerCommand(c);
  registerCommand({
    id: 'code.triggerSuggest',
    title: 'Show Suggestions',
    category: 'Code',
    keys: 'Ctrl+Space',
    when: editorFocused,
    enabled: () => activeTextTab() !== null,
    run: () => {
      const view = editor.view;
      if (!view || activeTextTab() === null) return false;
      view.focus();
      return startCompletion(view);
    },
  });
  registerCommand({ id: 'code.nextProblem', title: 'Next Problem', category: 'Code', keys: 'F8', enabled: hasProblems, run: () => gotoProblem(1) });
  registerCommand({ id: 'code.prevProblem', title: 'Previous Problem', category: 'Code', keys: 'Shift+F8', enabled: hasProblems, run: () => gotoProblem(-1) });
  registerCommand({ id: 'view.problems', title: 'Problems', category: 'View', run: showProblems });
  registerCommand({
    id: 'code.restartLanguageServers',
    title: 'Restart Language Servers',
    category: 'Code',
    enabled: () => appStore.getState().settings.lspEnabled,
    run: async () => {
      await restartLanguageServers();
      appStore.getState().toast('Language servers restarted', 'info', 2500);
    },
  });
}
