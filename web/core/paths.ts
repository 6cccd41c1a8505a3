// The interface's one set of path rules. Paths here are POSIX paths: "/" is the
// only separator, names are compared exactly (case matters), and "\" is an
// ordinary character of a file name. Every module that compares, joins or splits
// paths goes through these functions, so no module lower-cases a path or swaps
// separators on its own.
//
// The functions are purely textual: they never resolve "." or ".." and never
// follow links (a lexical ".." is wrong across a symbolic link). Canonical forms
// come from the back end (`fs.normalize`); these rules only remove what cannot
// change the meaning of a path: repeated separators and a trailing separator.

/** The one path separator. */
export const SEP = '/';

/** True for a path that starts at the file-system root. */
export function isAbsolute(path: string): boolean {
  return path.startsWith(SEP);
}

/**
 * The comparison key of a path: repeated separators collapsed and a trailing
 * separator removed ("/" itself stays "/"). Two paths name the same entry by
 * these rules exactly when their keys are equal.
 */
export function pathKey(path: string): string {
  if (path === '') return '';
  let key = path.replace(/\/{2,}/g, SEP);
  while (key.length > 1 && key.endsWith(SEP)) key = key.slice(0, -1);
  return key;
}

/** Both paths are given (not empty) and name the same entry. */
export function samePath(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  return pathKey(a) === pathKey(b);
}

/** `path` lies strictly below `folder`; a folder is not inside itself. */
export function isInside(path: string | null | undefined, folder: string | null | undefined): boolean {
  if (!path || !folder) return false;
  const p = pathKey(path);
  const f = pathKey(folder);
  if (p === f) return false;
  const prefix = f === SEP ? SEP : f + SEP;
  return p.startsWith(prefix);
}

/** `path` is `folder` itself or lies below it. */
export function isAtOrInside(path: string | null | undefined, folder: string | null | undefined): boolean {
  return samePath(path, folder) || isInside(path, folder);
}

/**
 * The folder part of a path: the text before the last separator. A path
 * directly under the root gives "/"; a bare name without any separator gives "".
 */
export function dirName(path: string): string {
  const key = pathKey(path);
  if (key === SEP) return SEP;
  const at = key.lastIndexOf(SEP);
  if (at < 0) return '';
  if (at === 0) return SEP;
  return key.slice(0, at);
}

/** The last component of a path ("" for the root and for the empty text). */
export function baseName(path: string): string {
  const key = pathKey(path);
  if (key === SEP) return '';
  return key.slice(key.lastIndexOf(SEP) + 1);
}

/**
 * The extension of the last component, with its dot (".json"), as written.
 * A name whose only dot is its first character (".bashrc") has none.
 */
export function extName(path: string): string {
  const name = baseName(path);
  const at = name.lastIndexOf('.');
  return at > 0 ? name.slice(at) : '';
}

/**
 * The components of a path, root not included: "/a/b" and "a/b" both give
 * ["a", "b"]; empty components from repeated separators are dropped.
 */
export function splitPath(path: string): string[] {
  return path.split(SEP).filter((part) => part !== '');
}

/**
 * Joins a base path with further parts, one separator between them. A part that
 * is itself absolute does not restart the path: each part is taken as relative
 * to what comes before, so a name from outside can never jump to another root.
 */
export function joinPath(base: string, ...parts: string[]): string {
  let out = base;
  for (const part of parts) {
    const rel = part.replace(/^\/+/, '');
    if (rel === '') continue;
    if (out === '') out = rel;
    else out = out.endsWith(SEP) ? out + rel : out + SEP + rel;
  }
  return out;
}

/**
 * `path` relative to `folder` with "/" separators ("" for the folder itself),
 * or null when the path does not lie at or below the folder.
 */
export function relativePath(folder: string, path: string): string | null {
  if (samePath(path, folder)) return '';
  if (!isInside(path, folder)) return null;
  const f = pathKey(folder);
  return pathKey(path).slice(f === SEP ? 1 : f.length + 1);
}

/** The paths without repeats by `samePath`, first occurrence kept, order kept. */
export function uniquePaths(paths: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const path of paths) {
    const key = pathKey(path);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(path);
  }
  return out;
}
