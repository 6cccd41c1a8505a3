// The tree's pure rules: display order, the rows a set of listings and expanded folders
// gives, selection ranges, the name check for new and renamed entries, type-ahead, the
// folders a batch of changes on disk touches, and the texts the file actions share.
// Paths follow core/paths: "/" separators, exact comparison.

import type { DirListEntry } from '../files';
import { dirName, isAtOrInside, isInside, pathKey, samePath, splitPath } from '../core/paths';

/** One drawn row of the tree. */
export interface VisibleRow {
  entry: DirListEntry;
  depth: number;
  root: boolean;
}

/** Folder listings by folder path (as the store's paths spell them). */
export type Listings = ReadonlyMap<string, readonly DirListEntry[]>;

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/** Folders first; then names by a numeric, case- and accent-blind collation, ties by plain locale order. */
export function compareTreeEntries(a: DirListEntry, b: DirListEntry): number {
  if (a.isDir !== b.isDir) return a.isDir ? -1 : 1;
  return collator.compare(a.name, b.name) || a.name.localeCompare(b.name);
}

export function sortForTree(entries: readonly DirListEntry[]): DirListEntry[] {
  return [...entries].sort(compareTreeEntries);
}

/** The entry a root folder's own row shows. */
export function rootEntry(root: string): DirListEntry {
  return { name: lastSegment(root), path: root, isDir: true, size: 0, modifiedMs: 0, empty: false };
}

/** Loaded and without entries, or not loaded and said to be empty by its own listing entry. */
export function isKnownEmpty(entry: DirListEntry, listings: Listings): boolean {
  if (!entry.isDir) return false;
  const listing = listings.get(entry.path);
  return listing ? listing.length === 0 : entry.empty;
}

/** The path lies strictly below the folder. */
export function isUnderFolder(path: string, folder: string): boolean {
  return isInside(path, folder);
}

/** The root and every folder between it and the path, outermost first; empty when the path is not under the root. */
export function ancestorChain(root: string, path: string): string[] {
  if (!isUnderFolder(path, root)) return [];
  const chain: string[] = [];
  let at = dirName(path);
  while (at.length > pathKey(root).length && isUnderFolder(at, root)) {
    chain.unshift(at);
    at = dirName(at);
  }
  return [root, ...chain];
}

export interface RowOptions {
  /** No root rows: the one root's entries start at depth 0. */
  optionMode?: boolean;
  fileFilter?: (entry: DirListEntry) => boolean;
}

/** The rows in display order. */
export function visibleRows(roots: readonly string[], listings: Listings, expanded: ReadonlySet<string>, options: RowOptions = {}): VisibleRow[] {
  const rows: VisibleRow[] = [];
  const visit = (folder: string, depth: number) => {
    for (const entry of listings.get(folder) ?? []) {
      if (!entry.isDir && options.fileFilter && !options.fileFilter(entry)) continue;
      rows.push({ entry, depth, root: false });
      if (entry.isDir && expanded.has(entry.path)) visit(entry.path, depth + 1);
    }
  };
  for (const root of roots) {
    if (options.optionMode) {
      visit(root, 0);
      continue;
    }
    rows.push({ entry: rootEntry(root), depth: 0, root: true });
    if (expanded.has(root)) visit(root, 1);
  }
  return rows;
}

/** The row paths from the anchor to the target inclusive; the target alone when the anchor is no row. */
export function rangeBetween(rows: readonly string[], anchor: string | null, target: string): string[] {
  const to = rows.findIndex((p) => samePath(p, target));
  if (to < 0) return [];
  const from = anchor === null ? -1 : rows.findIndex((p) => samePath(p, anchor));
  if (from < 0) return [rows[to]];
  return from <= to ? rows.slice(from, to + 1) : rows.slice(to, from + 1);
}

export function toggleInList(list: readonly string[], path: string): string[] {
  return list.some((p) => samePath(p, path)) ? list.filter((p) => !samePath(p, path)) : [...list, path];
}

