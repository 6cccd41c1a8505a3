// Opening documents: a path as a text tab or, from the large-file threshold on,
// as a large-document tab; many paths within the tab limit; the open dialogs;
// new untitled documents; moving between tabs.

import { bus } from '../core/bus';
import { baseName, pathKey, samePath } from '../core/paths';
import { openDialog } from '../core/shell';
import { appStore } from '../core/store';
import { big, type BigInfo } from '../bigfile';
import { editor } from '../editor';
import '../settings';
import { fs } from '../files';
import { closeDocument } from './close';
import { addRecent, openFolder } from '../workspace';
import { countText, nextUntitledNumber, formatBytes } from '../files';
import { documentServices } from './hooks';
import { newDocId, type DocumentRecord } from '../files';
import { enforceTabLimit } from './tabLimit';
import { markActivated, setBaseline, tabById } from './tabs';
import { requestSessionSave } from '../files';

/** Files of this size or more are read with a head first and the rest appended. */
export const HEAD_FROM_SIZE = 4_194_304;
export const HEAD_BYTES = 262_144;
const WATCH_ROUNDS = 100_000;
const WATCH_DELAY_MS = 400;

/** The size from which a file opens as a large document. */
export function largeFileThreshold(): number {
  return appStore.getState().settings.largeFileThresholdMb * 1_048_576;
}

export interface OpenOptions {
  preview?: boolean;
  line?: number;
  col?: number;
  activate?: boolean;
  noLimit?: boolean;
}

function goToLater(tab: DocumentRecord, line: number, col?: number): void {
  if (tab.kind === 'big') {
    bus.emitFor(tab.id, 'big.goto', { line });
    return;
  }
  requestAnimationFrame(() => {
    if (appStore.getState().activeId === tab.id) editor.goTo(line, col ?? 1);
  });
}

/** A clean preview tab of another path, which the next preview open replaces. */
function previewVictim(path: string): DocumentRecord | undefined {
  return appStore.getState().docs.find((d) => d.preview && !d.dirty && !samePath(d.path, path));
}

/** Openings in the order they were asked for; the last one shown is `shownTicket`. */
let openTickets = 0;
let shownTicket = 0;

/** Activates the tab of an opening: it is the one shown now, later openings excepted. */
function shown(ticket: number, id: string): void {
  shownTicket = Math.max(shownTicket, ticket);
  appStore.getState().setActive(id);
}

/** An opening of a path not yet open. */
interface OpenJob {
  activates: boolean;
  /** Its place in the order of openings (`shownTicket`). */
  ticket: number;
  /** A later opening of the path asked for a kept tab (the double-click after the click). */
  kept: boolean;
  run?: Promise<DocumentRecord | null>;
}

/** The openings of paths not yet open, by path key: a second opening of one waits for the first. */
const opening = new Map<string, OpenJob>();

export async function openPath(path: string, options: OpenOptions = {}): Promise<DocumentRecord | null> {
  const activate = options.activate ?? true;
  const store = appStore.getState();
  const open = store.docs.find((d) => samePath(d.path, path));
  if (open) {
    const victim = options.preview ? previewVictim(path) : undefined;
    shown(++openTickets, open.id);
    if (options.line !== undefined) goToLater(open, options.line, options.col);
    if (victim && victim.id !== open.id) await closeDocument(victim.id, true, false);
    return tabById(open.id) ?? null;
  }
  // The clicks of a double-click, or a click while the file is still being read, would
  // otherwise each read it into a tab of its own: the later ones use the tab the first makes.
  // They do not replay the first one's steps: what the user did meanwhile (another file
  // opened, as the preview tab or not) stays as it is.
  const key = pathKey(path);
  const running = opening.get(key);
  if (running) {
    if (!options.preview) running.kept = true;
    const made = await running.run;
    const tab = made ? tabById(made.id) : undefined;
    if (!tab) return null;
    if (activate && !running.activates) appStore.getState().setActive(tab.id);
    if (options.line !== undefined) goToLater(tab, options.line, options.col);
    return tab;
  }
  const job: OpenJob = { activates: activate, ticket: ++openTickets, kept: false };
  const run = openNew(path, options, job);
  job.run = run;
  opening.set(key, job);
  try {
    return await run;
  } finally {
    if (opening.get(key)?.run === run) opening.delete(key);
  }
}

