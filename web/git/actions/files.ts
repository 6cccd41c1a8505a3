// The panel's actions on changed files: staging, unstaging, discarding, taking a side of a
// conflict, marking conflicts resolved and committing (continue, skip and abort are the
// history flows').

import { ask } from '../../core/dialogs';
import { pathKey } from '../../core/paths';
import { appStore } from '../../core/store';
import { saveDocument } from '../../documents';
import { fs } from '../../files';
import { git } from '../api';
import { discardText } from '../guards';
import type { StatusFile } from '../status';
import { refreshGit, run, toast } from '../store';
import { baseName, hasConflictMarkers } from '../texts';
import { guardRecord, rewrite, unsavedAtPaths } from './guard';
import { conflictCommitText } from './scmTexts';

export function stage(root: string, paths: string[]): Promise<null | undefined> {
  return run('Staging…', () => git.stage(root, paths));
}

export function unstage(root: string, paths: string[]): Promise<null | undefined> {
  return run('Unstaging…', () => git.unstage(root, paths));
}

/** Discards the changes of the files after asking; untracked files go to the Trash. */
export async function discard(root: string, files: readonly StatusFile[]): Promise<void> {
  if (files.length === 0 || appStore.getState().git.busy) return;
  const name = files.length === 1 ? baseName(files[0].path) : `${files.length.toLocaleString()} files`;
  const untracked = files.filter((f) => f.untracked);
  const paths = files.map((f) => f.path);
  const unsaved = unsavedAtPaths(paths, root);
  const yes = await ask<boolean, boolean>(
    'Discard changes?',
    discardText(name, files.length, untracked.length, unsaved),
    [
      { label: 'Discard', kind: 'danger', value: true },
      { label: 'Cancel', cancel: true, default: true, value: false },
    ],
    false,
  );
  if (!yes) return;
  const record = guardRecord(root, { kind: 'discard' }, unsaved);
  record.closeGone = untracked.map((f) => f.path);
  await rewrite(record, 'Discarding…', () => git.discard(root, paths));
}

/** Resolves a conflicted file by taking one side whole. */
export async function takeSide(root: string, file: StatusFile, side: 'ours' | 'theirs'): Promise<void> {
  if (appStore.getState().git.busy) return;
  const name = baseName(file.path);
  const unsaved = unsavedAtPaths([file.path], root);
  if (unsaved.length > 0) {
    const which = side === 'ours' ? 'the current version' : 'the incoming version';
    const yes = await ask<boolean, boolean>(
      `Replace your edits to ${name}?`,
      `${name} has unsaved changes in its tab. Taking ${which} replaces the file and discards them.`,
      [
        { label: 'Replace', kind: 'danger', value: true },
        { label: 'Cancel', cancel: true, default: true, value: false },
      ],
      false,
    );
    if (!yes) return;
  }
  const record = guardRecord(root, { kind: 'take-side' }, unsaved);
  const answer = await rewrite(record, 'Resolving…', async () => {
    const result = await git.resolveSide(root, file.path, side);
    if (result === 'deleted') record.closeGone.push(file.path);
    return result;
  });
  if (answer === 'deleted') toast(`${name}: deleted (the ${side === 'ours' ? 'current' : 'incoming'} side had deleted it).`, 'success', 3500);
  else if (answer === 'kept') toast(`${name}: took the ${side === 'ours' ? 'current' : 'incoming'} version.`, 'success', 3500);
}

/** Stages conflicted files as resolved, warning when markers are still in them. */
export async function resolveConflicts(root: string, paths: string[]): Promise<boolean> {
  for (const path of paths) {
    const doc = appStore.getState().docs.find((d) => d.kind === 'text' && d.dirty && d.path && pathKey(d.path) === pathKey(path));
    if (doc && !(await saveDocument(doc.id))) return false;
  }
  const marked: string[] = [];
  for (const path of paths) {
    const file = await fs.readText(path).catch(() => null);
    if (file && hasConflictMarkers(file.content)) marked.push(baseName(path));
  }
  if (marked.length > 0) {
    let names = marked.slice(0, 5).join(', ');
    if (marked.length > 5) names += `, and ${marked.length - 5} more`;
    const one = marked.length === 1;
    const yes = await ask<boolean, boolean>(
      'Conflict markers are still in the file',
      `${names} still ${one ? 'contains' : 'contain'} the <<<<<<< / ======= / >>>>>>> lines git puts around a conflict. Marking ${
        one ? 'it' : 'them'
      } resolved would commit those lines as they are.`,
      [
        { label: 'Mark Resolved Anyway', kind: 'danger', value: true },
        { label: 'Cancel', cancel: true, default: true, value: false },
      ],
      false,
    );
    if (!yes) return false;
  }
  return (await stage(root, paths)) === null;
}

/** Commits the staged files (asking to stage all when none is); true when committed. */
export async function commit(root: string, message: string, amend = false): Promise<boolean> {
  if (appStore.getState().git.busy) return false;
  if (!message.trim() && !amend) {
    toast('Write a commit message first.', 'info');
    return false;
  }
  const repo = Object.values(appStore.getState().git.repos).find((r) => r.root === root);
  const files = repo?.files ?? [];
  const conflicts = files.filter((f) => f.conflicted).length;
  if (conflicts > 0) {
    toast(conflictCommitText(conflicts, !!repo?.operation), 'warning', 7000);
    return false;
  }
  const staged = files.filter((f) => !f.untracked && !f.conflicted && f.index !== '.');
  if (!amend && staged.length === 0) {
    if (files.length === 0 && repo?.operation !== 'merge') {
      toast('There is nothing to commit.', 'info');
      return false;
    }
    if (files.length > 0) {
      const n = files.length;
      const yes = await ask<boolean, boolean>(
        'Nothing is staged',
        `Stage all ${n.toLocaleString()} changed file${n === 1 ? '' : 's'} and commit them?`,
        [
          { label: 'Stage All and Commit', kind: 'primary', default: true, value: true },
          { label: 'Cancel', cancel: true, value: false },
        ],
        false,
      );
      if (!yes) return false;
      if ((await stage(root, files.map((f) => f.path))) !== null) return false;
    }
  }
  const dirty = appStore
    .getState()
    .docs.filter((d) => d.dirty && d.path && (d.path === root || d.path.startsWith(root.endsWith('/') ? root : `${root}/`))).length;
  if (dirty > 0) {
    toast(
      dirty === 1
        ? '1 open file has unsaved changes that are not in this commit.'
        : `${dirty.toLocaleString()} open files have unsaved changes that are not in this commit.`,
      'warning',
      6000,
    );
  }
  const done = await run(amend ? 'Amending…' : 'Committing…', () => git.commit(root, message, amend));
  if (!done) return false;
  toast(`Committed ${done.sha}: ${done.summary}`, 'success', 4000);
  refreshGit(0);
  return true;
}
