// The guards that protect unsaved tab text from git actions: which open files
// of a repository hold unsaved text, how each kind of action guards them, and
// every question and notice the git views show before and after an action.
// Pure functions; the git views decide when to call them.

import { baseName, isAtOrInside, pathKey, relativePath } from '../core/paths';
import { missingFilesText, nameList } from '../documents';

/** What the git views hand in for each open tab. */
export interface GuardTab {
  id: string;
  kind: string;
  path: string | null;
  dirty: boolean;
  /** Dirty only because its file vanished from the disk. */
  missingOnly?: boolean;
  /** A compare tab's two sides. */
  sides?: Partial<Record<'left' | 'right', GuardSide>>;
}

export interface GuardSide {
  which: 'left' | 'right';
  path: string | null;
  dirty: boolean;
  /** An editable side whose source is a file. */
  editable: boolean;
}

export type UnsavedRef = { id: string } | { id: string; side: 'left' | 'right' };

/** One file with unsaved text, however many tabs and sides show it. */
export interface UnsavedFile {
  path: string;
  name: string;
  /** The path relative to the given root, else the name. */
  rel: string;
  docs: UnsavedRef[];
}

export type GuardKind = 'dialog' | 'sentence' | 'never';

export interface GitAction {
  kind: string;
  /** The branch, commit or tag the action names. */
  name?: string;
  /** The current branch, for merge and rebase. */
  branch?: string;
  /** The operation's name, for continue and abort. */
  noun?: string;
}

export function unsavedFiles(
  tabs: readonly GuardTab[],
  keep: (path: string) => boolean,
  root?: string | null,
): UnsavedFile[] {
  const byKey = new Map<string, UnsavedFile>();
  const add = (path: string, ref: UnsavedRef) => {
    if (!keep(path)) return;
    const key = pathKey(path);
    let entry = byKey.get(key);
    if (!entry) {
      const name = baseName(path);
      const rel = root ? relativePath(root, path) : null;
      entry = { path, name, rel: rel ? rel : name, docs: [] };
      byKey.set(key, entry);
    }
    entry.docs.push(ref);
  };
  for (const tab of tabs) {
    if ((tab.kind === 'text' || tab.kind === 'big') && tab.path && tab.dirty && !tab.missingOnly) {
      add(tab.path, { id: tab.id });
    } else if (tab.kind === 'diff' && tab.sides) {
      for (const side of [tab.sides.left, tab.sides.right]) {
        if (side && side.path && side.dirty && side.editable) add(side.path, { id: tab.id, side: side.which });
      }
    }
  }
  return [...byKey.values()];
}

/** The root with the longest key among those the path lies in, or null. */
export function deepestRoot(path: string, roots: readonly string[]): string | null {
  let best: string | null = null;
  for (const root of roots) {
    if (!isAtOrInside(path, root)) continue;
    if (best === null || pathKey(root).length > pathKey(best).length) best = root;
  }
  return best;
}

/** Unsaved files whose deepest known repository is `root`: a nested repository keeps its own files. */
export function unsavedFilesOfRepo(
  tabs: readonly GuardTab[],
  root: string,
  roots: readonly string[],
): UnsavedFile[] {
  const rootKey = pathKey(root);
  const all = roots.some((r) => pathKey(r) === rootKey) ? [...roots] : [...roots, root];
  return unsavedFiles(
    tabs,
    (path) => {
      const deepest = deepestRoot(path, all);
      return deepest !== null && pathKey(deepest) === rootKey;
    },
    root,
  );
}

export function unsavedFilesOfPaths(
  tabs: readonly GuardTab[],
  paths: readonly string[],
  root: string | null = null,
): UnsavedFile[] {
  const keys = new Set(paths.map(pathKey));
  return unsavedFiles(tabs, (path) => keys.has(pathKey(path)), root);
}