async function openNew(path: string, options: OpenOptions, job: OpenJob): Promise<DocumentRecord | null> {
  try {
    const stat = await fs.stat(path);
    if (stat.isDir) {
      await openFolder(path);
      return null;
    }
    // The preview tab this one replaces closes once the new text is in hand, so that the
    // editor goes from one file straight to the next; first, when the tab limit needs its place.
    let victim = options.preview ? previewVictim(path) : undefined;
    if (victim && !options.noLimit && appStore.getState().docs.length + 1 > appStore.getState().settings.maxOpenTabs) {
      await closeDocument(victim.id, true, false);
      victim = undefined;
    }
    if (!options.noLimit) {
      const fit = await enforceTabLimit([baseName(path)], (id) => closeDocument(id));
      if (fit === 0) return null;
    }
    addRecent('recentFiles', stat.path);
    if (stat.size >= largeFileThreshold()) {
      if (victim) await closeDocument(victim.id, true, false);
      const tab = await openBig(path, stat.size);
      if (tab && options.preview) appStore.getState().updateDoc(tab.id, { preview: true });
      if (tab && options.line !== undefined) goToLater(tab, options.line);
      return tab ? (tabById(tab.id) ?? null) : null;
    }
    return await openText(path, stat.size, stat.readonly, options, job, victim?.id);
  } catch (error) {
    appStore.getState().toast(`Could not open file:\n${String(error)}`, 'error');
    return null;
  }
}

/** Moves a new tab to just after the preview tab it replaces, so that it takes that place. */
function besidePreview(id: string, previewId: string): void {
  const s = appStore.getState();
  const tab = s.docs.find((d) => d.id === id);
  const at = s.docs.findIndex((d) => d.id === previewId);
  if (!tab || at < 0) return;
  const docs = s.docs.filter((d) => d.id !== id);
  docs.splice(at + 1, 0, tab);
  s.set({ docs });
}

async function openText(
  path: string,
  size: number,
  readonly: boolean,
  options: OpenOptions,
  job: OpenJob,
  replaces?: string,
): Promise<DocumentRecord | null> {
  const file = await fs.readText(path, null, size >= HEAD_FROM_SIZE ? HEAD_BYTES : null);
  // The replaced preview tab goes once the new one is shown in its place.
  let retired = replaces === undefined;
  const retire = async () => {
    if (retired) return;
    retired = true;
    // Edited or kept meanwhile, it is no longer a preview to replace; a kept tab replaces none.
    const victim = tabById(replaces!);
    if (job.kept) return;
    if (victim?.preview && !victim.dirty) await closeDocument(victim.id, true, false);
  };
  const id = newDocId();
  // A long read must not take the window from a file opened after it started (another file
  // clicked open while this one was read): it then opens beside it, in the background.
  const mayActivate = () => job.activates && job.ticket >= shownTicket;
  const name = baseName(file.path);
  const record: DocumentRecord = {
    id,
    kind: 'text',
    path: file.path,
    name,
    dirty: false,
    encoding: file.encoding,
    bom: file.hasBom,
    eol: file.eol,
    language: 'Plain Text',
    readonly: readonly || file.looksBinary,
    modifiedMs: file.modifiedMs,
    size,
  };
  if (file.rest !== undefined) record.loading = true;
  if (options.preview && !job.kept) record.preview = true;
  if (file.hadDecodeErrors) record.decodeErrors = true;
  const store = appStore.getState();
  store.addDoc(record, false);
  if (replaces !== undefined) besidePreview(id, replaces);
  markActivated(id);
  const creating = editor.create(id, file.content, file.path);

  if (file.rest !== undefined) {
    if (mayActivate()) shown(job.ticket, id);
    await retire();
    try {
      const rest = await fs.readTextRest(file.rest);
      if (!tabById(id)) return null;
      editor.appendLoaded(id, rest);
    } catch (error) {
      await closeDocument(id, true, false);
      throw error;
    }
    appStore.getState().updateDoc(id, { loading: undefined });
  }
  const language = await creating;
  if (!tabById(id)) {
    await retire();
    return null;
  }
  appStore.getState().updateDoc(id, { language });
  setBaseline(id);

  if (mayActivate()) {
    shown(job.ticket, id);
    const s = appStore.getState();
    if (language === 'JSON' && documentServices().jsonPanelPinned?.() && s.pinnedHidden) s.set({ pinnedHidden: false });
    if (options.line !== undefined) goToLater(tabById(id)!, options.line, options.col);
  }
  await retire();
  const toast = appStore.getState().toast;
  if (file.looksBinary) {
    toast(`${name} looks like a binary file; editing may corrupt it. Opened read-only.`, 'warning', 8000);
  } else if (file.hadDecodeErrors) {
    toast(decodeErrorsText(name, file.encoding), 'warning', 10_000);
  }
  if (file.mixedEol && !file.looksBinary) {
    toast(`${name} has mixed line endings; saving will normalise them to ${file.eol}.`, 'info', 6000);
  }
  requestSessionSave();
  return tabById(id) ?? null;
}

export function decodeErrorsText(name: string, encoding: string): string {
  return `Some bytes in ${name} could not be decoded as ${encoding} (shown as \uFFFD). Saving would replace them; File \u203A Reopen with Encoding reads it in another encoding.`;
}

/** The file's last-write time, 0 when it cannot be read. */
export async function diskModifiedMs(path: string): Promise<number> {
  return fs.stat(path).then(
    (s) => s.modifiedMs,
    () => 0,
  );
}

/** The tab fields of a large document. */
export function bigFields(info: BigInfo): Partial<DocumentRecord> {
  return {
    bigId: info.id,
    bigInfo: info,
    encoding: info.encoding || 'UTF-8',
    eol: info.eol,
    size: info.size,
  };
}

