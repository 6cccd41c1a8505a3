// The terminal panel's actions: opening, splitting, killing, renaming and moving
// between panel terminals, the bottom panel's Maximize, and typing into the active
// terminal. Each panel terminal has one view for the page's life (views.ts); the
// store keeps the list the panel draws.

import { appStore } from '../core/store';
import { clampBottomHeight } from '../app/panels';
import { editor } from '../editor';
import { pty, type ShellInfo } from './api';
import { hasSession, killTerminalSession, viewHandle } from './sessions';
import { resolveShell, shellFamily, type ResolvedShell } from './shells';
import { addAlone, addBeside, cleanName, newTerminalId, removeTerminal, type PanelTerminal } from './state';
import { createView, disposeView, loadViews, viewOf, viewsLoaded } from './views';
import { dirName, baseName } from '../core/paths';
import { homeFolder } from '../core/shell';

export const RESOLVE_TOAST_MS = 6_000;
export const SESSION_WAIT_STEPS = 40;
export const SESSION_WAIT_MS = 50;

let shellList: Promise<ShellInfo[]> | null = null;

/** The installed shells, asked once per page (again when forced); a failure counts as none. */
export function installedShells(force = false): Promise<ShellInfo[]> {
  if (!shellList || force) shellList = pty.shells().catch(() => []);
  return shellList;
}

/** The shell for a choice (the setting when none is given), or null after a warning. */
export async function shellFor(choice?: string): Promise<ResolvedShell | null> {
  const { settings, toast } = appStore.getState();
  const resolved = resolveShell(choice ?? settings.terminalShell, await installedShells(), settings.terminalCustom);
  if ('error' in resolved) {
    toast(resolved.error, 'warning', RESOLVE_TOAST_MS);
    return null;
  }
  return resolved;
}

/** A new terminal's folder: the open folder, else the active tab's file's folder, else the home folder. */
export async function defaultFolder(): Promise<string> {
  const s = appStore.getState();
  if (s.folder) return s.folder;
  const active = s.docs.find((d) => d.id === s.activeId);
  if (active?.path) return dirName(active.path);
  return homeFolder().catch(() => '/');
}

/** Whether the keyboard focus is inside the terminal panel. */
export function focusInPanel(): boolean {
  return document.activeElement instanceof Element && document.activeElement.closest('.terminal-panel') !== null;
}

function terminals() {
  return appStore.getState().terminals;
}

function showTerminalTab(): void {
  appStore.getState().set({ bottomVisible: true, bottomTab: 'terminal' });
}

/** Focuses a panel terminal once its pane is in the page. */
export function focusTerminal(id: string): void {
  requestAnimationFrame(() => viewOf(id)?.shown(true));
}

export interface NewTerminalRequest {
  folder?: string;
  shell?: string | ResolvedShell;
  focus?: boolean;
  /** A terminal to stand beside, in its group. */
  beside?: string;
}

/** Adds a panel terminal; its id, or null when no shell could be resolved. */
export async function newPanelTerminal(request: NewTerminalRequest = {}): Promise<string | null> {
  const shell = typeof request.shell === 'object' ? request.shell : await shellFor(request.shell);
  if (!shell) return null;
  const cwd = request.folder ?? (await defaultFolder());
  if (!viewsLoaded()) await loadViews();
  const id = newTerminalId();
  const record: Omit<PanelTerminal, 'group' | 'size'> = {
    id,
    name: shell.name,
    renamed: false,
    cwd,
    shell,
    kind: shellFamily(shell.argv),
  };
  createView({
    id,
    cwd,
    shell,
    panel: true,
    onStarted: () => setExitCode(id, undefined),
    onFinished: () => killPanelTerminal(id),
    onEnded: (code) => setExitCode(id, code),
    onFind: () => startFinding(),
    onNext: () => stepTerminal(1),
    onPrevious: () => stepTerminal(-1),
    onSplit: () => void splitTerminal(id),
  });
  const state = terminals();
  const placed = request.beside ? addBeside(state, request.beside, record) : addAlone(state, record);
  appStore.getState().setTerminals(placed);
  showTerminalTab();
  if (request.focus !== false) focusTerminal(id);
  return id;
}

function setExitCode(id: string, code: number | undefined): void {
  appStore.getState().setTerminals((t) => ({
    list: t.list.map((term) => {
      if (term.id !== id) return term;
      const { exitCode: _old, ...rest } = term;
      return code === undefined ? rest : { ...rest, exitCode: code };
    }),
  }));
}

