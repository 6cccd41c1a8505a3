// The Explorer's root folders and the recent lists: opening a folder as a root
// (or revealing it when a root holds it already), closing roots, and showing a
// file in the Explorer or in the system's file manager.

import { bus } from '../core/bus';
import { baseName, dirName, isAtOrInside, isInside, samePath } from '../core/paths';
import { revealItemInDir } from '../core/shell';
import { appStore } from '../core/store';
import { showPanel } from '../app/panels';
import { fs, RECENT_MAX, requestSessionSave } from '../files';
import { askTrust, isTrusted } from './folderTrust';
import { rootFolders } from '../files';


/** The most folders of the roots that the session keeps expanded. */
export const SESSION_EXPANDED_MAX = 500;

/** The text entries of `list` inside `root`, without repeats, at most 500. */
export function sessionExpanded(root: string, list: unknown): string[] {
  if (!Array.isArray(list) && !(list instanceof Set)) return [];
  const out: string[] = [];
  const seen = new Set<string>();
  for (const entry of list) {
    if (typeof entry !== 'string' || !isInside(entry, root)) continue;
    // Folder names differ by case on this file system, so only exact repeats go.
    if (seen.has(entry)) continue;
    seen.add(entry);
    out.push(entry);
    if (out.length >= SESSION_EXPANDED_MAX) break;
  }
  return out;
}

export type RecentKey = 'recentFiles' | 'recentFolders';

/** The path first, then the older entries that are not the same path, at most 15. */
export function addRecent(key: RecentKey, path: string): void {
  const s = appStore.getState();
  const list = [path, ...s[key].filter((p) => !samePath(p, path))].slice(0, RECENT_MAX);
  s.set({ [key]: list } as Partial<typeof s>);
}

function removeRecent(key: RecentKey, path: string): void {
  const s = appStore.getState();
  if (s[key].some((p) => samePath(p, path))) s.set({ [key]: s[key].filter((p) => !samePath(p, path)) } as Partial<typeof s>);
}

function setRoots(roots: string[], expanded: Set<string>): void {
  appStore.getState().set({
    folder: roots[0] ?? null,
    extraFolders: roots.slice(1),
    explorerExpanded: expanded,
    fileListCache: null,
  });
}


export interface OpenFolderOptions {
  show?: boolean;
  /** Folders of the root to show expanded (from the session). */
  expanded?: unknown;
}

export async function openFolder(path: string, options: OpenFolderOptions = {}): Promise<void> {
  const show = options.show ?? true;
  const fail = (error: unknown) => {
    appStore.getState().toast(`Could not open folder ${path}:\n${String(error)}`, 'error');
    removeRecent('recentFolders', path);
    requestSessionSave();
  };
  try {
    const stat = await fs.stat(path);
    if (!stat.isDir) throw new Error('not a folder');
  } catch (error) {
    fail(error);
    return;
  }
  const folder = await fs.normalize(path);
  const wanted = sessionExpanded(folder, options.expanded);
  const kept: string[] = [];
  for (const entry of wanted) {
    const isDir = await fs.stat(entry).then(
      (s) => s.isDir,
      () => false,
    );
    if (isDir) kept.push(entry);
  }
  if (show) showPanel('explorer');

  const roots = rootFolders(appStore.getState());
  const holder = roots.find((r) => isAtOrInside(folder, r));
  if (holder !== undefined) {
    if (show) {
      if (samePath(holder, folder)) appStore.getState().toast(`${baseName(folder) || folder} is already open in the Explorer`, 'info', 2500);
      else bus.emit('explorer.reveal', folder);
    }
    return;
  }
  const next = [...roots.filter((r) => !isAtOrInside(r, folder)), folder];
  const expanded = new Set(appStore.getState().explorerExpanded);
  expanded.add(folder);
  for (const entry of kept) expanded.add(entry);
  setRoots(next, expanded);
  addRecent('recentFolders', folder);
  requestSessionSave();
  if (show && !isTrusted(folder)) await askTrust(folder, 'Open Restricted');
}

/** Removes one root, or all of them when no path is given. */
export function closeFolder(path?: string | null): void {
  const roots = path ? rootFolders(appStore.getState()).filter((r) => !samePath(r, path)) : [];
  const expanded = new Set([...appStore.getState().explorerExpanded].filter((e) => roots.some((r) => isAtOrInside(e, r))));
  setRoots(roots, expanded);
  requestSessionSave();
}

export async function showInExplorerPanel(path: string): Promise<void> {
  if (!rootFolders(appStore.getState()).some((r) => isAtOrInside(path, r))) {
    const folder = dirName(path);
    await openFolder(folder);
    const root = rootFolders(appStore.getState()).find((r) => isAtOrInside(path, r));
    if (root !== undefined) appStore.getState().toast(`Opened ${root} in the Explorer`, 'info', 2500);
  }
  showPanel('explorer');
  bus.emit('explorer.reveal', path);
}

/** Reveals the file in the system's file manager. */
export async function showInWindowsExplorer(path: string): Promise<void> {
  try {
    await revealItemInDir(path);
  } catch (error) {
    appStore.getState().toast(String(error), 'error');
  }
}
