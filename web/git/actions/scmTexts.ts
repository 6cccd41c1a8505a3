// The words and small predicates the stash actions, the remote actions and the Source
// Control panel share. Pure functions: nothing here keeps state or calls the back end.

import { baseName } from '../../core/paths';
import type { RepoStatus, StatusFile } from '../status';
import { countText, finishFirstText } from '../texts';

/** "", "a", "a and b", "a, b and c", "a, b, c and 2 more". */
export function listText(names: readonly string[]): string {
  if (names.length === 0) return '';
  if (names.length === 1) return names[0];
  if (names.length <= 4) return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
  return `${names.slice(0, 3).join(', ')} and ${names.length - 3} more`;
}

/** A stash's title and branch, read from the subject git wrote. */
export function parseStashSubject(subject: string): { title: string; branch: string | null } {
  const named = (b: string) => (b === '(no branch)' ? null : b);
  const wip = /^WIP on ([^:]+): (.*)$/s.exec(subject);
  if (wip) return { title: `WIP at ${wip[2]}`, branch: named(wip[1]) };
  const on = /^On ([^:]+): (.*)$/s.exec(subject);
  if (on) return { title: on[2], branch: named(on[1]) };
  return { title: subject, branch: null };
}

export function stashMeta(branch: string | null, time: string): string {
  return `${branch ?? 'no branch'} · ${time}`;
}

export function countUntracked(files: readonly StatusFile[]): { tracked: number; untracked: number } {
  let untracked = 0;
  for (const f of files) if (f.untracked) untracked += 1;
  return { tracked: files.length - untracked, untracked };
}

export type StashOp = 'stash' | 'apply' | 'pop' | 'drop';

/** Why a stash action cannot run now, or null. */
export function blockedReason(repo: RepoStatus, action: string): string | null {
  if (!repo.head) return action === 'stash' ? 'Make a first commit before stashing' : 'This repository has no commits yet';
  if (repo.operation) return finishFirstText(repo.operation);
  if (repo.files.some((f) => f.conflicted)) return 'Resolve the conflicts first';
  if (action === 'stash' && repo.files.length === 0) return 'There are no uncommitted changes to stash';
  return null;
}

export function stashDoneText(action: StashOp, title: string, count = 0): string {
  switch (action) {
    case 'stash': {
      const message = title.trim();
      return `Stashed ${countText(count, 'file')}${message ? `: ${message}` : ''}`;
    }
    case 'apply':
      return `Applied stash: ${title}. It is still in the list.`;
    case 'pop':
      return `Popped stash: ${title}`;
    case 'drop':
      return `Dropped stash: ${title}`;
  }
}

const toBackslashes = (path: string) => path.replace(/\//g, '\\');

/** A failed apply or pop, in words the user can act on. */
export function stashErrorText(error: string, verb: string): string {
  const text = error.startsWith('Error: ') ? error.slice('Error: '.length) : error;
  const lines = text
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '' && !l.toLowerCase().startsWith('hint:'));
  if (lines.some((l) => /no longer exists/i.test(l))) return 'That stash no longer exists.';
  const present = lines.map((l) => /^(.+) already exists, no checkout$/.exec(l)?.[1]).filter((p): p is string => !!p);
  if (present.length > 0) {
    const one = present.length === 1;
    return `${listText(present.map(toBackslashes))} ${one ? 'is' : 'are'} already in the folder, and this stash holds ${
      one ? 'an untracked file with that name' : 'untracked files with those names'
    }. Move or delete ${one ? 'it' : 'them'}, then ${verb} again.`;
  }
  const at = lines.findIndex((l) => /would be overwritten/i.test(l));
  if (at >= 0) {
    const paths: string[] = [];
    for (const line of lines.slice(at + 1)) {
      if (/^(please |aborting|error:|fatal:|the stash entry)/i.test(line)) break;
      paths.push(line);
    }
    if (paths.length > 0) {
      return `${listText(paths.map(toBackslashes))} ${paths.length === 1 ? 'has' : 'have'} uncommitted changes that this stash would overwrite. Commit or stash them first, then ${verb} again.`;
    }
  }
  return lines.join('\n');
}

export interface StashQuestion {
  title: string;
  text: string;
  drop: string;
  cancel: string;
}

export function dropStashQuestion(
  stash: { title: string; branch: string | null },
  time: string,
  count: number | null,
): StashQuestion {
  let text = `"${stash.title}" (`;
  if (count !== null) text += `${countText(count, 'file')}, `;
  text += 'made ';
  if (stash.branch) text += `on ${stash.branch} `;
  text += `${time}) will be deleted. Its changes are not in your files or in any commit, and Ombrix cannot bring it back.`;
  return { title: 'Drop this stash?', text, drop: 'Drop Stash', cancel: 'Cancel' };
}

export function dropAfterConflictsQuestion(title: string): { title: string; text: string; drop: string; keep: string } {
  return {
    title: 'Conflicts resolved: drop the stash?',
    text: `The conflicts are resolved. Where you kept Incoming (the stash), the changes of "${title}" are now in your files; where you kept Current, they are only in the stash. It is still in the list: drop it only if you no longer need any of it.`,
    drop: 'Drop Stash',
    keep: 'Keep Stash',
  };
}

export function hasStashConflicts(repo: RepoStatus): boolean {
  return !repo.operation && repo.files.some((f) => f.conflicted);
}

