// The rules of the in-page file chooser, apart from its screen: paths typed into its field,
// completion, the filters, and what may be chosen. Paths are Linux paths: "/" between
// names, compared exactly.

import type { DialogFilter, DialogRequest } from '../../core/shell';

/** One row the chooser can list. */
export interface ChooserEntry {
  name: string;
  path: string;
  isDir: boolean;
  size: number;
  modifiedMs: number;
}

/** A file dialog's request: what the chooser shows. */
export type FileRequest = Extract<DialogRequest, { kind: 'open' | 'save' }>;

/** What the user is choosing. */
export type ChooserMode = 'file' | 'files' | 'folder' | 'folders' | 'save';

export function modeOf(request: FileRequest): ChooserMode {
  if (request.kind === 'save') return 'save';
  if (request.directory) return request.multiple ? 'folders' : 'folder';
  return request.multiple ? 'files' : 'file';
}

export function titleOf(request: FileRequest): string {
  if (request.title) return request.title;
  if (request.kind === 'save') return 'Save File';
  return request.directory ? 'Open Folder' : 'Open File';
}

/** The label of the button that chooses. */
export function acceptLabel(mode: ChooserMode): string {
  return mode === 'save' ? 'Save' : 'Open';
}

export function foldersOnly(mode: ChooserMode): boolean {
  return mode === 'folder' || mode === 'folders';
}

/** "/a/b" -> "/a"; "/a" and "/" -> "/". */
export function parentFolder(path: string): string {
  const at = path.lastIndexOf('/');
  return at <= 0 ? '/' : path.slice(0, at);
}

/** The last name of a path ("" for "/"). */
export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

/**
 * The absolute path a typed text names: an absolute path as it stands, "~" for the home
 * folder, anything else below `folder`; "." and ".." steps are resolved and repeated
 * slashes dropped (as the system resolves them, without following links).
 */
export function resolveTyped(text: string, folder: string, home: string): string {
  let full: string;
  if (text.startsWith('/')) full = text;
  else if (text === '~' || text.startsWith('~/')) full = home + text.slice(1);
  else full = joinPath(folder, text);
  const steps: string[] = [];
  for (const step of full.split('/')) {
    if (step === '' || step === '.') continue;
    if (step === '..') steps.pop();
    else steps.push(step);
  }
  return `/${steps.join('/')}`;
}

/**
 * Where completion looks and what it completes: the folder the typed text points into and
 * the beginning of the name after its last "/".
 */
export function splitTyped(text: string, folder: string, home: string): { folder: string; partial: string } {
  const at = text.lastIndexOf('/');
  if (at < 0) return { folder: text === '~' ? home : folder, partial: text === '~' ? '' : text };
  const head = text.slice(0, at + 1);
  return { folder: resolveTyped(head, folder, home), partial: text.slice(at + 1) };
}

/** The longest beginning that every name shares. */
export function commonPrefix(names: readonly string[]): string {
  if (names.length === 0) return '';
  let prefix = names[0];
  for (const name of names.slice(1)) {
    let n = 0;
    while (n < prefix.length && n < name.length && prefix[n] === name[n]) n += 1;
    prefix = prefix.slice(0, n);
  }
  return prefix;
}

/** A name matches a filter when it ends with one of its extensions, in any case; "*" matches every name. */
export function matchesFilter(name: string, filter: DialogFilter | undefined): boolean {
  if (!filter || filter.extensions.length === 0) return true;
  const lower = name.toLowerCase();
  return filter.extensions.some((ext) => ext === '*' || lower.endsWith(`.${ext.toLowerCase()}`));
}

export interface ShownOptions {
  foldersOnly: boolean;
  filter?: DialogFilter;
  showHidden: boolean;
}

/** The rows of a folder as the chooser lists them: folders first, each group in the listing's order. */
export function shownEntries(entries: readonly ChooserEntry[], options: ShownOptions): ChooserEntry[] {
  const visible = entries.filter((e) => options.showHidden || !e.name.startsWith('.'));
  const folders = visible.filter((e) => e.isDir);
  if (options.foldersOnly) return folders;
  return [...folders, ...visible.filter((e) => !e.isDir && matchesFilter(e.name, options.filter))];
}

/** The rows whose names start with `partial` (exactly: names on Linux differ by case). */
export function completionsOf(entries: readonly ChooserEntry[], partial: string, onlyFolders: boolean): ChooserEntry[] {
  return entries.filter((e) => e.name.startsWith(partial) && (!onlyFolders || e.isDir));
}

/** Why a name cannot be a file's name, or null when it can. */
export function nameProblem(name: string): string | null {
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(name)) return 'A file name cannot hold control characters.';
  if (name === '.' || name === '..') return `"${name}" cannot be a file's name.`;
  return null;
}

/** What the path typed or picked is, as the chooser found it (null: nothing is there). */
export interface FoundPath {
  path: string;
  isDir: boolean;
}

/** What choosing a path does: opens a folder in the chooser, answers, asks first, or refuses with a text. */
export type ChoiceOutcome =
  | { kind: 'enter'; folder: string }
  | { kind: 'answer'; path: string }
  | { kind: 'confirm-replace'; path: string; question: string }
  | { kind: 'refuse'; text: string };

/**
 * The outcome of choosing `path` in `mode`. `found` is what is at the path; `parentFound`
 * what is at its folder (asked only for a save of a name that does not exist yet).
 */
export function choiceOutcome(
  mode: ChooserMode,
  path: string,
  found: FoundPath | null,
  parentFound: FoundPath | null,
): ChoiceOutcome {
  const name = baseName(path);
  const problem = path === '/' ? null : nameProblem(name);
  if (problem) return { kind: 'refuse', text: problem };
  if (mode === 'save') {
    if (found?.isDir) return { kind: 'enter', folder: path };
    if (found) {
      return { kind: 'confirm-replace', path, question: `A file named "${name}" already exists. Do you want to replace it?` };
    }
    const folder = parentFolder(path);
    if (!parentFound) return { kind: 'refuse', text: `The folder "${folder}" does not exist.` };
    if (!parentFound.isDir) return { kind: 'refuse', text: `"${folder}" is not a folder.` };
    return { kind: 'answer', path };
  }
  if (!found) return { kind: 'refuse', text: `"${path}" does not exist.` };
  if (foldersOnly(mode)) {
    if (!found.isDir) return { kind: 'refuse', text: `"${name}" is a file. Choose a folder.` };
    return { kind: 'answer', path };
  }
  if (found.isDir) return { kind: 'enter', folder: path };
  return { kind: 'answer', path };
}

/** The answer a file dialog gives for the chosen paths, shaped as the system's dialog shapes it. */
export function answerOf(request: FileRequest, paths: readonly string[]): string | string[] | null {
  if (paths.length === 0) return null;
  if (request.kind === 'open' && request.multiple) return [...paths];
  return paths[0];
}

/**
 * Where the chooser starts and the name it offers: a default path that is a folder opens
 * there; a file's path opens its folder (and, for a save, offers its name); a bare name
 * (a save of an untitled tab) is offered in `fallback`.
 */
export function startOf(defaultPath: string | null | undefined, save: boolean, fallback: string): { folder: string; name: string } {
  if (!defaultPath) return { folder: fallback, name: '' };
  if (!defaultPath.startsWith('/')) return { folder: fallback, name: save ? baseName(defaultPath) : '' };
  return { folder: parentFolder(defaultPath), name: baseName(defaultPath) };
}
