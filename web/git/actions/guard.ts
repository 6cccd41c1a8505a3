// The guard around the panel's git actions that rewrite files: before one starts, the open
// tabs of the repository with unsaved text are saved, kept, or the action is cancelled; while
// it runs, the external-change check knows the answers for those files; after it, tabs of
// files the action removed are closed and the open tabs are checked against the disk at once.

import { ask } from '../../core/dialogs';
import { pathKey } from '../../core/paths';
import { appStore } from '../../core/store';
import {
  answerAhead,
  checkExternalChanges,
  closeDocument,
  documentServices,
  keptChangedText,
  missingOnly,
  reloadedText,
  saveDocument,
  tabKindHooks,
} from '../../documents';
import { fs } from '../../files';
import {
  announcesReload,
  gitGuardKind,
  missingText,
  notSavedText,
  unsavedFiles,
  unsavedFilesOfRepo,
  unsavedGuardDialog,
  type GitAction,
  type GuardAnswer,
  type GuardTab,
  type UnsavedFile,
} from '../guards';
import { run, toast } from '../store';

/** What a guard decided for one action. */
export interface GuardRecord {
  root: string;
  op: GitAction;
  /** Paths whose unsaved tab text stays when the file changes on disk. */
  kept: string[];
  /** Paths whose tab text takes the file's new content without asking. */
  lose: string[];
  /** Paths whose tabs close after the action when the file is gone. */
  closeGone: string[];
  saved: number;
}

/** The open tabs as the guard sees them (none when no tab is dirty), compare sides included. */
export function openDocsForGuard(): GuardTab[] {
  const docs = appStore.getState().docs;
  const sessions = new Map((documentServices().compareSessions?.() ?? []).map((s) => [s.tabId, s]));
  const anyDirty = docs.some((d) => d.dirty) || [...sessions.values()].some((s) => s.sides.some((side) => side.dirty));
  if (!anyDirty) return [];
  return docs.map((doc) => {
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

function knownRoots(): string[] {
  return Object.values(appStore.getState().git.repos).map((r) => r.root);
}

export function unsavedInRepo(root: string): UnsavedFile[] {
  return unsavedFilesOfRepo(openDocsForGuard(), root, knownRoots());
}

export function unsavedAtPaths(paths: readonly string[], root: string | null = null): UnsavedFile[] {
  const keys = new Set(paths.map(pathKey));
  return unsavedFiles(openDocsForGuard(), (p) => keys.has(pathKey(p)), root);
}

export function guardRecord(root: string, op: GitAction, lose: readonly UnsavedFile[] = []): GuardRecord {
  return { root, op, kept: [], lose: lose.map((f) => f.path), closeGone: [], saved: 0 };
}

async function saveFile(file: UnsavedFile): Promise<boolean> {
  for (const ref of file.docs) {
    const ok = 'side' in ref ? await (tabKindHooks('diff').save?.(ref.id) ?? Promise.resolve(false)) : await saveDocument(ref.id);
    if (!ok) return false;
  }
  return true;
}

/** Asks about the repository's unsaved tabs when the action rewrites files; null when cancelled or a save failed. */
export async function guard(root: string, op: GitAction): Promise<GuardRecord | null> {
  const record = guardRecord(root, op);
  if (gitGuardKind(op.kind) !== 'dialog') return record;
  const unsaved = unsavedInRepo(root);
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

/** Closes the tabs of removed files, then checks the open tabs against the disk quietly and reports. */
export async function afterGitAction(record: GuardRecord): Promise<void> {
  for (const path of record.closeGone) {
    const exists = await fs.exists(path).catch(() => true);
    if (exists) continue;
    const k = pathKey(path);
    for (const doc of appStore.getState().docs) {
      if ((doc.kind === 'text' || doc.kind === 'big') && doc.path && pathKey(doc.path) === k) await closeDocument(doc.id, true);
    }
  }
  const { reloaded, missing, kept } = await checkExternalChanges({ quiet: true });
  if (reloaded.length && announcesReload(record.op.kind)) toast(reloadedText(reloaded), 'info', 4000);
  if (missing.length) toast(missingText(record.op, missing), 'warning', 8000);
  if (kept.length) toast(keptChangedText(kept), 'warning', 8000);
}

/** Runs a file-rewriting action under its guard record, then checks the open tabs. */
export async function rewrite<T>(record: GuardRecord, label: string, work: () => Promise<T>): Promise<T | undefined> {
  const undoKeep = answerAhead(record.kept, 'keep');
  const undoLose = answerAhead(record.lose, 'lose');
  try {
    return await run(label, work);
  } finally {
    void afterGitAction(record)
      .catch((e) => console.error('checking tabs after a git action failed', e))
      .finally(() => {
        undoKeep();
        undoLose();
      });
  }
}
