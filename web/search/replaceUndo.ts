// The undo of the last Replace in Files on disk: its record in the store (`replaceUndo`)
// and, through the back end, in "record.json" beside the backups, so that the undo is
// still offered after a restart; the reload of open documents whose files were
// rewritten; and the command that puts the files back.

import { ask } from '../core/dialogs';
import { pathKey } from '../core/paths';
import { appStore } from '../core/store';
import { fs } from '../files';
import { editor } from '../editor';
import { search, type ReplaceResult, type ReplaceUndoRecord, type UndoEntry } from './api';
import { forgetReplaceOf } from './local';

/** The failures the undo's message names; the count covers the rest. */
export const FAILURES_LISTED = 5;

function isText(v: unknown): v is string {
  return typeof v === 'string';
}

/** The files of a replace answer that can be put back: rewritten, without error, with a backup and a digest. */
export function undoEntriesOf(results: readonly ReplaceResult[]): UndoEntry[] {
  return results
    .filter((r) => r.replaced > 0 && !r.error && !!r.backup && !!r.digest)
    .map((r) => ({ path: r.path, backup: r.backup as string, digest: r.digest as string }));
}

/** The record of a "record.json" text, or null when the text is missing or not a usable record. */
export function parseUndoRecord(text: string | null | undefined): ReplaceUndoRecord | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const { summary, entries } = value as { summary?: unknown; entries?: unknown };
  if (!isText(summary) || !Array.isArray(entries) || entries.length === 0) return null;
  const out: UndoEntry[] = [];
  for (const e of entries) {
    if (typeof e !== 'object' || e === null) return null;
    const { path, backup, digest } = e as Record<string, unknown>;
    if (!isText(path) || !isText(backup) || !isText(digest) || !path || !backup || !digest) return null;
    out.push({ path, backup, digest });
  }
  return { summary, entries: out };
}

/** Keeps the record in the store and hands it to the back end without waiting; null drops it with its backups. */
export function rememberReplaceUndo(record: ReplaceUndoRecord | null): void {
  appStore.getState().set({ replaceUndo: record });
  // `entries` first, then `summary`: the order the record file is written in.
  const text = record ? JSON.stringify({ entries: record.entries, summary: record.summary }) : null;
  search.setUndoRecord(text).catch(() => undefined);
}

/** At start: the record of the last run, unless a new Replace in Files set one meanwhile. */
export async function restoreReplaceUndo(): Promise<void> {
  const text = await search.undoRecord().catch(() => null);
  const record = parseUndoRecord(text);
  if (record && appStore.getState().replaceUndo === null) appStore.getState().set({ replaceUndo: record });
}

/** Reads the files of the open, unchanged text documents among `paths` again, one after another. */
export async function reloadOpenDocs(paths: readonly string[]): Promise<void> {
  const keys = new Set(paths.map(pathKey));
  for (const doc of [...appStore.getState().docs]) {
    if (doc.kind !== 'text' || doc.path === null || doc.dirty || !keys.has(pathKey(doc.path))) continue;
    try {
      const file = await fs.readText(doc.path);
      editor.replaceAll(doc.id, file.content);
      appStore.getState().updateDoc(doc.id, { dirty: false, modifiedMs: file.modifiedMs, size: file.size });
    } catch {
      // This document keeps its text; the others are still reloaded.
    }
  }
}

function plural(n: number, word: string): string {
  return `${n.toLocaleString()} ${word}${n === 1 ? '' : 's'}`;
}

function lastComponent(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

/** "Undo Replace in Files": asks, restores what is unchanged since the replace, reloads those documents and drops the record. */
export async function undoReplaceInFiles(): Promise<void> {
  const st = appStore.getState();
  const record = st.replaceUndo;
  if (!record) {
    st.toast('Nothing to undo: no Replace in Files to restore.', 'info');
    return;
  }
  const go = await ask(
    'Undo Replace in Files?',
    `Restores ${plural(record.entries.length, 'file')} to their contents before "${record.summary}". Files edited since then are left alone.`,
    [
      { label: 'Restore', kind: 'primary', default: true, value: true },
      { label: 'Cancel', cancel: true, value: false },
    ],
    false,
  );
  if (!go) return;
  let answers: ReplaceResult[];
  try {
    answers = await search.undoReplaceInFiles(record.entries);
  } catch (error) {
    appStore.getState().toast(error instanceof Error ? error.message : String(error), 'error');
    return;
  }
  try {
    const restored = answers.filter((a) => a.replaced > 0);
    const failed = answers.filter((a) => a.error);
    await reloadOpenDocs(restored.map((a) => a.path));
    rememberReplaceUndo(null);
    forgetReplaceOf(restored.map((a) => a.path));
    let message = `Restored ${plural(restored.length, 'file')}`;
    if (failed.length > 0) {
      message += `; ${failed.length.toLocaleString()} not restored\n`;
      message += failed
        .slice(0, FAILURES_LISTED)
        .map((a) => `${lastComponent(a.path)}: ${a.error}`)
        .join('\n');
      appStore.getState().toast(message, 'warning', 8000);
    } else {
      appStore.getState().toast(message, 'success');
    }
  } catch (error) {
    appStore.getState().toast(error instanceof Error ? error.message : String(error), 'error');
  }
}
