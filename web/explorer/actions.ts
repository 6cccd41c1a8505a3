// The file actions that lists of files share (the Explorer tree, the Search panel's result
// rows): the file clipboard, pasting, moving to the Trash, copying paths as text, open tabs
// following moves, and tab commands on one file. Every outcome the user sees is a toast.

import { bus } from '../core/bus';
import { dirName, isInside, samePath } from '../core/paths';
import { writeText } from '../core/shell';
import { appStore } from '../core/store';
import { runCommand } from '../app/commands';
import { checkExternalChanges, confirmDelete, openPath } from '../documents';
import { fs } from '../files';
import { itemCount, lastSegment, movedPath } from './tree';

export const COPIED_MS = 1200;
export const CLIPBOARD_MS = 2500;
export const NOTHING_TO_PASTE_MS = 2000;
export const PASTED_MS = 2000;
export const NOT_PASTED_MS = 6000;
export const LARGE_FILE_MS = 4000;

export const NOTHING_TO_PASTE = 'Nothing to paste. Copy or cut files first.';

function toast(message: string, kind: 'info' | 'success' | 'warning' | 'error', ms?: number): void {
  appStore.getState().toast(message, kind, ms);
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The texts on the clipboard as one text, a line each. */
export async function copyPathTexts(texts: readonly string[], label: string): Promise<void> {
  try {
    await writeText(texts.join('\r\n'));
    toast(`${label} copied`, 'success', COPIED_MS);
  } catch (error) {
    toast(errorText(error), 'error');
  }
}

/** The paths on the clipboard as files, copied or cut; false when that failed. */
export async function putFilesOnClipboard(paths: readonly string[], cut: boolean): Promise<boolean> {
  if (paths.length === 0) return false;
  try {
    await fs.toClipboard([...paths], cut);
  } catch (error) {
    toast(errorText(error), 'error');
    return false;
  }
  const what = paths.length === 1 ? lastSegment(paths[0]) : itemCount(paths.length);
  toast(`${cut ? 'Cut' : 'Copied'} ${what}. Paste with Ctrl+V here or in the file manager.`, 'success', CLIPBOARD_MS);
  return true;
}

/** Open documents follow a move of `from` (a file or a folder) to `to`. */
export function retargetOpenDocs(from: string, to: string): void {
  const store = appStore.getState();
  for (const doc of store.docs) {
    if (!doc.path) continue;
    const moved = movedPath(doc.path, from, to);
    if (moved === null) continue;
    store.updateDoc(doc.id, samePath(doc.path, from) ? { path: to, name: lastSegment(to) } : { path: moved });
  }
}

/** Pastes the clipboard's files into `dest`; answers where the pasted entries now are. */
export async function pasteFromClipboard(dest: string): Promise<string[]> {
  let clip;
  let results;
  try {
    clip = await fs.fromClipboard();
    if (clip.paths.length === 0) {
      toast(NOTHING_TO_PASTE, 'info', NOTHING_TO_PASTE_MS);
      return [];
    }
    results = await fs.paste(clip.paths, dest, clip.cut);
  } catch (error) {
    toast(errorText(error), 'error');
    return [];
  }
  const pasted = results.filter((r) => r.to !== null);
  if (clip.cut) for (const r of pasted) retargetOpenDocs(r.from, r.to!);
  appStore.getState().set({ fileListCache: null });
  bus.emit('explorer.reload', clip.cut ? [dest, ...clip.paths.map(dirName)] : [dest]);
  const failed = results.filter((r) => r.error !== null);
  if (failed.length > 0) {
    const who = failed.length === 1 ? lastSegment(failed[0].from) : itemCount(failed.length);
    toast(`${who} not pasted: ${failed[0].error}`, 'error', NOT_PASTED_MS);
  } else if (pasted.length > 0) {
    toast(`${clip.cut ? 'Moved' : 'Pasted'} ${itemCount(pasted.length)} into ${lastSegment(dest)}`, 'success', PASTED_MS);
  }
  return pasted.map((r) => r.to!);
}

/** The question's subject and detail for moving the paths to the Trash. */
export function trashQuestion(paths: readonly string[], isDir: (path: string) => boolean): { subject: string; detail: string } {
  if (paths.length > 1)
    return { subject: itemCount(paths.length), detail: 'They are moved to the Trash, folders with everything inside them.' };
  const name = lastSegment(paths[0]);
  if (isDir(paths[0])) return { subject: `folder "${name}"`, detail: 'The folder and everything inside it are moved to the Trash.' };
  return { subject: `"${name}"`, detail: 'The file is moved to the Trash.' };
}

/** Asks once, then moves each path to the Trash; answers the paths moved. */
export async function trashWithConfirm(paths: readonly string[], isDir: (path: string) => boolean): Promise<string[]> {
  if (paths.length === 0) return [];
  const { subject, detail } = trashQuestion(paths, isDir);
  if (!(await confirmDelete(subject, detail))) return [];
  const moved: string[] = [];
  for (const path of paths) {
    try {
      await fs.trash(path);
      moved.push(path);
    } catch (error) {
      toast(`${lastSegment(path)}: ${errorText(error)}`, 'error');
    }
  }
  appStore.getState().set({ fileListCache: null });
  bus.emit('explorer.reload', moved.map(dirName));
  if (moved.length > 0) void checkExternalChanges();
  return moved;
}

/** Runs a tab command on the file's tab, opening the file in the background when it has none. */
export async function runOnFileTab(command: string, path: string): Promise<void> {
  const find = () => appStore.getState().docs.find((d) => samePath(d.path, path));
  const doc = find() ?? (await openPath(path, { activate: false })) ?? undefined;
  if (!doc) return;
  if (doc.kind !== 'text' && command !== 'file.close' && command !== 'file.closeOthers') {
    toast(`${doc.name} is open as a large file, which can't be compared or shown to the side.`, 'info', LARGE_FILE_MS);
    return;
  }
  await runCommand(command, { docId: doc.id });
}

/** The path lies at or under one of the folders. */
export function isAtOrUnderAny(path: string, folders: readonly string[]): boolean {
  return folders.some((f) => samePath(path, f) || isInside(path, f));
}
