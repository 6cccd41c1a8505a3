// The rules of the trusted-folder list. A trust key is a canonical path as the
// back end gives it: absolute, "/"-separated, compared exactly (case matters on
// this file system). A path that still holds "." or ".." segments is not
// canonical and never matches: "/work/../evil" must not count as inside "/work".

import { isAbsolute, pathKey, splitPath } from '../core/paths';

/** The key of a trusted path, or "" when the path cannot be one. */
export function trustKey(path: string): string {
  if (typeof path !== 'string' || !isAbsolute(path)) return '';
  if (splitPath(path).some((part) => part === '.' || part === '..')) return '';
  return pathKey(path);
}

/** The path is one of the entries or lies below one. */
export function coveredBy(path: string, list: readonly string[]): boolean {
  const key = trustKey(path);
  if (key === '') return false;
  return list.some((entry) => {
    const e = trustKey(entry);
    if (e === '') return false;
    return key === e || key.startsWith(e === '/' ? '/' : e + '/');
  });
}

/** The trusted folders a "trust.json" text lists, or null when it lists none in a usable form. */
export function parseTrustFile(text: string | null): string[] | null {
  if (!text) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text.startsWith('\uFEFF') ? text.slice(1) : text);
  } catch {
    return null;
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
  const folders = (parsed as { folders?: unknown }).folders;
  if (!Array.isArray(folders)) return null;
  return folders.filter((f): f is string => typeof f === 'string' && trustKey(f) !== '');
}

/** The list with the folder added, without the entries it now covers; unchanged when already covered. */
export function addTrustedFolder(list: readonly string[], folder: string): string[] {
  if (trustKey(folder) === '' || coveredBy(folder, list)) return [...list];
  return [...list.filter((entry) => !coveredBy(entry, [folder])), folder];
}

/** The list without the entries whose key is the folder's. */
export function removeTrustedFolder(list: readonly string[], folder: string): string[] {
  const key = trustKey(folder);
  return list.filter((entry) => trustKey(entry) !== key);
}

/** The text of "trust.json". */
export function trustFileText(list: readonly string[]): string {
  return JSON.stringify({ folders: list }, null, 2);
}
