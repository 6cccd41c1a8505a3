// The terminal commands, and the actions behind Run File, Go to Folder and Paste Path
// that the editor and the explorer offer for a file of theirs.

import { registerCommand, type CommandRecord } from '../app/commands';
import { dirName } from '../core/paths';
import { appStore } from '../core/store';
import { enforceTabLimit, closeDocument } from '../documents';
import { activeDoc } from '../files';
import { editor } from '../editor';
import {
  activateTerminal,
  activeTerminal,
  defaultFolder,
  ensureRunningTerminal,
  focusInPanel,
  focusTerminal,
  killAllPanelTerminals,
  killPanelTerminal,
  newPanelTerminal,
  sendToTerminal,
  shellFor,
  splitTerminal,
  startFinding,
  startRenaming,
  stepTerminal,
  toggleMaximize,
  type NewTerminalRequest,
} from './panel';
import { hasSession, viewHandle } from './sessions';
import { changeFolderLine, quoteForShell, runFileLine, toInputLines, type ResolvedShell } from './shells';
import { openTerminalTab } from './tabs';

export const NOTHING_TO_RUN = 'There is no text to run: select some, or put the cursor on a line.';
export const NOT_RUNNING = "The terminal's shell is not running. Press Enter in the terminal to start it again.";
export const UNSAVED_RUNS_SAVED = 'The file has unsaved changes: the terminal runs the saved version.';

/** The toast when a file has no run line for the shell in front. */
export function cannotRunText(shell: string | undefined): string {
  return `Ombrix does not know how to run this kind of file in ${shell || 'this shell'}. Paste Path of Active File puts its path on the command line.`;
}

/** The toast when a path holds characters that no quoting keeps from the shell (a line break, a control character). */
export function unsafePathText(shell: string | undefined): string {
  return `This file's path holds characters that ${shell || 'the shell'} would act on as they are typed, such as a line break, so Ombrix does not type it into the terminal.`;
}

function toast(text: string, kind: 'info' | 'warning', ms: number): void {
  appStore.getState().toast(text, kind, ms);
}

const panelTerminals = () => appStore.getState().terminals.list;
const anyTerminal = () => panelTerminals().length > 0;

/** The panel terminal named by an argument's `id`, else the active one. */
function targetId(arg: unknown): string | null {
  const id = (arg as { id?: unknown } | undefined)?.id;
  if (typeof id === 'string' && panelTerminals().some((t) => t.id === id)) return id;
  return appStore.getState().terminals.activeId;
}

/** The file of the active tab when it is a text or large-file tab with a path. */
function activeFile(): { path: string; dirty: boolean } | null {
  const doc = activeDoc(appStore.getState());
  if (!doc || (doc.kind !== 'text' && doc.kind !== 'big') || !doc.path) return null;
  return { path: doc.path, dirty: doc.dirty };
}

/** A running active terminal to type into, or null after the shell-not-running warning. */
async function runningTerminal() {
  const term = await ensureRunningTerminal();
  if (term && hasSession(term.id)) return term;
  if (term || anyTerminal()) toast(NOT_RUNNING, 'warning', 5_000);
  return null;
}

/** Types a text into the active terminal as lines (opening one when none exists). */
export async function runTextInTerminal(text: string): Promise<boolean> {
  if (text.trim() === '') {
    toast(NOTHING_TO_RUN, 'info', 3_000);
    return false;
  }
  const term = await runningTerminal();
  return term ? sendToTerminal(term.id, toInputLines(text)) : false;
}

/** Runs a file in the active terminal by the rules of its shell. */
export async function runFileInTerminal(path: string, dirty = false): Promise<boolean> {
  if (dirty) toast(UNSAVED_RUNS_SAVED, 'info', 4_000);
  const term = await runningTerminal();
  if (!term) return false;
  const run = runFileLine(term.kind, path);
  if ('refused' in run) {
    toast(run.refused === 'unsafe' ? unsafePathText(term.shell.name) : cannotRunText(term.shell.name), 'info', 6_000);
    return false;
  }
  return sendToTerminal(term.id, toInputLines(run.line));
}

/** Makes the active terminal's shell go to a folder. */
export async function goToFolderInTerminal(folder: string): Promise<boolean> {
  const term = await runningTerminal();
  if (!term) return false;
  const line = changeFolderLine(term.kind, folder);
  if (line === null) {
    toast(unsafePathText(term.shell.name), 'info', 6_000);
    return false;
  }
  return sendToTerminal(term.id, toInputLines(line));
}

/** Puts a quoted path and a space on the active terminal's command line, without Enter. */
export async function pastePathInTerminal(path: string): Promise<boolean> {
  const term = await runningTerminal();
  if (!term) return false;
  const q = quoteForShell(term.kind, path);
  if (q === null) {
    toast(unsafePathText(term.shell.name), 'info', 6_000);
    return false;
  }
  return sendToTerminal(term.id, `${q} `);
}

/** The selection of the active editor, or the cursor's whole line when nothing is selected. */
function selectionText(): string {
  const view = editor.view;
  if (!view) return '';
  const { state } = view;
  const range = state.selection.main;
  if (!range.empty) return state.sliceDoc(range.from, range.to);
  return state.doc.lineAt(range.head).text;
}

function newRequest(arg: unknown): NewTerminalRequest {
  if (typeof arg === 'string') return { folder: arg };
  if (arg && typeof arg === 'object') {
    const a = arg as { folder?: unknown; shell?: unknown; focus?: unknown };
    return {
      ...(typeof a.folder === 'string' ? { folder: a.folder } : {}),
      ...(typeof a.shell === 'string' || (a.shell && typeof a.shell === 'object') ? { shell: a.shell as string | ResolvedShell } : {}),
      ...(a.focus === false ? { focus: false } : {}),
    };
  }
  return {};
}