const GUARDS: Readonly<Record<string, GuardKind>> = (() => {
  const table: Record<string, GuardKind> = {};
  const rows: Array<[GuardKind, string[]]> = [
    ['dialog', ['switch', 'checkout', 'pull', 'merge', 'rebase', 'history', 'cherry-pick', 'revert', 'stash', 'stash-apply', 'continue']],
    ['sentence', ['discard', 'reset-hard', 'abort', 'take-side']],
    [
      'never',
      ['fetch', 'push', 'force-push', 'commit', 'stage', 'unstage', 'resolve', 'reset-soft', 'reset-mixed', 'undo', 'reword-tip', 'branch', 'tag', 'ref', 'stash-drop'],
    ],
  ];
  for (const [guard, kinds] of rows) for (const kind of kinds) table[kind] = guard;
  return table;
})();

/** How an action guards unsaved text; null for a kind this table does not know. */
export function gitGuardKind(kind: string): GuardKind | null {
  return Object.hasOwn(GUARDS, kind) ? GUARDS[kind] : null;
}

/** A git path: relative to the longest root it starts with (followed by "/"), else the path itself. */
export function relativeToRoot(path: string, roots: readonly string[]): string {
  let best = '';
  for (const root of roots) {
    const prefix = pathKey(root);
    if (prefix !== '' && path.startsWith(prefix === '/' ? '/' : prefix + '/') && prefix.length > best.length) best = prefix;
  }
  if (best === '') return path;
  return path.slice(best === '/' ? 1 : best.length + 1);
}

/** The first `most` items on lines of their own, then a line that counts the others. */
export function lineList(items: readonly string[], most = 10): string {
  const lines = items.slice(0, most);
  if (items.length > most) lines.push(`and ${items.length - most} more`);
  return lines.join('\n');
}


export function actionDoing(action: GitAction): string {
  switch (action.kind) {
    case 'switch': return `Switching to ${action.name}`;
    case 'checkout': return `Checking out ${action.name}`;
    case 'pull': return 'Pulling';
    case 'merge': return `Merging ${action.name} into ${action.branch || 'the current commit'}`;
    case 'rebase': return `Rebasing ${action.branch || 'the branch'} onto ${action.name}`;
    case 'history': return 'Rewriting commits';
    case 'cherry-pick': return `Cherry-picking ${action.name}`;
    case 'revert': return `Reverting ${action.name}`;
    case 'stash': return 'Stashing';
    case 'stash-apply': return 'Applying the stash';
    case 'continue': return `Continuing ${action.noun || 'the operation'}`;
    default: return 'This';
  }
}

export function actionAfter(action: GitAction): string {
  switch (action.kind) {
    case 'switch': return `after switching to ${action.name}`;
    case 'checkout': return `after checking out ${action.name}`;
    case 'pull': return 'after the pull';
    case 'merge': return 'after the merge';
    case 'rebase': return 'after the rebase';
    case 'history': return 'after rewriting the commits';
    case 'cherry-pick': return 'after the cherry-pick';
    case 'revert': return 'after the revert';
    case 'stash': return 'after stashing';
    case 'stash-apply': return 'after applying the stash';
    case 'continue': return `after continuing ${action.noun || 'the operation'}`;
    case 'discard': return 'after the discard';
    case 'reset-hard': return 'after the reset';
    case 'abort': return `after aborting ${action.noun || 'the operation'}`;
    default: return 'now';
  }
}

const NOT_DONE: Readonly<Record<string, string>> = {
  switch: 'Not switched',
  checkout: 'Not checked out',
  pull: 'Not pulled',
  merge: 'Not merged',
  rebase: 'Not rebased',
  history: 'Nothing was rewritten',
  'cherry-pick': 'Not cherry-picked',
  revert: 'Not reverted',
  stash: 'Nothing was stashed',
  'stash-apply': 'The stash was not applied',
  continue: 'Not continued',
};

export function notDoneText(action: GitAction): string {
  return Object.hasOwn(NOT_DONE, action.kind) ? NOT_DONE[action.kind] : 'Nothing was done';
}

export type GuardAnswer = 'save' | 'continue' | 'cancel';

