// The Source Control panel's own words: row tooltips, folders, the conflict side titles,
// the header buttons' titles and the empty-repository note. Pure functions.

import { isAtOrInside } from '../../core/paths';
import type { RepoStatus, StatusFile } from '../status';
import { baseName, kindLabels, operationTextsOf, type ChangeGroup, type ChangeKind } from '../texts';

/** The folder of a file below the root, without the file name; "" for a file in the root. */
export function relativeFolder(root: string, path: string): string {
  if (!isAtOrInside(path, root)) return '';
  const rel = path.slice(root.length).replace(/^\/+/, '');
  const cut = rel.lastIndexOf('/');
  return cut < 0 ? '' : rel.slice(0, cut);
}

export function fileRowTooltip(file: StatusFile, group: ChangeGroup, kind: ChangeKind): string {
  let second = kindLabels[kind];
  if (kind === 'renamed' && file.origPath) second += ` (from ${baseName(file.origPath)})`;
  if (group === 'staged') second += ', staged';
  const third =
    group === 'conflict'
      ? 'Click to open the file and resolve the conflict, then mark it resolved with +'
      : 'Click to see the change, double-click to open the file';
  return `${file.path}\n${second}\n${third}`;
}

export function sideTitles(operation: string): { ours: string; theirs: string } {
  if (operation === 'rebase') {
    return {
      ours: 'Resolve by taking the version on the branch you are rebasing onto, for the whole file (deletes it if that side deleted it)',
      theirs: "Resolve by taking your own commit's version of the whole file (deletes it if your commit deleted it)",
    };
  }
  return {
    ours: "Resolve by taking your branch's version of the whole file (deletes it if your branch deleted it)",
    theirs: 'Resolve by taking the incoming version of the whole file (deletes it if the incoming side deleted it)',
  };
}

export function pullTitle(repo: RepoStatus): string {
  return repo.behind > 0 ? `Pull (${repo.behind.toLocaleString()} incoming)` : 'Pull';
}

export function pushTitle(repo: RepoStatus): string {
  if (repo.remotes.length === 0) return 'Push (add a remote first)';
  let title = 'Push';
  if (repo.ahead > 0) title += ` (${repo.ahead.toLocaleString()} outgoing)`;
  if (!repo.upstream) title += ' (publishes the branch)';
  return title;
}

export function branchText(repo: RepoStatus): string {
  if (repo.branch) return repo.branch;
  if (repo.head) return `${repo.head.slice(0, 7)} (detached)`;
  return 'no commits yet';
}

export function commitPlaceholder(repo: RepoStatus): string {
  const op = repo.operation ? operationTextsOf(repo.operation) : null;
  if (op?.continueLabel && op.placeholder) return op.placeholder;
  return `Message (Ctrl+Enter to commit${repo.branch ? ` on ${repo.branch}` : ''})`;
}

export function emptyRepoNote(repo: RepoStatus): string {
  if (repo.operation) {
    const t = operationTextsOf(repo.operation);
    if (!t.continueLabel) {
      if (repo.operation === 'merge') {
        return 'The merge changes none of your files: what it brings is already on the branch. Commit to record the merge, or Abort.';
      }
      return `Nothing is left to commit for ${t.noun.replace(/^the /, 'this ')}: its changes are already on the branch. Press Skip to move on, or Abort.`;
    }
  }
  return 'No uncommitted changes.';
}

/** The commit button's enabled state. */
export function commitDisabled(p: {
  busy: boolean;
  conflicts: number;
  continueLabel: string | null;
  amend: boolean;
  message: string;
  changed: number;
  merging: boolean;
}): boolean {
  if (p.busy || p.conflicts > 0) return true;
  if (p.continueLabel || p.amend) return false;
  if (p.message.trim() === '') return true;
  return p.changed === 0 && !p.merging;
}

/** The last path component, or the whole path when it has none. */
export function lastComponent(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  const name = trimmed.slice(trimmed.lastIndexOf('/') + 1);
  return name || path;
}

/** The conflicted and staged files, counted as the groups count them. */
export function changeCounts(files: readonly StatusFile[]): { conflicts: number; staged: number } {
  let conflicts = 0;
  let staged = 0;
  for (const f of files) {
    if (f.conflicted) conflicts += 1;
    else if (!f.untracked && f.index !== '.') staged += 1;
  }
  return { conflicts, staged };
}
