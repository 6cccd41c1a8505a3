// The File commands: new, open, save, close and reopen documents, the folders and
// the recent lists, the tab's encoding and line ending, moving between tabs and
// leaving the program. Each one tests where it applies and hands the work to the
// documents module.

import { registerCommand, type CommandRecord } from '../app/commands';
import { bus } from '../core/bus';
import { baseName, dirName } from '../core/paths';
import { appWindow, writeText } from '../core/shell';
import { appStore } from '../core/store';
import { editor } from '../editor';
import { ask } from '../core/dialogs';
import { closeAll, closeDocument, closeOthers, hasClosedTabs, reopenClosedTab } from './close';
import { hasActiveDoc, isTextOrBigTab, isTextTab, targetDoc } from './commandGuards';
import { encodingForLabel, unknownEncodingText } from './encodings';
import { askTrust, isTrusted, trustFolder } from '../workspace';
import { closeFolder, openFolder, showInExplorerPanel, showInWindowsExplorer } from '../workspace';
import { newDocument, nextTab, openFileDialog, openFolderDialog, openPath } from './open';
import { revertDocument, saveAll, saveDocument } from './save';
import { activeDoc, rootFolders, type DocumentRecord } from '../files';
import { enforceTabLimit } from './tabLimit';

export const PATH_COPIED_MS = 1_200;
export const ENCODING_TOAST_MS = 1_500;
export const TRUST_TOAST_MS = 3_000;

const EOLS = ['CRLF', 'LF', 'CR'] as const;

const active = () => activeDoc(appStore.getState());
const activeTextWithPath = () => {
  const doc = active();
  return doc?.kind === 'text' && doc.path !== null;
};
const targetPath = (arg?: unknown) => targetDoc(arg)?.path ?? null;
const docIdOf = (arg?: unknown) => targetDoc(arg)?.id ?? null;

function closeTarget(arg?: unknown): Promise<boolean> | false {
  const id = docIdOf(arg);
  return id === null ? false : closeDocument(id);
}
const stringArg = (arg: unknown) => (typeof arg === 'string' && arg !== '' ? arg : null);

async function newFile(): Promise<boolean> {
  const fits = await enforceTabLimit(['Untitled'], (id) => closeDocument(id));
  if (fits < 1) return false;
  await newDocument();
  return true;
}

function saveTarget(): boolean {
  const doc = active();
  if (!doc) return false;
  return doc.kind === 'text' || doc.kind === 'big' || doc.kind === 'merge' || (doc.kind === 'diff' && doc.dirty);
}

/** The folder Trust Folder offers without an argument: the first open folder, then the file's folder, not trusted yet. */
function untrustedFolder(): string | null {
  const s = appStore.getState();
  const folder = rootFolders(s).find((f) => !isTrusted(f));
  if (folder !== undefined) return folder;
  const path = active()?.path;
  if (path) {
    const parent = dirName(path);
    if (parent !== '' && !isTrusted(parent)) return parent;
  }
  return null;
}

async function trustFolderCommand(arg?: unknown): Promise<boolean> {
  const given = stringArg(arg);
  if (given !== null) {
    await trustFolder(given);
    return true;
  }
  const folder = untrustedFolder();
  if (folder !== null) return askTrust(folder);
  const s = appStore.getState();
  s.toast(
    s.settings.trustAllFolders
      ? 'Every folder is trusted (Settings › Files & tabs › Trusted folders).'
      : 'Every folder in use is already trusted.',
    'info',
    TRUST_TOAST_MS,
  );
  return false;
}

async function closeFolderCommand(arg?: unknown): Promise<boolean> {
  const given = stringArg(arg);
  if (given !== null) {
    closeFolder(given);
    return true;
  }
  const roots = rootFolders(appStore.getState());
  if (roots.length > 1) {
    const names = roots.map((r) => baseName(r) || r).join(', ');
    const answer = await ask<boolean>(
      `Close all ${roots.length} folders?`,
      `${names}.\n\nThe Explorer will show no folder. Nothing is deleted and the open tabs stay open. To close one folder, use the × on its own row.`,
      [
        { label: 'Close All Folders', value: true, kind: 'primary', default: true },
        { label: 'Cancel', value: false, cancel: true },
      ],
    );
    if (answer !== true) return false;
  }
  closeFolder(null);
  return true;
}

