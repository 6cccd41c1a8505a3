// The words the git views show for status records, operations and git's errors. Pure
// functions: nothing here keeps state or calls the back end.

import { baseName as pathBaseName, pathKey } from '../core/paths';
import type { RepoStatus, StatusFile } from './status';

/** How a changed path is shown. */
export type ChangeKind = 'modified' | 'added' | 'deleted' | 'renamed' | 'untracked' | 'conflict';

/** The one-letter mark of each kind. */
export const kindLetters: Readonly<Record<ChangeKind, string>> = {
  modified: 'M',
  added: 'A',
  deleted: 'D',
  renamed: 'R',
  untracked: 'U',
  conflict: '!',
};

/** The label of each kind. */
export const kindLabels: Readonly<Record<ChangeKind, string>> = {
  modified: 'Modified',
  added: 'Added',
  deleted: 'Deleted',
  renamed: 'Renamed',
  untracked: 'Untracked',
  conflict: 'Conflict',
};

/** The weight of each kind when a folder stands for the files below it: the heaviest wins. */
export const kindPriority: Readonly<Record<ChangeKind, number>> = {
  modified: 3,
  added: 2,
  deleted: 1,
  renamed: 2,
  untracked: 1,
  conflict: 5,
};

/** The kind of a changed file as a whole. */
export function changeKind(file: StatusFile): ChangeKind {
  if (file.conflicted) return 'conflict';
  if (file.untracked) return 'untracked';
  if (file.index === 'D' || file.worktree === 'D') return 'deleted';
  if (file.index === 'R' || file.index === 'C') return 'renamed';
  if (file.index === 'A' && (file.worktree === '.' || file.worktree === 'M')) return 'added';
  return 'modified';
}

/** The groups of the Source Control panel. */
export type ChangeGroup = 'conflict' | 'staged' | 'changes';

export interface GroupedChanges {
  conflict: StatusFile[];
  staged: StatusFile[];
  changes: StatusFile[];
}

/** The text after the last separator. */
export function baseName(path: string): string {
  return pathBaseName(path);
}

// One collator for every comparison: `localeCompare` builds one per call, which a list of
// many thousand files cannot afford.
const compareNames = new Intl.Collator().compare;

interface Named {
  file: StatusFile;
  name: string;
}

function byName(a: Named, b: Named): number {
  const named = compareNames(a.name, b.name);
  if (named !== 0) return named;
  return a.file.path < b.file.path ? -1 : a.file.path > b.file.path ? 1 : 0;
}

/** Sorts by file name, then by path; each name is taken once, not at every comparison. */
function sortByName(files: readonly StatusFile[]): StatusFile[] {
  const named = files.map((file) => ({ file, name: baseName(file.path) }));
  named.sort(byName);
  return named.map((n) => n.file);
}

/**
 * The files in name order, from the same group as it was sorted before: the paths still in it
 * keep their order (the order of two paths depends on nothing else), and the paths new to it
 * are sorted alone and merged in, so a refresh that changes a few files sorts only those.
 */
function sortLike(files: readonly StatusFile[], before: readonly StatusFile[] | undefined): StatusFile[] {
  if (!before || before.length === 0) return sortByName(files);
  const fresh = new Map<string, StatusFile>();
  for (const file of files) fresh.set(file.path, file);
  if (fresh.size !== files.length) return sortByName(files); // a path twice: no order to keep
  const kept: StatusFile[] = [];
  for (const old of before) {
    const file = fresh.get(old.path);
    if (file === undefined) continue;
    kept.push(file);
    fresh.delete(old.path);
  }
  if (fresh.size === 0) return kept;
  const named = (file: StatusFile): Named => ({ file, name: baseName(file.path) });
  const out: StatusFile[] = [];
  let from = 0;
  for (const file of sortByName([...fresh.values()])) {
    const item = named(file);
    let low = from;
    let high = kept.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (byName(named(kept[mid]), item) < 0) low = mid + 1;
      else high = mid;
    }
    while (from < low) out.push(kept[from++]);
    out.push(file);
  }
  while (from < kept.length) out.push(kept[from++]);
  return out;
}

/**
 * Conflicts alone; a staged change and a working-tree change of one file put it in both groups.
 * With `before`, the grouping this gave for the files of the previous status, only the paths
 * new to a group are sorted.
 */