/** A new terminal beside the given or active one, with its shell and folder. */
export async function splitTerminal(id?: string): Promise<string | null> {
  const t = terminals();
  const source = t.list.find((term) => term.id === (id ?? t.activeId));
  if (!source) return null;
  return newPanelTerminal({ folder: source.cwd, shell: source.shell, beside: source.id });
}

/** Ends a panel terminal and everything it started, and takes it out of the panel. */
export function killPanelTerminal(id: string): void {
  const before = terminals();
  if (!before.list.some((t) => t.id === id)) return;
  const inside = focusInPanel();
  killTerminalSession(id);
  disposeView(id);
  const placed = removeTerminal(before, id);
  const empty = placed.list.length === 0;
  appStore.getState().setTerminals({
    ...placed,
    renaming: null,
    ...(empty ? { finding: false } : {}),
  });
  if (!empty) {
    if (inside && placed.activeId) focusTerminal(placed.activeId);
    return;
  }
  const s = appStore.getState();
  if (before.restoreHeight !== null) {
    s.setTerminals({ restoreHeight: null });
    s.set({ bottomHeight: before.restoreHeight });
  }
  if (s.bottomVisible && s.bottomTab === 'terminal' && !s.terminalPinned) s.set({ bottomVisible: false });
  if (inside || !s.terminalPinned) editor.focus();
}

export function killAllPanelTerminals(): void {
  for (const t of [...terminals().list]) killPanelTerminal(t.id);
}

export function activateTerminal(id: string, focus = false): void {
  appStore.getState().setTerminals({ activeId: id });
  if (focus) focusTerminal(id);
}

/** The next (1) or previous (-1) terminal in list order, wrapping. */
export function stepTerminal(step: 1 | -1): void {
  const t = terminals();
  if (t.list.length < 2) return;
  const at = t.list.findIndex((term) => term.id === t.activeId);
  const next = t.list[(at + step + t.list.length) % t.list.length];
  activateTerminal(next.id, true);
}

export function startRenaming(id?: string): void {
  const t = terminals();
  const target = id ?? t.activeId;
  if (!target) return;
  showTerminalTab();
  appStore.getState().setTerminals({ activeId: target, renaming: target });
}

/** Commits a typed name; a blank one keeps the old. */
export function renameTerminal(id: string, text: string): void {
  const name = cleanName(text);
  appStore.getState().setTerminals((t) => ({
    renaming: null,
    list: name === null ? t.list : t.list.map((term) => (term.id === id ? { ...term, name, renamed: true } : term)),
  }));
}

export function startFinding(): void {
  showTerminalTab();
  appStore.getState().setTerminals({ finding: true });
}

/** Closes the find bar: every terminal's match marks go, the active one takes the focus. */
export function stopFinding(): void {
  const t = terminals();
  for (const term of t.list) viewHandle(term.id)?.clearFind();
  appStore.getState().setTerminals({ finding: false });
  if (t.activeId) focusTerminal(t.activeId);
}

/** Maximize: restores the remembered height, else remembers it and takes the largest the window allows. */
export function toggleMaximize(): void {
  const s = appStore.getState();
  const remembered = s.terminals.restoreHeight;
  if (remembered !== null) {
    s.setTerminals({ restoreHeight: null });
    s.set({ bottomHeight: remembered });
    return;
  }
  s.setTerminals({ restoreHeight: s.bottomHeight });
  s.set({ bottomVisible: true, bottomHeight: clampBottomHeight(window.innerHeight, window.innerHeight) });
}

/** The active panel terminal's record. */
export function activeTerminal(): PanelTerminal | undefined {
  const t = terminals();
  return t.list.find((term) => term.id === t.activeId);
}

/** Makes sure a panel terminal exists (opening one in the default folder), then waits a while for its session. */
export async function ensureRunningTerminal(): Promise<PanelTerminal | null> {
  if (!activeTerminal()) {
    const id = await newPanelTerminal({ focus: false });
    if (!id) return null;
  }
  const term = activeTerminal();
  if (!term) return null;
  for (let i = 0; i < SESSION_WAIT_STEPS && !hasSession(term.id) && term.exitCode === undefined; i++) {
    if (!terms().some((t) => t.id === term.id)) return null;
    await new Promise((resolve) => setTimeout(resolve, SESSION_WAIT_MS));
  }
  return term;
}

function terms(): PanelTerminal[] {
  return terminals().list;
}

/** Types a text into the active terminal, as lines or as it is, and focuses it; false without a session or a text. */
export async function sendToTerminal(id: string, text: string): Promise<boolean> {
  const view = viewOf(id);
  if (!view || text === '' || !hasSession(id)) return false;
  const ok = await view.send(text);
  if (ok) focusTerminal(id);
  return ok;
}

export { baseName };
