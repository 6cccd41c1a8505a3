// Saving, reverting and reloading documents, with the module's standard
// questions. A save writes the tab's text with the tab's line ending, encoding
// and byte-order mark; a character the encoding cannot hold stops the save
// before anything is written and offers UTF-8 instead.

import type { Text } from '@codemirror/state';
import { ask, askDialog } from '../core/dialogs';
import { baseName, samePath } from '../core/paths';
import { saveDialog } from '../core/shell';
import { appStore } from '../core/store';
import { big, timeBigOperation } from '../bigfile';
import { editor, languageForPath } from '../editor';
import { fs, type Eol, type TextFile } from '../files';
import { encodingForLabel, unknownEncodingText } from './encodings';
import { addRecent } from '../workspace';
import { tabKindHooks } from './hooks';
import { bigFields, decodeErrorsText, diskModifiedMs, largeFileThreshold, watchIndexing } from './open';
import type { DocumentRecord } from '../files';
import { forgetTab, setBaseline, tabById, tabRecords } from './tabs';
import { requestSessionSave } from '../files';

// -- The module's questions ---------------------------------------------------


export type SaveAnswer = 'save' | 'discard' | 'cancel';

export const LOST_IF_NOT_SAVED = "Your changes will be lost if you don't save them.";

export function saveQuestion(title: string, message = LOST_IF_NOT_SAVED, saveLabel = 'Save'): Promise<SaveAnswer> {
  return ask<SaveAnswer, SaveAnswer>(
    title,
    message,
    [
      { label: saveLabel, value: 'save', kind: 'primary', default: true },
      { label: "Don't Save", value: 'discard', kind: 'danger' },
      { label: 'Cancel', value: 'cancel', cancel: true },
    ],
    'cancel',
  );
}

export function confirmDelete(name: string, message = 'The file is moved to the Trash.'): Promise<boolean> {
  return ask<boolean, boolean>(
    `Delete ${name}?`,
    message,
    [
      { label: 'Delete', value: true, kind: 'danger' },
      { label: 'Cancel', value: false, default: true, cancel: true },
    ],
    false,
  );
}

/** The one question before closing several dirty tabs. */
export function closeManyQuestion(names: readonly string[]): { title: string; message: string; saveLabel: string } {
  if (names.length === 1) return { title: `Save changes to ${names[0]}?`, message: LOST_IF_NOT_SAVED, saveLabel: 'Save' };
  let list = names.slice(0, 8).join(', ');
  if (names.length > 8) list += ` and ${names.length - 8} more`;
  return { title: `Save changes to ${names.length} files?`, message: `${list}. ${LOST_IF_NOT_SAVED}`, saveLabel: 'Save All' };
}

// -- Saving -----------------------------------------------------------------

const EOL_TEXT: Record<Eol, string> = { CRLF: '\r\n', CR: '\r', LF: '\n' };

/** Every line break of the text (CRLF, lone CR, lone LF) as the tab's one line ending. */
export function normalizeEol(text: string, eol: Eol): string {
  return text.replace(/\r\n|\r|\n/g, EOL_TEXT[eol] ?? '\n');
}

export interface Unmappable {
  count: number;
  first: string;
  line: number;
  encoding: string;
}

/** The fields of the back end's "UNMAPPABLE" error text, or null for any other text. */
export function parseUnmappable(text: string): Unmappable | null {
  const at = text.indexOf('UNMAPPABLE\t');
  if (at < 0) return null;
  const fields = text.slice(at).split('\t');
  return { count: Number(fields[1]), first: fields[2] ?? '', line: Number(fields[3]), encoding: fields[4] ?? '' };
}