export function groupChanges(files: readonly StatusFile[], before?: GroupedChanges): GroupedChanges {
  const conflict: StatusFile[] = [];
  const staged: StatusFile[] = [];
  const changes: StatusFile[] = [];
  for (const file of files) {
    if (file.conflicted) {
      conflict.push(file);
      continue;
    }
    if (!file.untracked && file.index !== '.') staged.push(file);
    if (file.untracked || file.worktree !== '.') changes.push(file);
  }
  return {
    conflict: sortLike(conflict, before?.conflict),
    staged: sortLike(staged, before?.staged),
    changes: sortLike(changes, before?.changes),
  };
}

/** The kind of a file as one group shows it. */
export function groupedKind(file: StatusFile, group: ChangeGroup): ChangeKind {
  if (group === 'conflict') return 'conflict';
  if (group === 'staged') {
    if (file.index === 'A') return 'added';
    if (file.index === 'D') return 'deleted';
    if (file.index === 'R' || file.index === 'C') return 'renamed';
    return 'modified';
  }
  if (file.untracked) return 'untracked';
  if (file.worktree === 'D') return 'deleted';
  return 'modified';
}

/** The kind of one status letter of a changed-file list. */
export function letterKind(letter: string): ChangeKind {
  if (letter === '?') return 'untracked';
  if (letter === 'A') return 'added';
  if (letter === 'D') return 'deleted';
  if (letter === 'R' || letter === 'C') return 'renamed';
  return 'modified';
}

/** "1 file", "2 files". */
export function countText(n: number, word: string): string {
  return `${n.toLocaleString()} ${word}${n === 1 ? '' : 's'}`;
}

/** The texts of an operation in progress. */
export interface OperationTexts {
  badge: string;
  noun: string;
  item: string;
  continueLabel: string | null;
  abortLabel: string;
  placeholder: string | null;
  sidesNote: string;
}

/** The texts of each operation `git_status` reports. */
export const operationTexts: Readonly<Record<string, OperationTexts>> = {
  merge: {
    badge: 'Merging',
    noun: 'the merge',
    item: 'commit',
    continueLabel: null,
    abortLabel: 'Abort Merge',
    placeholder: null,
    sidesNote: '',
  },
  rebase: {
    badge: 'Rebasing',
    noun: 'the rebase',
    item: 'commit',
    continueLabel: 'Continue Rebase',
    abortLabel: 'Abort Rebase',
    placeholder: "A rebase keeps each commit's own message: resolve the conflicts, then Continue Rebase",
    sidesNote: 'Rebasing: Current is the branch you are rebasing onto, Incoming is your own commit.',
  },
  am: {
    badge: 'Applying patches',
    noun: 'the patch series',
    item: 'patch',
    continueLabel: 'Continue Applying Patches',
    abortLabel: 'Abort Applying Patches',
    placeholder: 'Each patch keeps its own message: resolve the conflicts, then Continue Applying Patches',
    sidesNote: 'Applying patches: Current is your branch, Incoming is the patch.',
  },
  'cherry-pick': {
    badge: 'Cherry-picking',
    noun: 'the cherry-pick',
    item: 'commit',
    continueLabel: null,
    abortLabel: 'Abort Cherry-pick',
    placeholder: null,
    sidesNote: '',
  },
  revert: {
    badge: 'Reverting',
    noun: 'the revert',
    item: 'commit',
    continueLabel: null,
    abortLabel: 'Abort Revert',
    placeholder: null,
    sidesNote: '',
  },
};

/** The conflict bars' note after a stash came back with conflicts. */
export const stashSidesNote = 'Stash: Current is your files as they are now, Incoming is the stash.';

/** The texts of any operation, also one this table does not know. */
export function operationTextsOf(op: string): OperationTexts {
  if (Object.prototype.hasOwnProperty.call(operationTexts, op)) return operationTexts[op];
  return {
    badge: op,
    noun: `the ${op}`,
    item: 'commit',
    continueLabel: null,
    abortLabel: `Abort ${op.charAt(0).toUpperCase()}${op.slice(1)}`,
    placeholder: null,
    sidesNote: '',
  };
}

const HALTED =
  'Git could not make one of the new commits, so the history edit was undone: nothing was rewritten.';
const MESSAGE_FAILED =
  'Git could not give the commit its new message. The rebase is still stopped: Continue Rebase tries the message again, Abort puts the branch back as it was.';