export async function openBig(path: string, size: number): Promise<DocumentRecord | null> {
  try {
    const info = await big.open(path);
    const modifiedMs = await diskModifiedMs(path);
    const id = newDocId();
    const name = baseName(path);
    const record: DocumentRecord = {
      id,
      kind: 'big',
      path,
      name,
      dirty: false,
      bom: false,
      language: 'Large File',
      readonly: false,
      encoding: 'UTF-8',
      eol: info.eol,
      modifiedMs,
      ...bigFields(info),
    };
    appStore.getState().addDoc(record, true);
    const toast = appStore.getState().toast;
    toast(`${name} (${formatBytes(size)}) opened in large-file mode.`, 'info');
    if (info.eol === 'CR') toast(`${name} uses CR-only (classic Mac) line endings; they are kept when saving.`, 'info', 5000);
    watchIndexing(id, info.id);
    requestSessionSave();
    return tabById(id) ?? null;
  } catch (error) {
    appStore.getState().toast(`Could not open large file:\n${String(error)}`, 'error');
    return null;
  }
}

/** Refreshes a large tab's summary while its document is being indexed. */
export function watchIndexing(tabId: string, bigId: number): void {
  void (async () => {
    for (let round = 0; round < WATCH_ROUNDS; round++) {
      const tab = tabById(tabId);
      if (!tab || tab.bigId !== bigId) return;
      let info: BigInfo;
      try {
        info = await big.info(bigId);
      } catch {
        return;
      }
      if (tabById(tabId)?.bigId !== bigId) return;
      appStore.getState().updateDoc(tabId, { bigInfo: info });
      if (info.indexed) return;
      await new Promise((resolve) => setTimeout(resolve, WATCH_DELAY_MS));
    }
  })();
}


/** Opens the paths in order, as many as the tab limit lets in. */
export async function openFiles(paths: readonly string[]): Promise<void> {
  const docs = appStore.getState().docs;
  const seen: string[] = [];
  const fresh: string[] = [];
  const openIds: string[] = [];
  for (const path of paths) {
    if (seen.some((p) => samePath(p, path))) continue;
    seen.push(path);
    const open = docs.find((d) => samePath(d.path, path));
    if (open) openIds.push(open.id);
    else fresh.push(path);
  }
  for (const id of openIds) if (tabById(id)?.preview) appStore.getState().updateDoc(id, { preview: false });
  const fit = fresh.length === 0 ? 0 : await enforceTabLimit(fresh.map(baseName), (id) => closeDocument(id), openIds);
  const opened: DocumentRecord[] = [];
  for (const path of fresh.slice(0, fit)) {
    const tab = await openPath(path, { activate: false, noLimit: true });
    if (tab) opened.push(tab);
  }
  const first = opened[0]?.id ?? openIds[0];
  if (first && tabById(first)) appStore.getState().setActive(first);
  if (fresh.length > 0 && opened.length > 0) {
    let text = `Opened ${countText(opened.length, 'file')}`;
    if (opened.length < fresh.length) text += ` of ${fresh.length}`;
    appStore.getState().toast(text, 'success', 2000);
  }
}

export async function openFileDialog(): Promise<void> {
  const chosen = await openDialog({ multiple: true, title: 'Open File' });
  if (chosen === null) return;
  const paths = Array.isArray(chosen) ? chosen : [chosen];
  if (paths.length === 1) await openPath(paths[0]);
  else if (paths.length > 1) await openFiles(paths);
}

export async function openFolderDialog(): Promise<void> {
  const chosen = await openDialog({ multiple: true, directory: true, title: 'Open Folder' });
  if (chosen === null) return;
  for (const path of Array.isArray(chosen) ? chosen : [chosen]) await openFolder(path);
}

export async function newDocument(text = '', name?: string): Promise<DocumentRecord> {
  const store = appStore.getState();
  const id = newDocId();
  const record: DocumentRecord = {
    id,
    kind: 'text',
    path: null,
    name: name ?? `Untitled-${nextUntitledNumber(store.docs.map((d) => d.name))}`,
    dirty: text !== '',
    encoding: 'UTF-8',
    bom: false,
    eol: store.settings.defaultEol,
    language: 'Plain Text',
    readonly: false,
    modifiedMs: 0,
  };
  store.addDoc(record, false);
  const language = await editor.create(id, text, name ?? null);
  appStore.getState().updateDoc(id, { language });
  if (text === '') setBaseline(id);
  appStore.getState().setActive(id);
  requestSessionSave();
  return tabById(id) ?? record;
}

/** Activates the neighbouring tab, cyclically. */
export function nextTab(step: 1 | -1): void {
  const { docs, activeId, setActive } = appStore.getState();
  if (docs.length < 2) return;
  const at = docs.findIndex((d) => d.id === activeId);
  setActive(docs[(((at + step) % docs.length) + docs.length) % docs.length].id);
}