/** Shows the target next to the active tab: the split opens, or the focus moves to the other pane. */
function openToSide(arg?: unknown): boolean {
  const target = targetDoc(arg);
  if (target?.kind !== 'text') return false;
  const s = appStore.getState();
  const previous = s.activeId;
  if (s.split) {
    if (target.id !== previous) {
      s.set({ activeId: target.id, split: { ...s.split, focused: s.split.focused === 0 ? 1 : 0, otherId: previous ?? s.split.otherId } });
    }
  } else if (previous !== null && previous !== target.id) {
    s.set({ activeId: target.id, split: { otherId: previous, focused: 1, ratio: 0.5 } });
  } else {
    s.setActive(target.id);
  }
  requestAnimationFrame(() => editor.focus());
  return true;
}

function setEncoding(arg?: unknown): boolean {
  const doc = active();
  if (doc?.kind !== 'text') return false;
  const name = stringArg(arg);
  if (name === null) {
    bus.emit('status.encoding');
    return true;
  }
  // A name the encoder does not know would be written as UTF-8 while the tab shows it.
  const known = encodingForLabel(name);
  if (known === null) {
    appStore.getState().toast(unknownEncodingText(name), 'error');
    return false;
  }
  if (known === doc.encoding) return false;
  appStore.getState().updateDoc(doc.id, { encoding: known, dirty: true });
  appStore.getState().toast(`Will save as ${known}`, 'info', ENCODING_TOAST_MS);
  return true;
}

function setEol(arg?: unknown): boolean {
  const doc = active();
  if (doc?.kind !== 'text') return false;
  if (typeof arg !== 'string' || !(EOLS as readonly string[]).includes(arg)) {
    bus.emit('status.eol');
    return true;
  }
  if (arg === doc.eol) return false;
  appStore.getState().updateDoc(doc.id, { eol: arg as DocumentRecord['eol'], dirty: true });
  return true;
}

function reopenWithEncoding(arg?: unknown): Promise<boolean> | boolean {
  const name = stringArg(arg);
  if (name === null) {
    appStore.getState().set({ palette: 'encoding' });
    return true;
  }
  return revertDocument(appStore.getState().activeId, { encoding: name });
}

const done =
  (fn: (arg?: unknown) => unknown) =>
  async (arg?: unknown): Promise<boolean> => {
    await fn(arg);
    return true;
  };

