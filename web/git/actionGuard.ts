// The guard around git actions that rewrite files: before one starts, the open tabs of the
// repository with unsaved text are saved, kept or the action is cancelled; while it runs,
// the external-change check knows the answers for those files; after it, the open tabs are
// checked against the disk at once, quietly, and the outcome reported in one notice each.

import { ask } from '../core/dialogs';
import { appStore } from '../core/store';
import { showPanel } from '../app/panels';
import {
  answerAhead,
  checkExternalChanges,
  documentServices,
  keptChangedText,
  missingOnly,
  reloadedText,
  saveDocument,
  tabKindHooks,
} from '../documents';
import { git } from './api';
import {
  announcesReload,
  gitGuardKind,
  missingText,
  notSavedText,
  unsavedFilesOfRepo,
  unsavedGuardDialog,
  type GitAction,
  type GuardAnswer,
  type GuardTab,
  type UnsavedFile,
} from './guards';
import { cleanStateDialog, trackedChangeCount, type StartKind } from './mergeTexts';
import type { RepoStatus } from './status';
import { refreshGit, run, toast } from './store';

/** What a guard decided: the paths whose unsaved text stays, those whose text the action may replace. */
export interface GuardRecord {
  root: string;
  op: GitAction;
  kept: string[];
  lose: string[];
  saved: number;
}

/** The open tabs as the guard sees them, compare sides included. */
function guardTabs(): GuardTab[] {
  const sessions = new Map((documentServices().compareSessions?.() ?? []).map((s) => [s.tabId, s]));
  return appStore.getState().docs.map((doc) => {
    const tab: GuardTab = { id: doc.id, kind: doc.kind, path: doc.path, dirty: doc.dirty, missingOnly: missingOnly(doc.id) };
    const session = sessions.get(doc.id);
    if (session) {
      const [left, right] = session.sides;
      tab.sides = {};
      if (left) tab.sides.left = { which: 'left', path: left.path, dirty: left.dirty, editable: left.isFile };
      if (right) tab.sides.right = { which: 'right', path: right.path, dirty: right.dirty, editable: right.isFile };
    }
    return tab;
  });
}

/** The open files of the repository with unsaved text. */
export function unsavedTabs(root: string): UnsavedFile[] {
  const roots = Object.values(appStore.getState().git.repos).map((r) => r.root);
  return unsavedFilesOfRepo(guardTabs(), root, roots);
}

/** The guard record of an action that asks nothing. */
export function directGuard(root: string, op: GitAction, unsaved: readonly UnsavedFile[] = []): GuardRecord {
  return { root, op, kept: [], lose: unsaved.map((f) => f.path), saved: 0 };
}

async function saveFile(file: UnsavedFile): Promise<boolean> {
  for (const ref of file.docs) {
    const ok = 'side' in ref ? await (tabKindHooks('diff').save?.(ref.id) ?? Promise.resolve(false)) : await saveDocument(ref.id);
    if (!ok) return false;
  }
  return true;
}

/** Asks about the repository's unsaved tabs when the action's kind rewrites files; null when cancelled or a save failed. */
export async function guard(root: string, op: GitAction): Promise<GuardRecord | null> {
  const record = directGuard(root, op);
  if (gitGuardKind(op.kind) !== 'dialog') return record;
  const unsaved = unsavedTabs(root);
  if (unsaved.length === 0) return record;
  const dialog = unsavedGuardDialog(op, unsaved);
  const answer = await ask<GuardAnswer, GuardAnswer>(dialog.title, dialog.text, dialog.choices, 'cancel');
  if (answer === 'cancel') return null;
  if (answer === 'continue') return { ...record, kept: unsaved.map((f) => f.path) };
  const failed: string[] = [];
  for (const file of unsaved) if (!(await saveFile(file))) failed.push(file.name);
  if (failed.length > 0) {
    toast(notSavedText(op, failed), 'warning', 8000);
    return null;
  }
  return { ...record, saved: unsaved.length };
}

/** Merging with uncommitted changes is allowed for this kind of start. */
export function mergeWithChanges(kind: StartKind): boolean {
  return kind === 'merge' && appStore.getState().settings.gitMergeWithChanges === true;
}

/** Asks the clean-state dialog; "Show Source Control" shows the panel. */
export async function askCleanState(kind: StartKind, n: number): Promise<void> {
  const d = cleanStateDialog(kind, n);
  if (await ask<boolean, boolean>(d.title, d.text, d.choices, false)) showPanel('git');
}

/** `guard`, then, when it saved tabs into a start that needs a clean tree, a fresh look for changes. */
export async function cleanGuard(root: string, op: GitAction, kind: StartKind): Promise<GuardRecord | null> {
  const record = await guard(root, op);
  if (!record || record.saved === 0 || mergeWithChanges(kind)) return record;
  const status = await git.status<RepoStatus>(root).catch(() => null);
  const n = status ? trackedChangeCount(status) : 0;
  if (n === 0) return record;
  refreshGit(0);
  await askCleanState(kind, n);
  return null;
}

/**
 * Runs a file-rewriting action under its guard record: the kept files keep their tab text and
 * the others take the disk's, then the open tabs are checked at once and the result reported.
 */
export async function rewrite<T>(record: GuardRecord, label: string, action: () => Promise<T>): Promise<T | undefined> {
  const undoKeep = answerAhead(record.kept, 'keep');
  const undoLose = answerAhead(record.lose, 'lose');
  try {
    const answer = await run(label, action);
    const { reloaded, missing, kept } = await checkExternalChanges({ quiet: true });
    if (reloaded.length && announcesReload(record.op.kind)) toast(reloadedText(reloaded), 'info', 4000);
    if (missing.length) toast(missingText(record.op, missing), 'warning', 8000);
    if (kept.length) toast(keptChangedText(kept), 'warning', 8000);
    return answer;
  } finally {
    undoKeep();
    undoLose();
  }
}