export const stashConflictTexts = {
  badge: 'Stash conflicts',
  badgeTitle:
    'A stash came back with conflicts: resolve the files under Merge Changes (Current on a row keeps that file as it was). The stash is kept in the Stashes list.',
  rowMark: 'applied with conflicts',
  sidesNote: 'Stash: Current is your files as they are now, Incoming is the stash.',
  lastFilePop: 'It is the last file: after this, Ombrix offers to drop the stash.',
  lastFile: "It is the last file: after this the stash's changes are in your files (nothing is committed for you).",
  commitTitle:
    'Open each file under Merge Changes, fix the conflict, save, and mark it resolved with +. Nothing is committed for you.',
} as const;

export function stashSideTitle(side: 'ours' | 'theirs'): string {
  const start =
    side === 'ours'
      ? "Resolve by keeping the whole file as it is now, without the stash's changes to it"
      : "Resolve by taking the stash's version of the whole file (deletes it if the stash deleted it)";
  return `${start}. ${stashConflictTexts.sidesNote}`;
}

export function stashConflictMessage(title: string, popped: boolean, conflicted: number): string {
  const them = conflicted === 1 ? 'it' : 'them';
  return `Stash ${title} conflicts with your files in ${countText(conflicted, 'file')}. Resolve ${them} under Merge Changes. ${
    popped ? 'The stash is kept until you drop it.' : 'The stash stays in the list.'
  }`;
}

export function stashConflictToast(conflicted: number): string {
  return conflicted === 1
    ? 'A stash was applied with conflicts: 1 file has conflicts. Resolve it in Source Control.'
    : `A stash was applied with conflicts: ${conflicted.toLocaleString()} files have conflicts. Resolve them in Source Control.`;
}

/** The first readable line of a failed remote check. */
export function remoteCheckError(error: unknown): string {
  let text = error instanceof Error ? error.message : String(error ?? '');
  if (text.startsWith('Error: ')) text = text.slice('Error: '.length);
  for (const raw of text.split('\n')) {
    const line = raw.replace(/^(fatal|error): /, '').trim();
    if (line !== '') return line;
  }
  return 'the remote could not be reached';
}

/** The toast after a pull: whether git said there was nothing new. */
export function pullDoneText(answer: string): string {
  const lines = answer.split('\n').filter((l) => l.trim() !== '');
  const last = lines[lines.length - 1] ?? '';
  return /up to date/i.test(last) ? 'Already up to date.' : 'Pulled.';
}

/** The busy text of a network operation. */
export function remoteBusyText(op: string): string {
  if (op === 'fetch') return 'Fetching…';
  if (op.startsWith('pull')) return 'Pulling…';
  return 'Pushing…';
}

/** Whether a remote URL is on GitHub's web host. */
export function isGithubUrl(url: string): boolean {
  return /github\.com[:/]/i.test(url);
}

/** A remote's address as the Repository section shows it. */
export function remoteDisplayUrl(url: string): string {
  return url
    .replace(/^(https?:\/\/)[^@/]*@/i, '$1')
    .replace(/^https?:\/\//i, '')
    .replace(/\.git$/i, '');
}

/** Whether an address may be handed to the system browser: HTTP and HTTPS only. */
export function isWebAddress(url: string): boolean {
  return /^https?:\/\/[^\s]+$/i.test(url);
}

/** How long ago a time in seconds was, from `now` in milliseconds. */
export function relativeTime(seconds: number, now = Date.now()): string {
  const diff = Math.max(0, Math.round(now / 1000 - seconds));
  if (diff < 45) return 'just now';
  const steps: Array<[number, string]> = [
    [60, 'minute'],
    [3600, 'hour'],
    [86400, 'day'],
    [604800, 'week'],
    [2629800, 'month'],
    [31557600, 'year'],
  ];
  let unit = steps[0];
  for (const step of steps) if (diff >= step[0] * 0.95) unit = step;
  const n = Math.max(1, Math.round(diff / unit[0]));
  return `${n} ${unit[1]}${n === 1 ? '' : 's'} ago`;
}

/** The message of a commit that Nothing-is-staged asks about. */
export function conflictCommitText(conflicts: number, operation: boolean): string {
  const abort = operation ? ', or abort' : '';
  return conflicts === 1
    ? `1 file still has conflicts. Resolve it under Merge Changes (then mark it resolved with +)${abort}.`
    : `${conflicts.toLocaleString()} files still have conflicts. Resolve them under Merge Changes (then mark each resolved with +)${abort}.`;
}

/** The commit button's tooltip: the first reason that applies, or null. */
export function commitTooltip(p: {
  conflicts: number;
  operation: string | null;
  busy: boolean;
  nothing: boolean;
  emptyMessage: boolean;
}): string | null {
  if (p.conflicts > 0 && !p.operation) return stashConflictTexts.commitTitle;
  if (p.conflicts > 0) {
    return 'Open each file under Merge Changes, fix the conflict, save, and mark it resolved with +. Then commit to finish, or Abort to go back.';
  }
  if (p.busy) return 'Another git action is running.';
  if (p.nothing) return 'There is nothing to commit.';
  if (p.emptyMessage) return 'Type a commit message first.';
  return null;
}

/** A path's file name for messages. */
export function fileNameOf(path: string): string {
  return baseName(path);
}