/** The File set, in the order of the File menu. */
export const fileCommands: readonly CommandRecord[] = [
  { id: 'file.new', title: 'New File', category: 'File', keys: 'Ctrl+N', run: newFile },
  { id: 'file.open', title: 'Open File…', category: 'File', keys: 'Ctrl+O', run: done(openFileDialog) },
  { id: 'file.openFolder', title: 'Open Folder…', category: 'File', keys: 'Ctrl+Shift+O', run: done(openFolderDialog) },
  { id: 'file.trustFolder', title: 'Trust Folder…', category: 'File', run: trustFolderCommand },
  {
    id: 'file.closeFolder',
    title: 'Close All Folders',
    category: 'File',
    dynamicTitle: () => (appStore.getState().extraFolders.length > 0 ? 'Close All Folders…' : 'Close All Folders'),
    enabled: () => appStore.getState().folder !== null,
    run: closeFolderCommand,
  },
  { id: 'file.save', title: 'Save', category: 'File', keys: 'Ctrl+S', enabled: saveTarget, run: () => saveDocument() },
  { id: 'file.saveAs', title: 'Save As…', category: 'File', keys: 'Ctrl+Shift+S', enabled: isTextOrBigTab, run: () => saveDocument(undefined, true) },
  { id: 'file.saveAll', title: 'Save All', category: 'File', keys: 'Ctrl+Alt+S', enabled: hasActiveDoc, run: done(saveAll) },
  { id: 'file.close', title: 'Close Tab', category: 'File', keys: 'Ctrl+W', enabled: hasActiveDoc, run: closeTarget },
  { id: 'file.closeF4', title: 'Close Tab', category: 'File', keys: 'Ctrl+F4', hidden: true, enabled: hasActiveDoc, run: closeTarget },
  { id: 'file.closeAll', title: 'Close All Tabs', category: 'File', enabled: hasActiveDoc, run: () => closeAll() },
  { id: 'file.reopenClosedTab', title: 'Reopen Closed Tab', category: 'File', keys: 'Ctrl+Shift+T', enabled: hasClosedTabs, run: () => reopenClosedTab() },
  {
    id: 'file.showInOmbrixExplorer',
    title: 'Show in Ombrix Explorer',
    category: 'File',
    enabled: (arg) => targetPath(arg) !== null,
    run: done((arg) => showInExplorerPanel(targetPath(arg)!)),
  },
  {
    id: 'file.showInWindowsExplorer',
    title: 'Show in File Manager',
    category: 'File',
    enabled: (arg) => targetPath(arg) !== null,
    run: done((arg) => showInWindowsExplorer(targetPath(arg)!)),
  },
  {
    id: 'file.copyPath',
    title: 'Copy Path of Active File',
    category: 'File',
    enabled: (arg) => targetPath(arg) !== null,
    run: async (arg) => {
      await writeText(targetPath(arg)!);
      appStore.getState().toast('Path copied', 'success', PATH_COPIED_MS);
      return true;
    },
  },
  {
    id: 'file.closeOthers',
    title: 'Close Other Tabs',
    category: 'File',
    enabled: hasActiveDoc,
    run: (arg) => {
      const id = docIdOf(arg);
      return id === null ? false : closeOthers(id);
    },
  },
  { id: 'file.openToSide', title: 'Open to the Side', category: 'File', enabled: (arg) => targetDoc(arg)?.kind === 'text', run: openToSide },
  { id: 'file.revert', title: 'Revert File', category: 'File', enabled: activeTextWithPath, run: () => revertDocument() },
  { id: 'file.setEncoding', title: 'Change File Encoding…', category: 'File', enabled: isTextTab, run: setEncoding },
  { id: 'file.setEol', title: 'Change Line Endings…', category: 'File', enabled: isTextTab, run: setEol },
  { id: 'file.reopenWithEncoding', title: 'Reopen with Encoding…', category: 'File', enabled: activeTextWithPath, run: reopenWithEncoding },
  {
    id: 'file.openRecent',
    title: 'Open Recent File',
    category: 'File',
    hidden: true,
    run: async (arg) => {
      const path = stringArg(arg);
      if (path === null) return false;
      await openPath(path);
      return true;
    },
  },
  {
    id: 'file.openRecentFolder',
    title: 'Open Recent Folder',
    category: 'File',
    hidden: true,
    run: async (arg) => {
      const path = stringArg(arg);
      if (path === null) return false;
      await openFolder(path);
      return true;
    },
  },
  {
    id: 'file.clearRecent',
    title: 'Clear Recent Files',
    category: 'File',
    enabled: () => appStore.getState().recentFiles.length > 0,
    run: () => appStore.getState().set({ recentFiles: [] }),
  },
  {
    id: 'file.clearRecentFolders',
    title: 'Clear Recent Folders',
    category: 'File',
    enabled: () => appStore.getState().recentFolders.length > 0,
    run: () => appStore.getState().set({ recentFolders: [] }),
  },
  { id: 'file.quickOpen', title: 'Quick Open File…', category: 'File', keys: 'Ctrl+P', run: () => appStore.getState().set({ palette: 'files' }) },
  { id: 'file.nextTab', title: 'Next Tab', category: 'View', keys: 'Ctrl+Tab', enabled: hasActiveDoc, run: () => nextTab(1) },
  { id: 'file.prevTab', title: 'Previous Tab', category: 'View', keys: 'Ctrl+Shift+Tab', enabled: hasActiveDoc, run: () => nextTab(-1) },
  { id: 'file.nextTabPg', title: 'Next Tab', category: 'View', keys: 'Ctrl+PageDown', hidden: true, run: () => nextTab(1) },
  { id: 'file.prevTabPg', title: 'Previous Tab', category: 'View', keys: 'Ctrl+PageUp', hidden: true, run: () => nextTab(-1) },
  // The window's close request passes the close guard, which asks about unsaved work.
  { id: 'app.exit', title: 'Exit', category: 'File', keys: 'Alt+F4', run: () => void appWindow.close().catch(() => undefined) },
];

/** Registers the File set. */
export function registerFileCommands(): void {
  for (const command of fileCommands) registerCommand(command);
}