export function withoutSubtree(set: ReadonlySet<string>, path: string): Set<string> {
  return new Set([...set].filter((p) => !isAtOrInside(p, path)));
}

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;

/** The first rule the trimmed name breaks, as the message to show; null for a good name. */
export function checkFileName(name: string): string | null {
  const n = name.trim();
  if (/[\\/]/.test(n)) return "A name can't contain \\ or /.";
  // eslint-disable-next-line no-control-regex
  if (/["<>:|?*\u0000-\u001f]/.test(n)) return 'A name can\'t contain any of < > : " | ? *';
  if (/[. ]$/.test(n)) return "A name can't end with a dot or a space.";
  if (RESERVED.test(n)) return `${n} is reserved by Windows.`;
  return null;
}

/** The part of a name that a rename field selects first: a file's name up to its last dot. */
export function renameSelection(name: string, isDir: boolean): [number, number] {
  const dot = name.lastIndexOf('.');
  return !isDir && dot > 0 ? [0, dot] : [0, name.length];
}

export const TYPE_AHEAD_MS = 700;

export interface TypeAhead {
  text: string;
  at: number;
}

/** The buffer after a key at `now`, and the row index to focus (-1 when no name matches). */
export function typeAhead(
  names: readonly string[],
  focused: number,
  buffer: TypeAhead | null,
  key: string,
  now: number,
): { buffer: TypeAhead; index: number } {
  const ch = key.toLowerCase();
  const text = buffer && now - buffer.at < TYPE_AHEAD_MS ? buffer.text + ch : ch;
  const start = text.length === 1 ? focused + 1 : Math.max(0, focused);
  let index = -1;
  for (let k = 0; k < names.length; k++) {
    const i = (start + k) % names.length;
    if (names[i].toLowerCase().startsWith(text)) {
      index = i;
      break;
    }
  }
  return { buffer: { text, at: now }, index };
}

/** The listed folders a batch of changed paths touches: each one's folder and that folder's own folder. */
export function foldersToRelist(changed: readonly string[], isListed: (folder: string) => boolean): string[] {
  const out: string[] = [];
  const add = (folder: string) => {
    if (isListed(folder) && !out.some((p) => samePath(p, folder))) out.push(folder);
  };
  for (const path of changed) {
    const parent = dirName(path);
    if (parent === '') continue;
    add(parent);
    const grand = dirName(parent);
    if (grand !== '' && !samePath(grand, parent)) add(grand);
  }
  return out;
}

/** The last non-empty component; the path itself when it has none. */
export function lastSegment(path: string): string {
  return splitPath(path).at(-1) ?? path;
}

export function itemCount(n: number): string {
  return n === 1 ? `${n.toLocaleString()} item` : `${n.toLocaleString()} items`;
}

/** The path after a move of `from` to `to` for a path at or under `from`; null for other paths. */
export function movedPath(path: string, from: string, to: string): string | null {
  if (samePath(path, from)) return to;
  if (!isInside(path, from)) return null;
  return to + pathKey(path).slice(pathKey(from).length);
}

/** The style variable that colours a file's glyph, by its extension. */
export function iconColour(entry: Pick<DirListEntry, 'name' | 'isDir'>): string {
  if (entry.isDir) return '--icon-folder';
  const dot = entry.name.lastIndexOf('.');
  const ext = dot < 0 ? '' : entry.name.slice(dot + 1).toLowerCase();
  switch (ext) {
    case 'json':
      return '--icon-json';
    case 'js':
    case 'mjs':
    case 'cjs':
    case 'jsx':
      return '--icon-js';
    case 'ts':
    case 'tsx':
      return '--icon-ts';
    case 'md':
    case 'txt':
    case 'log':
      return '--icon-text';
    case 'css':
    case 'scss':
      return '--icon-css';
    case 'html':
    case 'xml':
      return '--icon-html';
    case 'rs':
    case 'toml':
      return '--icon-rust';
    case 'py':
      return '--icon-py';
    case 'csv':
    case 'tsv':
      return '--icon-csv';
    default:
      return '--icon-file';
  }
}

/** The text of a failure, for a notification. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