const SIGNING =
  ' Commit signing is on (commit.gpgsign) and git could not sign: fix signing, or turn it off for this repository, and try again.';
const CONFLICT_STOP =
  'Stopped on a conflict. Resolve the files under Merge Changes in Source Control and commit, or press Abort to go back.';

/** The text shown for a git error that reached the interface. */
export function cleanGitError(error: unknown): string {
  let text = error instanceof Error ? error.message : String(error ?? '');
  if (text.startsWith('Error: ')) text = text.slice('Error: '.length);
  for (const [marker, sentence] of [
    ['ombrix-halted', HALTED],
    ['ombrix-message-failed', MESSAGE_FAILED],
  ] as const) {
    if (!text.startsWith(`${marker}: `)) continue;
    const rest = text.slice(marker.length + 2).trim();
    let out = sentence;
    if (/gpg|sign/i.test(rest)) out += SIGNING;
    if (rest !== '') out += `\n\n${rest}`;
    return out;
  }
  const lines = text
    .split('\n')
    .map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line).trim())
    .filter((line) => line !== '' && !line.toLowerCase().startsWith('hint:'));
  const conflicts = lines.filter((line) => line.startsWith('CONFLICT '));
  if (conflicts.length > 0) {
    let out = `${CONFLICT_STOP}\n\n${conflicts.slice(0, 3).join('\n')}`;
    if (conflicts.length > 3) out += `\n… and ${conflicts.length - 3} more`;
    return out;
  }
  return lines.join('\n');
}

/** The kinds of the remote bar. */
export type SyncKind = 'warn' | 'todo' | 'local' | 'ok';

/** How the branch stands against its upstream, in one sentence. */
export function syncSummary(
  changes: number,
  ahead: number,
  behind: number,
  upstream: string,
  rewritten?: string | null,
): { kind: SyncKind; text: string } {
  const a = changes > 0 ? countText(changes, 'uncommitted change') : '';
  const pushCount = countText(ahead, 'commit');
  const pullCount = countText(behind, 'commit');
  const stop = (s: string) => (a ? `${a}. ${s}` : s);
  const comma = (s: string) => (a ? `${a}, ${s}` : s);
  if (rewritten && behind > 0) {
    const old = behind === 1 ? 'old commit' : `${behind.toLocaleString()} old commits`;
    const them = behind === 1 ? 'it' : 'them';
    return {
      kind: 'warn',
      text: stop(`${rewritten} was rewritten: ${upstream} still has the ${old}. Force Push replaces ${them} with yours.`),
    };
  }
  if (ahead > 0 && behind > 0) {
    return {
      kind: 'warn',
      text: stop(
        `Diverged from ${upstream}: ${pushCount} to push, ${behind.toLocaleString()} to pull. Pull first, then push.`,
      ),
    };
  }
  if (behind > 0) return { kind: 'todo', text: comma(`${pullCount} to pull from ${upstream}.`) };
  if (ahead > 0) return { kind: 'todo', text: comma(`${pushCount} to push to ${upstream}.`) };
  if (changes > 0) return { kind: 'local', text: `${a}. Your commits match ${upstream}.` };
  return { kind: 'ok', text: `Everything is committed and matches ${upstream}.` };
}

/** The label of the commit button. */
export function commitButtonLabel(
  staged: number,
  all: number,
  amend: boolean,
  conflicts: number,
  operation: string | null,
): string {
  if (conflicts > 0) return `Resolve ${conflicts.toLocaleString()} Conflict${conflicts === 1 ? '' : 's'} First`;
  const continueLabel = operation ? operationTextsOf(operation).continueLabel : null;
  if (continueLabel) return continueLabel;
  if (amend) return 'Amend Last Commit';
  if (operation === 'merge' && all === 0) return 'Commit Merge';
  if (staged > 0) return `Commit ${staged.toLocaleString()} Staged`;
  if (all > 0) return `Commit All (${countText(all, 'file')})`;
  return 'Commit All';
}

