// Closing tabs one by one or several with one question, and the history of
// closed file tabs.

import { pathKey } from '../core/paths';
import { appStore } from '../core/store';
import { big } from '../bigfile';
import { editor } from '../editor';
import { fs } from '../files';
import { tabKindHooks } from './hooks';
import { openPath } from './open';
import { saveDocument, saveQuestion, closeManyQuestion } from './save';
import { askDialog } from '../core/dialogs';
import type { DocumentRecord } from '../files';
import { forgetTab, tabById } from './tabs';
import { requestSessionSave } from '../files';

export const CLOSED_TABS_MAX = 20;

export interface ClosedTab {
  path: string;
  cursor?: number;
  scrollTop?: number;
}

/** Closed file tabs, newest last, one entry per path. */
export const closedTabs: ClosedTab[] = [];

function rememberClosedTab(tab: DocumentRecord): void {
  if ((tab.kind !== 'text' && tab.kind !== 'big') || !tab.path) return;
  const entry: ClosedTab = { path: tab.path };
  const state = tab.kind === 'text' ? editor.stateOf(tab.id) : null;
  if (state) {
    entry.cursor = state.selection.main.head;
    entry.scrollTop = editor.scrollTopOf(tab.id);
  }
  const key = pathKey(tab.path);
  const at = closedTabs.findIndex((c) => pathKey(c.path) === key);
  if (at >= 0) closedTabs.splice(at, 1);
  closedTabs.push(entry);
  if (closedTabs.length > CLOSED_TABS_MAX) closedTabs.splice(0, closedTabs.length - CLOSED_TABS_MAX);
}

export function hasClosedTabs(): boolean {
  return closedTabs.length > 0;
}

function isRunning(tab: DocumentRecord): boolean {
  return tabKindHooks(tab.kind).running?.(tab.id) ?? false;
}

export async function closeDocument(
  id: string | null = appStore.getState().activeId,
  force = false,
  history = true,
): Promise<boolean> {
  let tab = tabById(id);
  if (!tab || !id) return true;
  const hooks = tabKindHooks(tab.kind);
  if (tab.dirty && !force) {
    if (hooks.askClose) {
      if (!(await hooks.askClose(id))) return false;
    } else {
      const answer = await saveQuestion(`Save changes to ${tab.name}?`);
      if (answer === 'cancel') return false;
      if (answer === 'save' && !(await saveDocument(id))) return false;
    }
    tab = tabById(id);
    if (!tab) return true;
  }
  if (isRunning(tab) && !force) {
    const go = await askDialog(
      `Stop ${tab.name}?`,
      'A program is still running in this tab. Closing the tab ends it and everything it started.',
      'Close tab',
    );
    if (!go) return false;
    tab = tabById(id);
    if (!tab) return true;
  }
  hooks.stop?.(id);
  hooks.dispose?.(id);
  if (tab.kind === 'big' && tab.bigId !== undefined) await big.close(tab.bigId).catch(() => undefined);
  if (history) rememberClosedTab(tab);
  editor.dispose(id);
  forgetTab(id);
  appStore.getState().removeDoc(id);
  requestSessionSave();
  return true;
}

/** Closes the tabs with one question for all their unsaved changes; true when all closed. */
export async function closeMany(ids: readonly string[]): Promise<boolean> {
  const tabs = () => ids.map((id) => tabById(id)).filter((t): t is DocumentRecord => t !== undefined);
  for (const tab of tabs()) {
    const askClose = tabKindHooks(tab.kind).askClose;
    if (tab.dirty && askClose && !(await askClose(tab.id))) return false;
  }
  const dirty = tabs().filter((t) => t.dirty && !tabKindHooks(t.kind).askClose);
  if (dirty.length > 0) {
    const q = closeManyQuestion(dirty.map((t) => t.name));
    const answer = await saveQuestion(q.title, q.message, q.saveLabel);
    if (answer === 'cancel') return false;
    if (answer === 'save') {
      for (const tab of dirty) if (!(await saveDocument(tab.id))) return false;
    }
  }
  const running = tabs().filter(isRunning);
  if (running.length > 0) {
    const one = running.length === 1;
    const go = await askDialog(
      one ? `Stop ${running[0].name}?` : `Stop ${running.length} running tabs?`,
      one
        ? 'Something is still running in this tab. Closing it stops it.'
        : `${running.map((t) => t.name).join(', ')} still have something running. Closing them stops it.`,
      one ? 'Close tab' : 'Close tabs',
    );
    if (!go) return false;
  }
  for (const id of ids) await closeDocument(id, true);
  return true;
}

export function closeAll(): Promise<boolean> {
  return closeMany(appStore.getState().docs.map((d) => d.id));
}

export function closeOthers(id: string): Promise<boolean> {
  return closeMany(appStore.getState().docs.filter((d) => d.id !== id).map((d) => d.id));
}

export async function reopenClosedTab(): Promise<boolean> {
  while (closedTabs.length > 0) {
    const entry = closedTabs.pop()!;
    const key = pathKey(entry.path);
    if (appStore.getState().docs.some((d) => d.path !== null && pathKey(d.path) === key)) continue;
    const isDir = await fs.stat(entry.path).then(
      (s) => s.isDir,
      () => null,
    );
    if (isDir !== false) continue;
    const tab = await openPath(entry.path);
    if (!tab) return false;
    if (tab.kind === 'text') editor.restoreViewState(tab.id, entry.cursor ?? 0, entry.scrollTop ?? 0);
    return true;
  }
  appStore.getState().toast('No closed tab to reopen', 'info', 2000);
  return false;
}
