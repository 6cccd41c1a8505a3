// The stash actions: each repository's stash list kept in step with its status, stashing,
// applying, popping and dropping with their questions, and following a stash that came back
// with conflicts until they are resolved (then, for a pop, one question about dropping it).

import { openCompare } from '../../compare';
import { ask } from '../../core/dialogs';
import { appStore } from '../../core/store';
import { showPanel } from '../../app/panels';
import { git, type StashEntry } from '../api';
import type { RepoStatus } from '../status';
import { actionDone, currentRepo, key, refreshGit, setGit, toast } from '../store';
import { cleanGitError } from '../texts';
import { guard, rewrite } from './guard';
import {
  blockedReason,
  countUntracked,
  dropAfterConflictsQuestion,
  dropStashQuestion,
  parseStashSubject,
  relativeTime,
  stashConflictMessage,
  stashConflictTexts,
  stashDoneText,
  stashErrorText,
} from './scmTexts';

const NOT_A_REPO = 'The open folder is not in a git repository.';
const stashSignatures = new Map<string, string>();
let continuing = false;

export function stashSignature(repo: RepoStatus): string {
  return `${repo.stash ?? ''}|${repo.stashCount ?? 0}`;
}

export async function loadStashes(root: string): Promise<void> {
  const k = key(root);
  try {
    const list = await git.stashList(root);
    setGit((s) => ({ stashes: { ...s.stashes, [k]: list } }));
  } catch {
    stashSignatures.delete(k);
  }
}

/** Called with each refresh's repositories: reloads changed stash lists, follows a pending stash. */
export function stashAfterRefresh(repos: Record<string, RepoStatus>): void {
  for (const [k, repo] of Object.entries(repos)) {
    const signature = stashSignature(repo);
    if (stashSignatures.get(k) === signature) continue;
    stashSignatures.set(k, signature);
    void loadStashes(repo.root);
  }
  const pending = appStore.getState().git.stashPending;
  if (pending) {
    const repo = repos[key(pending.root)];
    if (repo && !repo.files.some((f) => f.conflicted)) void continuePendingStash();
  }
}

async function continuePendingStash(): Promise<void> {
  if (continuing) return;
  continuing = true;
  try {
    const pending = appStore.getState().git.stashPending;
    if (!pending) return;
    const status = await git.status<RepoStatus>(pending.root).catch(() => null);
    if (!status || status.files.some((f) => f.conflicted) || appStore.getState().git.stashPending !== pending) return;
    setGit({ stashPending: null });
    if (!pending.pop) return;
    const list = await git.stashList(pending.root).catch(() => [] as StashEntry[]);
    if (!list.some((e) => e.sha === pending.sha)) return;
    const q = dropAfterConflictsQuestion(pending.title);
    const drop = await ask<boolean, boolean>(
      q.title,
      q.text,
      [
        { label: q.drop, kind: 'danger', value: true },
        { label: q.keep, cancel: true, default: true, value: false },
      ],
      false,
    );
    if (!drop) return;
    if ((await runStashOp('Dropping stash…', pending.root, pending.sha, 'drop')) !== null) {
      toast(stashDoneText('drop', pending.title), 'success', 3000);
    }
  } finally {
    continuing = false;
  }
}

async function runStashOp(label: string, root: string, sha: string, op: 'apply' | 'pop' | 'drop'): Promise<string | null> {
  setGit({ busy: label });
  try {
    return await git.stashOp(root, sha, op);
  } catch (e) {
    const text = op === 'drop' ? cleanGitError(e) : stashErrorText(e instanceof Error ? e.message : String(e), op);
    toast(text, 'error', 12000);
    return null;
  } finally {
    setGit({ busy: null });
    refreshGit(0);
    actionDone();
    await loadStashes(root);
  }
}

function stashCount(repo: RepoStatus, untracked: boolean): number {
  const c = countUntracked(repo.files);
  return c.tracked + (untracked ? c.untracked : 0);
}

export async function stashChanges(root: string, message: string, untracked: boolean): Promise<boolean> {
  if (appStore.getState().git.busy) return false;
  const status = await git.status<RepoStatus>(root).catch(() => null);
  const refusal = status ? blockedReason(status, 'stash') : 'Git could not read the repository';
  if (refusal || !status) {
    toast(`${refusal}.`, 'info', 4000);
    return false;
  }
  let count = stashCount(status, untracked);
  if (count === 0) {
    toast('Only untracked files have changed: tick the box to stash them.', 'info', 4000);
    return false;
  }
  const record = await guard(root, { kind: 'stash' });
  if (!record) return false;
  if (record.saved > 0) {
    const fresh = await git.status<RepoStatus>(root).catch(() => null);
    if (fresh) count = stashCount(fresh, untracked);
  }
  const made = await rewrite(record, 'Stashing…', () => git.stashPush(root, message, untracked));
  if (made === undefined) return false;
  setGit({ stashForm: false });
  toast(stashDoneText('stash', message, count), 'success', 4000);
  await loadStashes(root);
  return true;
}