/** Opens a shell tab: in the argument's folder, else the active terminal tab's, else the default one. */
export async function newTerminalTab(arg?: unknown): Promise<boolean> {
  const request = newRequest(arg);
  const doc = activeDoc(appStore.getState());
  const folder = request.folder ?? (doc?.kind === 'terminal' ? doc.terminal?.cwd : undefined) ?? (await defaultFolder());
  const shell = typeof request.shell === 'object' ? request.shell : await shellFor(request.shell);
  if (!shell) return false;
  const fit = await enforceTabLimit([`${shell.name} · ${folder}`], (id) => closeDocument(id));
  if (fit === 0) return false;
  openTerminalTab(folder, shell);
  return true;
}

/** Registers the terminal commands with the application's registry. */
export function registerTerminalCommands(): void {
  const s = () => appStore.getState();
  const commands: CommandRecord[] = [
    {
      id: 'terminal.toggle',
      title: 'Toggle Terminal',
      category: 'View',
      keys: 'Ctrl+`',
      run: async () => {
        const state = s();
        const tabShown = state.bottomVisible && state.bottomTab === 'terminal';
        if (tabShown && focusInPanel()) {
          state.set({ bottomVisible: false });
          editor.focus();
          return true;
        }
        const active = activeTerminal();
        if (active) {
          state.set({ bottomVisible: true, bottomTab: 'terminal' });
          focusTerminal(active.id);
          return true;
        }
        return (await newPanelTerminal()) !== null;
      },
    },
    {
      id: 'terminal.new',
      title: 'New Terminal',
      category: 'View',
      keys: 'Ctrl+Shift+~',
      run: async (arg) => (await newPanelTerminal(newRequest(arg))) !== null,
    },
    {
      id: 'terminal.pin',
      title: 'Pin Terminal Panel',
      category: 'View',
      dynamicTitle: () => (s().terminalPinned ? 'Unpin Terminal Panel' : 'Pin Terminal Panel'),
      run: () => {
        const pinned = !s().terminalPinned;
        s().set(pinned ? { terminalPinned: true, bottomVisible: true, bottomTab: 'terminal' } : { terminalPinned: false });
        return true;
      },
    },
    { id: 'terminal.newTab', title: 'New Terminal Tab', category: 'View', run: (arg) => newTerminalTab(arg) },
    {
      id: 'terminal.split',
      title: 'Split Terminal',
      category: 'View',
      enabled: anyTerminal,
      run: async (arg) => (await splitTerminal(targetId(arg) ?? undefined)) !== null,
    },
    {
      id: 'terminal.kill',
      title: 'Kill Terminal',
      category: 'View',
      enabled: anyTerminal,
      run: (arg) => {
        const id = targetId(arg);
        if (id) killPanelTerminal(id);
        return id !== null;
      },
    },
    {
      id: 'terminal.killAll',
      title: 'Kill All Terminals',
      category: 'View',
      enabled: anyTerminal,
      run: () => {
        killAllPanelTerminals();
        return true;
      },
    },
    {
      id: 'terminal.clear',
      title: 'Clear Terminal',
      category: 'View',
      enabled: anyTerminal,
      run: (arg) => {
        const id = targetId(arg);
        if (id) viewHandle(id)?.clear();
        return id !== null;
      },
    },
    {
      id: 'terminal.find',
      title: 'Find in Terminal',
      category: 'View',
      enabled: anyTerminal,
      run: () => {
        startFinding();
        return true;
      },
    },
    {
      id: 'terminal.rename',
      title: 'Rename Terminal',
      category: 'View',
      enabled: anyTerminal,
      run: (arg) => {
        const id = targetId(arg);
        if (id) startRenaming(id);
        return id !== null;
      },
    },
    {
      id: 'terminal.next',
      title: 'Next Terminal',
      category: 'View',
      enabled: () => panelTerminals().length > 1,
      run: () => {
        stepTerminal(1);
        return true;
      },
    },
    {
      id: 'terminal.prev',
      title: 'Previous Terminal',
      category: 'View',
      enabled: () => panelTerminals().length > 1,
      run: () => {
        stepTerminal(-1);
        return true;
      },
    },
    {
      id: 'terminal.maximize',
      title: 'Maximize Terminal Panel',
      category: 'View',
      dynamicTitle: () => (s().terminals.restoreHeight !== null ? 'Restore Terminal Panel Size' : 'Maximize Terminal Panel'),
      run: () => {
        toggleMaximize();
        return true;
      },
    },
    {
      id: 'terminal.runSelection',
      title: 'Run Selected Text in Terminal',
      category: 'View',
      enabled: () => activeDoc(s())?.kind === 'text',
      run: () => runTextInTerminal(selectionText()),
    },
    {
      id: 'terminal.runFile',
      title: 'Run Active File in Terminal',
      category: 'View',
      enabled: () => activeFile() !== null,
      run: () => {
        const file = activeFile();
        return file ? runFileInTerminal(file.path, file.dirty) : false;
      },
    },
    {
      id: 'terminal.cdToFile',
      title: 'Go to Folder of Active File in Terminal',
      category: 'View',
      enabled: () => activeFile() !== null,
      run: () => {
        const file = activeFile();
        return file ? goToFolderInTerminal(dirName(file.path)) : false;
      },
    },
    {
      id: 'terminal.pastePath',
      title: 'Paste Path of Active File into Terminal',
      category: 'View',
      enabled: () => activeFile() !== null,
      run: () => {
        const file = activeFile();
        return file ? pastePathInTerminal(file.path) : false;
      },
    },
  ];
  for (const command of commands) registerCommand(command);
}

export { activateTerminal };
