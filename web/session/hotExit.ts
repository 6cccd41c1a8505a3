// The guard on closing the main window: unsaved texts stay in the session (hot
// exit), and the user is asked only about what the session cannot keep.

import { appWindow } from '../core/shell';
import { appStore } from '../core/store';
import { big } from '../bigfile';
import { documentServices, saveDocument, saveQuestion, tabKindHooks } from '../documents';
import { editor } from '../editor';
import type { DocumentRecord } from '../files';
import { flushSession } from './session';
import { SESSION_TEXT_MAX } from './sessionFile';

/** Closing the program must ask about the tab: the session cannot keep what it holds. */
export function needsSavePromptOnExit(tab: DocumentRecord, length: number, keepText: boolean): boolean {
  if (!tab.dirty) return false;
  return tab.kind !== 'text' || !keepText || length > SESSION_TEXT_MAX;
}

async function stopAndDestroy(): Promise<void> {
  const services = documentServices();
  await Promise.resolve(services.stopAllTerminals?.()).catch(() => undefined);
  await Promise.resolve(services.stopAllLanguageServers?.()).catch(() => undefined);
  await appWindow.destroy();
}

/** The window's close request: hot exit for what the session keeps, one question for the rest. */
export async function closeGuard(): Promise<boolean> {
  for (const tab of appStore.getState().docs) {
    const askClose = tabKindHooks(tab.kind).askClose;
    if (tab.dirty && askClose && !(await askClose(tab.id))) return false;
  }
  const keep = appStore.getState().settings.restoreSession;
  const lengthOf = (t: DocumentRecord) => (t.kind === 'text' ? (editor.docOf(t.id)?.length ?? 0) : 0);
  let pending = appStore.getState().docs.filter((t) => needsSavePromptOnExit(t, lengthOf(t), keep));
  if (pending.length === 0) {
    if (await flushSession()) {
      await stopAndDestroy();
      return true;
    }
    pending = appStore.getState().docs.filter((t) => t.dirty);
    if (pending.length === 0) {
      await stopAndDestroy();
      return true;
    }
  }
  const title =
    pending.length === 1 ? `Save changes to ${pending[0].name} before closing?` : `Save changes to ${pending.length} files before closing?`;
  const answer = await saveQuestion(title);
  if (answer === 'cancel') return false;
  // What the user chose not to save must not come back from the session either.
  const discarded = new Set<string>();
  if (answer === 'save') {
    for (const tab of pending) if (!(await saveDocument(tab.id))) return false;
  } else {
    for (const tab of pending) discarded.add(tab.id);
  }
  await flushSession({ discarded });
  for (const tab of appStore.getState().docs) {
    if (tab.kind === 'big' && tab.bigId !== undefined) await big.close(tab.bigId).catch(() => undefined);
  }
  await stopAndDestroy();
  return true;
}

let guardInstalled: Promise<() => void> | null = null;

/** Takes over the main window's close request. */
export function installCloseGuard(): Promise<() => void> {
  guardInstalled ??= appWindow.onCloseRequested(async (event) => {
    event.preventDefault();
    await closeGuard();
  });
  return guardInstalled;
}