export interface GuardDialog {
  title: string;
  text: string;
  choices: Array<{ label: string; value: GuardAnswer; kind?: 'primary'; default?: boolean; cancel?: boolean }>;
}

export function unsavedGuardDialog(action: GitAction, files: readonly UnsavedFile[]): GuardDialog {
  const one = files.length === 1;
  const title = one ? `Unsaved changes in ${files[0].name}` : `Unsaved changes in ${files.length} open files`;
  const stash = action.kind === 'stash';
  const opening = stash
    ? `A stash takes the files as they are on disk, so the unsaved changes in ${one ? 'this open file' : 'these open files'} would not be in it:`
    : `${actionDoing(action)} can rewrite files in this repository, and ${one ? 'this open file has' : 'these open files have'} unsaved changes:`;
  const closing = stash
    ? one
      ? 'Save it first to stash it too, or continue and keep the unsaved text in its tab.'
      : 'Save them first to stash them too, or continue and keep the unsaved text in their tabs.'
    : one
      ? 'Save it first, or continue and keep the unsaved text in its tab.'
      : 'Save them first, or continue and keep the unsaved text in their tabs.';
  return {
    title,
    text: `${opening}\n\n${lineList(files.map((f) => f.rel))}\n\n${closing}`,
    choices: [
      { label: one ? 'Save' : 'Save All', value: 'save', kind: 'primary', default: true },
      { label: 'Continue Without Saving', value: 'continue' },
      { label: 'Cancel', value: 'cancel', cancel: true },
    ],
  };
}

export function notSavedText(action: GitAction, names: readonly string[]): string {
  return `${notDoneText(action)}: ${nameList(names)} could not be saved.`;
}

export function missingText(action: GitAction | null, names: readonly string[]): string {
  return missingFilesText(action ? actionAfter(action) : null, names);
}

/** Whether the notice of reloaded files follows the action. */
export function announcesReload(kind: string): boolean {
  return !['stash', 'stash-apply', 'discard', 'take-side'].includes(kind);
}

function firstTen(items: readonly string[]): string {
  const shown = items.slice(0, 10).join(', ');
  return items.length > 10 ? `${shown}, and ${items.length - 10} more` : shown;
}

/** The sentence an action's own question adds about the unsaved edits it loses; "" for none. */
export function lostEditsText(kind: string, files: readonly UnsavedFile[]): string {
  if (files.length === 0) return '';
  if (kind === 'discard') {
    const tabs = files.length === 1 ? 'tab' : 'tabs';
    return `Unsaved edits in ${files.length} open ${tabs} are lost too: ${firstTen(files.map((f) => f.name))}.`;
  }
  const what = kind === 'abort' ? 'abort' : 'reset';
  return `Unsaved edits in open tabs are lost too where the ${what} rewrites the file: ${firstTen(files.map((f) => f.rel))}.`;
}

/** The question before discarding `count` files, `untracked` of them untracked; `label` names them. */
export function discardText(label: string, count: number, untracked: number, files: readonly UnsavedFile[]): string {
  if (untracked === count) {
    const verb = count === 1 ? 'is' : 'are';
    let text = `${label} ${verb} not tracked by git and will be moved to the Trash.`;
    if (files.length > 0) {
      text += count === 1 ? ' The unsaved edits in its open tab are lost.' : ` ${lostEditsText('discard', files)}`;
    }
    return text;
  }
  if (count === 1 && files.length > 0) {
    return `Your changes to ${label} will be lost, including the unsaved edits in its open tab. Open tabs reload the committed text.`;
  }
  let text = `Your changes to ${label} will be lost`;
  if (untracked > 0) {
    text += untracked === 1 ? ` (${untracked} untracked file goes to the Trash)` : ` (${untracked} untracked files go to the Trash)`;
  }
  text += '.';
  if (files.length > 0) text += ` ${lostEditsText('discard', files)}`;
  return `${text} Open tabs reload the committed text.`;
}