export async function stashAction(root: string, entry: StashEntry, op: 'apply' | 'pop' | 'drop'): Promise<boolean> {
  if (appStore.getState().git.busy) return false;
  const parsed = parseStashSubject(entry.subject);
  if (op === 'drop') {
    const files = await git.stashFiles(root, entry.sha).catch(() => null);
    const q = dropStashQuestion(parsed, relativeTime(entry.time), files ? files.length : null);
    const yes = await ask<boolean, boolean>(
      q.title,
      q.text,
      [
        { label: q.drop, kind: 'danger', value: true },
        { label: q.cancel, cancel: true, default: true, value: false },
      ],
      false,
    );
    if (!yes) return false;
    if ((await runStashOp('Dropping stash…', root, entry.sha, 'drop')) === null) return false;
    if (appStore.getState().git.stashPending?.sha === entry.sha) setGit({ stashPending: null });
    toast(stashDoneText('drop', parsed.title), 'success', 3000);
    return true;
  }
  const status = await git.status<RepoStatus>(root).catch(() => null);
  const refusal = status ? blockedReason(status, op) : 'Git could not read the repository';
  if (refusal) {
    toast(`${refusal}.`, 'info', 4000);
    return false;
  }
  const record = await guard(root, { kind: 'stash-apply' });
  if (!record) return false;
  const answer = await rewrite(record, op === 'pop' ? 'Popping stash…' : 'Applying stash…', () =>
    runStashOp(op === 'pop' ? 'Popping stash…' : 'Applying stash…', root, entry.sha, op),
  );
  if (answer === null || answer === undefined) return false;
  if (answer === 'conflicts') {
    const fresh = await git.status<RepoStatus>(root).catch(() => null);
    const conflicted = fresh ? fresh.files.filter((f) => f.conflicted).length : 0;
    if (conflicted > 0) {
      setGit({ stashPending: { root, sha: entry.sha, title: parsed.title, pop: op === 'pop' } });
      toast(stashConflictMessage(parsed.title, op === 'pop', conflicted), 'warning', 12000);
      showPanel('git');
      return true;
    }
  }
  toast(stashDoneText(op, parsed.title), 'success', 4000);
  return true;
}

export async function stashLatest(op: 'apply' | 'pop' | 'drop'): Promise<void> {
  const repo = currentRepo();
  if (!repo) {
    toast(NOT_A_REPO, 'info');
    return;
  }
  if (op !== 'drop') {
    const refusal = blockedReason(repo, op);
    if (refusal) {
      toast(`${refusal}.`, 'info', 4000);
      return;
    }
  }
  const list = await git.stashList(repo.root).catch(() => [] as StashEntry[]);
  const k = key(repo.root);
  setGit((s) => ({ stashes: { ...s.stashes, [k]: list } }));
  if (list.length === 0) {
    toast('There are no stashes.', 'info');
    return;
  }
  await stashAction(repo.root, list[0], op);
}

export function showStashForm(): void {
  const repo = currentRepo();
  if (!repo) return toast(NOT_A_REPO, 'info');
  const refusal = blockedReason(repo, 'stash');
  if (refusal) return toast(`${refusal}.`, 'info', 4000);
  setGit({ stashForm: true });
  showPanel('git');
}

export function showStashes(): void {
  if (!currentRepo()) return toast(NOT_A_REPO, 'info');
  showPanel('git');
  setGit((s) => ({ stashReveal: s.stashReveal + 1 }));
}

export function stashLastFile(root: string): string {
  const pending = appStore.getState().git.stashPending;
  return pending && pending.pop && key(pending.root) === key(root) ? stashConflictTexts.lastFilePop : stashConflictTexts.lastFile;
}

/** For tests: forgets the signatures. */
export function resetStashesForTests(): void {
  stashSignatures.clear();
  continuing = false;
}

/** A changed file of a stash, as `git_stash_files` lists it. */
export interface StashFile {
  path: string;
  rel: string;
  status: string;
  origRel?: string | null;
}

/** Opens one file of a stash as a comparison of the stash's base with the stash. */
export async function openStashFile(stash: StashEntry, file: StashFile): Promise<void> {
  const added = file.status === 'A' || file.status === '?';
  const deleted = file.status === 'D';
  const rev = file.status === '?' ? `${stash.sha}^3` : stash.sha;
  const [left, right] = await Promise.all([
    added ? null : git.show(file.path, stash.base, file.origRel || file.rel).catch(() => null),
    deleted ? null : git.show(file.path, rev, file.rel).catch(() => null),
  ]);
  if (left?.binary || right?.binary) {
    toast('This file is binary.', 'info');
    return;
  }
  const name = file.rel.slice(file.rel.lastIndexOf('/') + 1);
  await openCompare(
    { kind: 'text', label: `${name} @ ${stash.base.slice(0, 7)}`, text: left?.text ?? '' },
    { kind: 'text', label: `${name} @ stash ${stash.short}`, text: right?.text ?? '' },
    { preview: true },
  );
}
