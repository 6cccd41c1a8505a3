// Terminals in editor tabs: a shell tab, which runs a shell and closes when the shell
// ends normally, and a command tab, which runs one command line, reports its end to
// its caller and stays until the user closes it.

import { baseName } from '../core/paths';
import { appStore } from '../core/store';
import { closeDocument, registerTabKind } from '../documents';
import { newDocId, type DocumentRecord } from '../files';
import { editor } from '../editor';
import { hasSession, killTerminalSession, setCompletion } from './sessions';
import type { ResolvedShell } from './shells';
import { createView, disposeView, viewOf } from './views';

const tabShells = new Map<string, ResolvedShell>();

/** A shell tab's name: the shell's name, " · " and the folder's last name (the whole folder when it has none). */
export function terminalTabName(shell: string, cwd: string): string {
  return `${shell} · ${baseName(cwd) || cwd}`;
}

function tabRecord(name: string, terminal: NonNullable<DocumentRecord['terminal']>): DocumentRecord {
  return {
    id: newDocId(),
    kind: 'terminal',
    path: null,
    name,
    dirty: false,
    encoding: 'UTF-8',
    bom: false,
    eol: 'CRLF',
    language: 'Terminal',
    readonly: false,
    modifiedMs: 0,
    terminal,
  };
}

/** The view of a terminal tab, made on first use from the tab's record. */
export function tabView(doc: DocumentRecord) {
  const existing = viewOf(doc.id);
  if (existing || !doc.terminal) return existing;
  const { cwd, command } = doc.terminal;
  const shell = tabShells.get(doc.id);
  const view = createView({
    id: doc.id,
    cwd,
    ...(command !== undefined ? { command } : { shell }),
    // A shell that ended normally closes its tab without a question.
    onFinished: () => void closeDocument(doc.id, true),
  });
  const unregister = editor.registerFocus(doc.id, () => view.shown(true));
  tabFocusers.set(doc.id, unregister);
  return view;
}

const tabFocusers = new Map<string, () => void>();

/** Adds and activates a shell tab in the folder. */
export function openTerminalTab(folder: string, shell: ResolvedShell): DocumentRecord {
  const doc = tabRecord(terminalTabName(shell.name, folder), { cwd: folder, shell: shell.name });
  tabShells.set(doc.id, shell);
  appStore.getState().addDoc(doc);
  return doc;
}

/** Adds and activates a command tab; `done` is called once with the exit code, or null when it could not start. */
export function openCommandTab(
  name: string,
  command: string,
  folder: string,
  done: (code: number | null) => void,
): DocumentRecord {
  const doc = tabRecord(name, { cwd: folder, command });
  setCompletion(doc.id, done);
  appStore.getState().addDoc(doc);
  return doc;
}

/** The documents close terminal tabs: a running program is asked about, then ended with its tree. */
export function registerTerminalTabs(): void {
  registerTabKind('terminal', {
    running: (id) => hasSession(id),
    stop: (id) => killTerminalSession(id),
    dispose: (id) => {
      tabFocusers.get(id)?.();
      tabFocusers.delete(id);
      tabShells.delete(id);
      disposeView(id);
    },
  });
}