/** The sentence about the characters an encoding cannot hold. */
export function unmappableClause(u: Unmappable): string {
  if (u.count === 1) {
    return `"${u.first}" (line ${u.line}), which ${u.encoding} has no code for. Saving in ${u.encoding} would replace it`;
  }
  return `${u.count.toLocaleString()} characters that ${u.encoding} has no code for, the first is "${u.first}" on line ${u.line}. Saving in ${u.encoding} would replace them`;
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function changedOnDisk(tab: DocumentRecord, stat: { modifiedMs: number; size: number }): boolean {
  // A different time in either direction counts: a file put back from a backup is older.
  return stat.modifiedMs !== tab.modifiedMs || (tab.size !== undefined && stat.size !== tab.size);
}

export async function saveDocument(id: string | null = appStore.getState().activeId, saveAs = false): Promise<boolean> {
  const tab = tabById(id);
  if (!tab || !id) return false;
  const toast = appStore.getState().toast;
  if (tab.loading) {
    toast(`${tab.name} is still loading; try again in a moment.`, 'info', 3000);
    return false;
  }
  if (tab.kind !== 'text' && tab.kind !== 'big') {
    const save = tabKindHooks(tab.kind).save;
    return save ? save(id) : false;
  }
  let target = tab.path;
  if (!target || saveAs) {
    target = await saveDialog({ title: saveAs ? 'Save As' : 'Save', defaultPath: tab.path ?? tab.name });
    if (!target) return false;
  }
  const same = samePath(target, tab.path);
  if (tab.readonly && same) {
    toast(`${tab.name} is read-only. Use Save As to write a copy.`, 'info', 4000);
    return false;
  }
  const holder = appStore.getState().docs.find((d) => d.id !== id && d.kind === 'big' && samePath(d.path, target));
  if (holder) {
    toast(`${holder.name} is open in another tab in large-file mode. Close that tab before saving over it.`, 'warning', 6000);
    return false;
  }
  if (tab.kind === 'text' && tab.decodeErrors && same) {
    const go = await askDialog(
      `${tab.name} has bytes that could not be decoded`,
      'They are shown as \uFFFD, and saving writes that character in their place: the original bytes are lost. Use File \u203A Reopen with Encoding to read the file in the right encoding, or Save As to write a copy.',
      'Save anyway',
    );
    if (!go) return false;
  }
  if (tab.modifiedMs !== 0 && same) {
    const stat = await fs.stat(target).catch(() => null);
    if (stat && changedOnDisk(tab, stat)) {
      const go = await askDialog(
        `${tab.name} changed on disk`,
        'The file was modified by another program since you opened it. Overwrite it with your version?',
        'Overwrite',
      );
      if (!go) return false;
    }
  }
  // The questions above let other work run: the tab is taken as it is now.
  const current = tabById(id);
  if (!current) return false;
  tabRecords.saving.add(id);
  try {
    if (current.kind === 'big') await saveBig(current, same ? null : target);
    else if (!(await saveText(current, target))) return false;
    tabRecords.missing.delete(id);
    addRecent('recentFiles', target);
    toast(`Saved ${baseName(target)}`, 'success', 1800);
    requestSessionSave();
    return true;
  } catch (error) {
    toast(`Save failed:\n${errorText(error)}`, 'error');
    return false;
  } finally {
    tabRecords.saving.delete(id);
  }
}

async function saveBig(tab: DocumentRecord, path: string | null): Promise<void> {
  const size = tab.bigInfo?.size ?? tab.size ?? 0;
  const info = await timeBigOperation(tab.id, size, () => 'Save', () => big.save(tab.bigId!, path));
  appStore.getState().updateDoc(tab.id, {
    ...bigFields(info),
    dirty: false,
    path: info.path,
    name: baseName(info.path),
    modifiedMs: await diskModifiedMs(info.path),
  });
}

async function saveText(tab: DocumentRecord, target: string): Promise<boolean> {
  const snapshot: Text | null = editor.docOf(tab.id);
  if (!snapshot) return false;
  if (encodingForLabel(tab.encoding) === null) {
    appStore.getState().toast(unknownEncodingText(tab.encoding), 'error');
    return false;
  }
  const text = normalizeEol(snapshot.toString(), tab.eol);
  let encoding = tab.encoding;
  let bom = tab.bom;
  let stat;
  try {
    stat = await fs.writeText(target, text, { encoding, bom });
  } catch (error) {
    const u = parseUnmappable(errorText(error));
    if (!u) throw error;
    const go = await askDialog(
      `${u.encoding} can't represent some characters`,
      `${tab.name} contains ${unmappableClause(u)}. Save as UTF-8 instead?`,
      'Save as UTF-8',
      'primary',
    );
    if (!go) return false;
    encoding = 'UTF-8';
    bom = false;
    stat = await fs.writeText(target, text, { encoding, bom });
  }
  const now = editor.docOf(tab.id);
  const stillDirty = now !== null && now !== snapshot && !now.eq(snapshot);
  const oldPath = tabById(tab.id)?.path ?? tab.path;
  appStore.getState().updateDoc(tab.id, {
    dirty: stillDirty,
    path: stat.path,
    name: stat.name,
    modifiedMs: stat.modifiedMs,
    size: stat.size,
    readonly: false,
    decodeErrors: undefined,
    encoding,
    bom,
  });
  setBaseline(tab.id, snapshot);
  if (stat.path !== oldPath) {
    const language = await editor.setLanguage(tab.id, languageForPath(stat.path, '').name);
    appStore.getState().updateDoc(tab.id, { language });
  }
  return true;
}

/** Saves every tab that is dirty now, in tab order; a failure does not stop the others. */
export async function saveAll(): Promise<void> {
  const dirty = appStore.getState().docs.filter((d) => d.dirty).map((d) => d.id);
  for (const id of dirty) await saveDocument(id);
}

// -- Reading the disk back ------------------------------------------------------

/** The text tab takes the file's text and state; it is clean afterwards. */
export function applyDiskText(id: string, file: TextFile, readonly?: boolean): void {
  const tab = tabById(id);
  if (!tab) return;
  editor.replaceAll(id, file.content);
  const becameBinary = file.looksBinary && !tab.readonly;
  appStore.getState().updateDoc(id, {
    dirty: false,
    modifiedMs: file.modifiedMs,
    encoding: file.encoding,
    bom: file.hasBom,
    eol: file.eol,
    size: file.size,
    decodeErrors: file.hadDecodeErrors ? true : undefined,
    readonly: (readonly ?? tab.readonly) || file.looksBinary,
  });
  setBaseline(id);
  const toast = appStore.getState().toast;
  if (becameBinary) toast(`${tab.name} looks like a binary file now; editing may corrupt it. It is read-only.`, 'warning', 8000);
  else if (file.hadDecodeErrors && !tab.decodeErrors) toast(decodeErrorsText(tab.name, file.encoding), 'warning', 10_000);
}

/**
 * A text tab whose file has grown to the large-file threshold becomes a large
 * document in place: reading it whole into the editor could exhaust memory.
 */
async function reopenAsBig(id: string, path: string): Promise<boolean> {
  const info = await big.open(path);
  const tab = tabById(id);
  if (!tab) {
    await big.close(info.id).catch(() => undefined);
    return false;
  }
  editor.dispose(id);
  forgetTab(id);
  appStore.getState().updateDoc(id, {
    kind: 'big',
    language: 'Large File',
    dirty: false,
    bom: false,
    readonly: false,
    loading: undefined,
    decodeErrors: undefined,
    preview: undefined,
    modifiedMs: await diskModifiedMs(path),
    ...bigFields(info),
  });
  watchIndexing(id, info.id);
  appStore.getState().toast(`${tab.name} is now too large for the text editor and reopened in large-file mode.`, 'info', 6000);
  requestSessionSave();
  return true;
}

export interface RevertOptions {
  confirm?: boolean;
  /** Reopen with this encoding (a label). */
  encoding?: string;
  silent?: boolean;
}

export async function revertDocument(
  id: string | null = appStore.getState().activeId,
  options: RevertOptions = {},
): Promise<boolean> {
  const tab = tabById(id);
  if (!tab || !id || tab.kind !== 'text' || !tab.path) return false;
  const toast = appStore.getState().toast;
  let encoding: string | undefined;
  if (options.encoding !== undefined) {
    const known = encodingForLabel(options.encoding);
    if (known === null) {
      toast(unknownEncodingText(options.encoding), 'error');
      return false;
    }
    encoding = options.encoding;
  }
  if (tab.dirty && options.confirm !== false) {
    const go = await askDialog(`Revert ${tab.name}?`, 'Your unsaved changes will be replaced with the file on disk.', 'Revert');
    if (!go) return false;
  }
  try {
    const stat = await fs.stat(tab.path);
    if (stat.size >= largeFileThreshold()) return await reopenAsBig(id, tab.path);
    const file = await fs.readText(tab.path, encoding ?? null);
    if (!tabById(id)) return false;
    applyDiskText(id, file, stat.readonly);
    if (encoding !== undefined) {
      if (file.hadDecodeErrors) toast(`${tab.name} has bytes that are not valid ${file.encoding} (shown as \uFFFD).`, 'warning', 4000);
      else toast(`Reopened ${tab.name} as ${file.encoding}`, 'info', 4000);
    } else if (!options.silent) {
      toast(`Reverted ${tab.name} to the version on disk`, 'info', 2500);
    }
    return true;
  } catch (error) {
    toast(`Could not revert ${tab.name}:\n${errorText(error)}`, 'error');
    return false;
  }
}

/**
 * Reads a text tab's file again: "same" when the disk holds the tab's own text
 * (only the tab's time and size change), true when the text was replaced.
 */
export async function reloadFromDisk(id: string, path: string): Promise<boolean | 'same'> {
  try {
    const stat = await fs.stat(path);
    if (stat.size >= largeFileThreshold()) return await reopenAsBig(id, path);
    const file = await fs.readText(path);
    const tab = tabById(id);
    if (!tab) return false;
    if (
      file.encoding === tab.encoding &&
      file.eol === tab.eol &&
      file.hasBom === tab.bom &&
      file.content === editor.textOf(id)
    ) {
      appStore.getState().updateDoc(id, { dirty: false, modifiedMs: file.modifiedMs, size: file.size });
      return 'same';
    }
    applyDiskText(id, file, stat.readonly);
    return true;
  } catch (error) {
    appStore.getState().toast(`Could not reload ${baseName(path)}:\n${errorText(error)}`, 'error');
    return false;
  }
}

/** Opens a large tab's file again as a new large document. */
export async function reloadBig(id: string): Promise<boolean> {
  const tab = tabById(id);
  if (!tab || tab.kind !== 'big' || !tab.path) return false;
  try {
    const info = await big.open(tab.path);
    if (tab.bigId !== undefined) await big.close(tab.bigId).catch(() => undefined);
    appStore.getState().updateDoc(id, { ...bigFields(info), dirty: false, modifiedMs: await diskModifiedMs(tab.path) });
    watchIndexing(id, info.id);
    return true;
  } catch (error) {
    appStore.getState().toast(`Could not reload ${tab.name}:\n${errorText(error)}`, 'error');
    return false;
  }
}