/** "Finish or abort the merge first". */
export function finishFirstText(op: string): string {
  return `Finish or abort ${operationTextsOf(op).noun} first`;
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** What happened after Abort, Continue or Skip. */
export function operationDoneText(op: string, how: 'continue' | 'skip' | 'abort', stoppedAgain = false): string {
  const t = operationTextsOf(op);
  if (how === 'abort') return `Aborted ${t.noun}.`;
  if (stoppedAgain) return `${how === 'skip' ? `Skipped that ${t.item}` : 'Continued'}: ${t.noun} is on its next ${t.item}.`;
  return `${capitalised(t.noun)} is finished.`;
}

/** The note when the next step stopped on conflicts as well. */
export function conflictsAgainText(op: string, how: 'continue' | 'skip'): string {
  const t = operationTextsOf(op);
  let text = `${how === 'skip' ? `Skipped that ${t.item}` : 'Continued'}: the next ${t.item} has conflicts too. Resolve them`;
  if (t.continueLabel) text += `, then ${t.continueLabel}`;
  return `${text}.`;
}

/** The status bar's git item. */
export function statusBarItem(repo: RepoStatus, extra?: string | null): { text: string; tooltip: string } {
  const name = repo.branch ?? (repo.head ? `${repo.head} (detached)` : 'no commits');
  let arrows = '';
  if (repo.behind > 0) arrows += ` ↓${repo.behind.toLocaleString()}`;
  if (repo.ahead > 0) arrows += ` ↑${repo.ahead.toLocaleString()}`;
  const changed = repo.files.length;
  let text = name + (changed > 0 ? '*' : '') + arrows;
  if (extra) text += ` · ${extra}`;
  let tooltip = `${repo.root}\nBranch ${name}`;
  if (repo.upstream) tooltip += `, tracking ${repo.upstream}`;
  if (arrows) tooltip += ` (${repo.ahead.toLocaleString()} to push, ${repo.behind.toLocaleString()} to pull)`;
  if (changed > 0) tooltip += `\n${countText(changed, 'changed file')}`;
  tooltip += '\nClick to switch branch';
  return { text, tooltip };
}

/** The web address of a remote, or null when it has none this can tell. */
export function remoteWebUrl(url: string): string | null {
  const u = url.trim();
  const strip = (path: string) => {
    let p = path.replace(/\/+$/, '');
    if (p.endsWith('.git')) p = p.slice(0, -4);
    return p.replace(/\/+$/, '');
  };
  const http = /^https?:\/\/(?:[^@/]+@)?([^/:]+(?::\d+)?)\/(.+)$/i.exec(u);
  if (http) {
    const path = strip(http[2]);
    return path ? `https://${http[1]}/${path}` : null;
  }
  const ssh = /^(?:ssh:\/\/)?[^@/\s]+@([^/:\s]+)(?::\d+)?[:/](.+)$/i.exec(u);
  if (ssh) {
    const path = strip(ssh[2].replace(/^\/+/, ''));
    return path ? `https://${ssh[1]}/${path}` : null;
  }
  return null;
}

/** An HTTP or HTTPS address without the user part after its scheme. */
export function stripUrlUser(url: string): string {
  return url.replace(/^(https?:\/\/)[^@/]*@/i, '$1');
}

/** A GitHub repository name made of a folder's name. */
export function repoNameFor(folder: string): string {
  const name = pathBaseName(pathKey(folder.replace(/[\\/]+$/, '')));
  const cleaned = name
    .replace(/[^A-Za-z0-9._-]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 100);
  return cleaned === '' ? 'repository' : cleaned;
}

/** Whether git's text says that the remote repository does not exist. */
export function isRepoMissingError(text: string): boolean {
  if (!text) return false;
  return /repository .*not found|not found.*repository|does not appear to be a git repository|does not exist/i.test(text);
}

/** Whether a text holds a conflict marker line. */
export function hasConflictMarkers(text: string): boolean {
  return /^(?:<{7}|>{7})(?: |\r|$)/m.test(text);
}

/** The index of the next (direction 1) or previous change from `line`, wrapping around. */
export function nextChangeIndex(positions: readonly number[], line: number, direction: number): number {
  if (positions.length === 0) return -1;
  if (direction === 1) {
    const i = positions.findIndex((p) => p > line);
    return i < 0 ? 0 : i;
  }
  for (let i = positions.length - 1; i >= 0; i -= 1) if (positions[i] < line) return i;
  return positions.length - 1;
}

/** The id that stands for the working tree in commit lists and comparisons. */
export const uncommittedId = 'uncommitted';

export function isUncommitted(id: string | null | undefined): boolean {
  return id === uncommittedId;
}
