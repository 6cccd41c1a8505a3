// The Search panel's pure rules: the page's regular expression for a query, its error
// text, the scope in effect, the roots of the folder scope and their labels, the filter
// count, and the in-page search of open texts that follows the back end's result rules.

import { baseName, dirName, isInside, samePath } from '../core/paths';
import type { SearchMatch, SearchQuery } from './api';
import { DEFAULT_SEARCH_QUERY } from './state';

export type Scope = 'doc' | 'open' | 'folder' | 'custom';

const LITERAL_META = /[.*+?^${}()|[\]\\]/g;

function source(query: Pick<SearchQuery, 'pattern' | 'isRegex' | 'wholeWord'>): string {
  const body = query.isRegex ? query.pattern : query.pattern.replace(LITERAL_META, '\\$&');
  return query.wholeWord ? `(?<!\\w)(?:${body})(?!\\w)` : body;
}

function flags(query: Pick<SearchQuery, 'caseSensitive' | 'dotAll'>): string {
  return `gm${query.caseSensitive ? '' : 'i'}${query.dotAll ? 's' : ''}`;
}

/** The page's expression for a query, or null when it does not compile. */
export function searchRegExp(
  query: Pick<SearchQuery, 'pattern' | 'isRegex' | 'wholeWord' | 'caseSensitive' | 'dotAll'>,
): RegExp | null {
  try {
    return new RegExp(source(query), flags(query));
  } catch {
    return null;
  }
}

/** Why the query does not compile in the page, or null when it does. */
export function regexErrorMessage(
  query: Pick<SearchQuery, 'pattern' | 'isRegex' | 'wholeWord' | 'caseSensitive' | 'dotAll'>,
): string | null {
  if (searchRegExp(query)) return null;
  try {
    new RegExp(query.pattern, flags(query));
  } catch (e) {
    const message = e instanceof Error ? e.message : String(e);
    const at = message.lastIndexOf(': ');
    const tail = at >= 0 ? message.slice(at + 2) : message;
    return tail ? tail[0].toLowerCase() + tail.slice(1) : 'Invalid regular expression';
  }
  return 'Invalid regular expression';
}

export function effectiveScope(scope: Scope, hasActive: boolean, anyOpen: boolean): Scope {
  if (scope === 'doc' && !hasActive) return anyOpen ? 'open' : 'folder';
  if (scope === 'open' && !anyOpen) return 'folder';
  return scope;
}

/** The roots of the folder scope: the Explorer's targets inside the open folders, or the folders. */
export function folderScopeRoots(targets: readonly string[], folders: readonly string[]): string[] {
  if (targets.length === 0) return [...folders];
  const inside = targets.filter((t) => folders.some((f) => samePath(t, f) || isInside(t, f)));
  const kept: string[] = [];
  for (const t of inside) {
    if (kept.some((k) => samePath(k, t) || isInside(t, k))) continue;
    for (let i = kept.length - 1; i >= 0; i--) if (isInside(kept[i], t)) kept.splice(i, 1);
    kept.push(t);
  }
  return kept.length > 0 ? kept : [...folders];
}

export function rootsAreWholeFolders(roots: readonly string[], folders: readonly string[]): boolean {
  return roots.length === folders.length && roots.every((r, i) => samePath(r, folders[i]));
}

/** The folder scope button's label. */
export function folderButtonLabel(roots: readonly string[], folders: readonly string[], targets: readonly { isDir: boolean }[]): string {
  if (rootsAreWholeFolders(roots, folders)) return folders.length > 1 ? 'Folders' : 'Folder';
  if (roots.length === 1 && targets.length === 1 && targets[0].isDir) return 'Folder';
  return 'Selection';
}

/** One root relative to the parent of its open folder; several as "{n} items: {names}". */
export function rootsLabel(roots: readonly string[], folders: readonly string[]): string {
  if (roots.length === 1) {
    const root = roots[0];
    const folder = folders.find((f) => samePath(root, f) || isInside(root, f));
    if (!folder) return root;
    const parent = dirName(folder);
    const rel = root.slice(parent.length).replace(/^\/+/, '');
    return rel || root;
  }
  return `${roots.length} items: ${roots.map((r) => baseName(r)).join(', ')}`;
}

export function activeFilterCount(query: SearchQuery, folderLike: boolean): number {
  let n = 0;
  if (folderLike) {
    if (query.include.length > 0) n += 1;
    if (query.exclude.length > 0) n += 1;
    if (query.respectGitignore !== DEFAULT_SEARCH_QUERY.respectGitignore) n += 1;
  }
  if (query.dotAll) n += 1;
  if (query.maxResults !== DEFAULT_SEARCH_QUERY.maxResults) n += 1;
  return n;
}

export function filtersTitle(count: number): string {
  return `Filters${count ? ` (${count} set)` : ''}: include / exclude, .gitignore, dot matches newline, result limit`;
}

/** A list field's text split at commas, trimmed, empty parts dropped. */
export function splitGlobs(text: string): string[] {
  return text
    .split(',')
    .map((s) => s.trim())
    .filter((s) => s.length > 0);
}

/** The Max field's input taken when it is a finite number of at least 1, capped at 1,000,000. */
export function parseMaxResults(text: string): number | null {
  const n = Math.floor(Number(text));
  if (!Number.isFinite(n) || n < 1 || text.trim() === '') return null;
  return Math.min(n, 1_000_000);
}

export interface TextItem {
  path: string;
  text: string;
}

export interface FileResults {
  path: string;
  matches: SearchMatch[];
}

/** The in-page search over texts, with the back end's preview and column rules. */
export function searchTexts(query: SearchQuery, items: readonly TextItem[]): { files: FileResults[]; truncated: boolean } {
  const re = searchRegExp(query);
  if (!re) return { files: [], truncated: false };
  const files: FileResults[] = [];
  let total = 0;
  for (const item of items) {
    if (total >= query.maxResults) break;
    const text = item.text;
    let starts: number[] | null = null;
    const matches: SearchMatch[] = [];
    re.lastIndex = 0;
    while (total < query.maxResults) {
      const m = re.exec(text);
      if (!m) break;
      const s = m.index;
      if (m[0].length === 0) re.lastIndex = s + 1;
      starts ??= lineStarts(text);
      let lo = 0;
      let hi = starts.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (starts[mid] <= s) lo = mid;
        else hi = mid - 1;
      }
      const ls = starts[lo];
      let le = text.indexOf('\n', s);
      if (le < 0) le = text.length;
      const p = s - ls > 40 ? s - 40 : ls;
      let preview = text.slice(p, Math.min(le, p + 400));
      if (preview.endsWith('\r')) preview = preview.slice(0, -1);
      matches.push({ path: item.path, line: lo + 1, col: s - ls, len: m[0].length, preview, previewCol: s - p, previewCut: p > ls });
      total += 1;
      if (re.lastIndex > text.length) break;
    }
    if (matches.length > 0) files.push({ path: item.path, matches });
  }
  return { files, truncated: total >= query.maxResults };
}

function lineStarts(text: string): number[] {
  const starts = [0];
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) starts.push(i + 1);
  return starts;
}

/** "{n} {word}" with the plural "s" unless n is 1, digits grouped by the locale. */
export function counted(n: number, word: string): string {
  return `${n.toLocaleString()} ${word}${n === 1 ? '' : 's'}`;
}
