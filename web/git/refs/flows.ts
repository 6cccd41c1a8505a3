// The seven branch and tag flows: each asks what it must, runs one back-end action under the
// store's busy label (`runRefAction`) and reports the outcome. A flow never starts while another
// git action runs, and deletes, renames, pushes or sets nothing the user did not confirm.

import { ask, type Choice } from '../../core/dialogs';
import { appStore } from '../../core/store';
import { showPanel } from '../../app/panels';
import { git } from '../api';
import type { RepoStatus } from '../status';
import { actionDone, currentRepo, key, refreshGit, remote, setGit, showAddRemote, toast } from '../store';
import { cleanGitError } from '../texts';
import type { RefArg } from './args';
import {
  BUSY_NOTICE,
  NO_REMOTE_NOTICE,
  defaultBranchNotice,
  deleteQuestion,
  deletedBranchNotice,
  deletedRemoteNotice,
  deletedTagNotice,
  errorNotice,
  forceDeleteQuestion,
  isNotMerged,
  notRemoteBranchNotice,
  onBranchNotice,
  pushedBranchNotice,
  pushedTagNotice,
  refusedPushQuestion,
  remoteDeleteQuestion,
  renamedNotice,
  rewrittenPushText,
  tagOnRemoteNotice,
  tagQuestion,
  upstreamNotice,
  type Notice,
  type Question,
} from './flowTexts';
import { defaultPushRemote, isMissingRemote, isRefusedPush, isTagOnRemote, pushTarget, splitRemoteBranch } from './pushRules';
import type { BranchInfo, PushRefResult, RefInfo } from './records';

/** What a git action came to: its answer, or git's error text. */
export type RefOutcome<T> = { ok: true; value: T } | { ok: false; error: string };

function errorTextOf(e: unknown): string {
  return e instanceof Error ? e.message : String(e ?? '');
}

export function notify(notice: Notice): void {
  toast(notice.text, notice.kind, notice.ms);
}

function showError(error: string): void {
  notify(errorNotice(cleanGitError(error)));
}

function bumpRefs(): void {
  setGit((s) => ({ refsTick: s.refsTick + 1 }));
}

/**
 * Runs one branch or tag action under the busy label. Whatever the outcome, the label is
 * cleared, the status refreshed and the refs counter raised, so that views showing refs reload.
 */
export async function runRefAction<T>(label: string, action: () => Promise<T>): Promise<RefOutcome<T>> {
  setGit({ busy: label });
  try {
    return { ok: true, value: await action() };
  } catch (e) {
    return { ok: false, error: errorTextOf(e) };
  } finally {
    setGit((s) => ({ busy: null, refsTick: s.refsTick + 1 }));
    refreshGit(0);
    actionDone();
  }
}

async function confirm(question: Question): Promise<boolean> {
  const choices: Choice<boolean>[] = [
    { label: question.confirm, value: true, ...(question.danger ? { kind: 'danger' as const } : {}) },
    { label: question.decline, cancel: true, default: true, value: false },
  ];
  return (await ask<boolean, boolean>(question.title, question.text, choices, false)) === true;
}

/** The repository an argument names: the store's entry for its root, else the current one. */
export function repoOfArg(arg: RefArg): RepoStatus | null {
  if (arg.root !== undefined) return appStore.getState().git.repos[key(arg.root)] ?? null;
  return currentRepo();
}

export function remoteNames(repo: RepoStatus): string[] {
  return repo.remotes.map((r) => r.name);
}

/** The no-remote notice, which also opens Source Control's Add Remote form. */
export function noRemote(repo: RepoStatus): void {
  showAddRemote(repo.root);
  notify(NO_REMOTE_NOTICE);
}

/** True when the flow may start; shows the busy notice when another git action runs. */
function mayStart(repo: RepoStatus | null, name: string | undefined): repo is RepoStatus {
  if (!repo || !name || !appStore.getState().git.repos[key(repo.root)]) return false;
  if (appStore.getState().git.busy !== null) {
    notify(BUSY_NOTICE);
    return false;
  }
  return true;
}

async function details(root: string, kind: 'branch' | 'remote' | 'tag', name: string): Promise<BranchInfo | null> {
  try {
    return await git.branchInfo<BranchInfo>(root, kind, name);
  } catch (e) {
    showError(errorTextOf(e));
    bumpRefs();
    return null;
  }
}

/** The upstream of a branch from a fresh read; a failed read counts as none. */
async function freshUpstream(root: string, name: string): Promise<string | null> {
  try {
    const info = await git.refInfo<RefInfo>(root);
    setGit((s) => ({ refInfo: { ...s.refInfo, [key(root)]: info } }));
    return info.upstreams[name] ?? null;
  } catch {
    return null;
  }
}

export async function deleteBranchFlow(repo: RepoStatus | null, name: string | undefined): Promise<void> {
  if (!mayStart(repo, name)) return;
  const root = repo.root;
  let info = await details(root, 'branch', name!);
  if (!info) return;
  if (info.current) {
    notify(onBranchNotice(name!));
    return;
  }
  if (!(await confirm(deleteQuestion(name!, info)))) return;
  const label = `Deleting ${name}…`;
  if (info.unmerged === 0) {
    const plain = await runRefAction(label, () => git.refAction(root, 'branch-delete', name!));
    if (plain.ok) {
      notify(deletedBranchNotice(name!, plain.value));
      return;
    }
    if (!isNotMerged(plain.error)) {
      showError(plain.error);
      return;
    }
    info = await details(root, 'branch', name!);
    if (!info) return;
  }
  if (!(await confirm(forceDeleteQuestion(name!, info)))) return;
  // The full id the question showed: the back end deletes nothing when the branch has moved since.
  const sha = info.fullSha;
  const forced = await runRefAction(label, () => git.refAction(root, 'branch-delete-force', name!, sha));
  if (forced.ok) notify(deletedBranchNotice(name!, forced.value));
  else showError(forced.error);
}

export async function renameBranchFlow(repo: RepoStatus | null, name: string | undefined, to: string | undefined): Promise<void> {
  const newName = (to ?? '').trim();
  if (newName === '' || newName === name) return;
  if (!mayStart(repo, name)) return;
  const root = repo.root;
  const done = await runRefAction(`Renaming ${name}…`, () => git.refAction(root, 'branch-rename', name!, newName));
  if (!done.ok) {
    showError(done.error);
    return;
  }
  const tracks = done.value.trim();
  const remote = tracks === '' ? null : (splitRemoteBranch(tracks, remoteNames(repo))?.remote ?? null);
  notify(renamedNotice(name!, newName, tracks, remote));
}

export async function setUpstreamFlow(repo: RepoStatus | null, name: string | undefined, upstream: string | null): Promise<void> {
  if (!mayStart(repo, name)) return;
  const root = repo.root;
  if (upstream !== null && (await freshUpstream(root, name!)) === upstream) return;
  const done =
    upstream === null
      ? await runRefAction('Setting the upstream…', () => git.refAction(root, 'upstream-unset', name!))
      : await runRefAction('Setting the upstream…', () => git.refAction(root, 'upstream-set', name!, upstream));
  if (done.ok) notify(upstreamNotice(name!, upstream));
  else showError(done.error);
}

/** The switch that a refused push of another branch offers; the merge flows hand it in. */
let checkoutRef: ((root: string, name: string) => Promise<boolean>) | null = null;

/** The merge flows hand in their switch (`checkoutRef`) here; null takes it back. */
export function setCheckoutRef(fn: ((root: string, name: string) => Promise<boolean>) | null): void {
  checkoutRef = fn;
}

async function refusedPush(repo: RepoStatus, name: string, error: string, target: ReturnType<typeof pushTarget>): Promise<void> {
  const state = appStore.getState().git;
  const fresh = state.repos[key(repo.root)] ?? repo;
  const onBranch = fresh.branch === name;
  const cleaned = cleanGitError(error);
  if (onBranch && state.rewrotePushed[key(repo.root)] === name) {
    notify(errorNotice(rewrittenPushText(name, cleaned)));
    return;
  }
  if (!(await confirm(refusedPushQuestion(name, target.remote, target.branch, onBranch, cleaned)))) return;
  if (onBranch) {
    await remote(repo.root, 'pull');
    return;
  }
  if (checkoutRef && (await checkoutRef(repo.root, name))) showPanel('git');
}

export async function pushBranchFlow(repo: RepoStatus | null, name: string | undefined): Promise<void> {
  if (!mayStart(repo, name)) return;
  const remotes = remoteNames(repo);
  if (remotes.length === 0) {
    noRemote(repo);
    return;
  }
  const root = repo.root;
  const target = pushTarget(name!, await freshUpstream(root, name!), remotes);
  const done = await runRefAction(`Pushing ${name}…`, () => git.pushRef<PushRefResult>(root, 'branch', name!));
  if (done.ok) {
    notify(pushedBranchNotice(name!, done.value));
    return;
  }
  if (isRefusedPush(done.error)) {
    await refusedPush(repo, name!, done.error, target);
    return;
  }
  if (isMissingRemote(done.error)) {
    const check = { at: Date.now(), checking: false, error: done.error };
    setGit((s) => ({ remoteCheck: { ...s.remoteCheck, [key(root)]: check } }));
  }
  showError(done.error);
}

export async function deleteRemoteBranchFlow(repo: RepoStatus | null, name: string | undefined): Promise<void> {
  if (!mayStart(repo, name)) return;
  const root = repo.root;
  const split = splitRemoteBranch(name!, remoteNames(repo));
  const info = await details(root, 'remote', name!);
  if (!info) return;
  if (!split) {
    notify(notRemoteBranchNotice(name!));
    return;
  }
  if (info.defaultBranch) {
    notify(defaultBranchNotice(split.branch, split.remote));
    return;
  }
  const address = repo.remotes.find((r) => r.name === split.remote)?.url ?? null;
  if (!(await confirm(remoteDeleteQuestion(split.branch, split.remote, address, info.unmerged)))) return;
  const done = await runRefAction(`Deleting ${name}…`, () => git.pushRef<PushRefResult>(root, 'delete', name!));
  if (done.ok) notify(deletedRemoteNotice(done.value));
  else showError(done.error);
}

export async function deleteTagFlow(repo: RepoStatus | null, name: string | undefined): Promise<void> {
  if (!mayStart(repo, name)) return;
  const root = repo.root;
  const info = await details(root, 'tag', name!);
  if (!info) return;
  if (!(await confirm(tagQuestion(name!, info.sha)))) return;
  const done = await runRefAction(`Deleting ${name}…`, () => git.refAction(root, 'tag-delete', name!));
  if (done.ok) notify(deletedTagNotice(name!, done.value));
  else showError(done.error);
}

export async function pushTagFlow(repo: RepoStatus | null, name: string | undefined): Promise<void> {
  if (!mayStart(repo, name)) return;
  const remoteName = defaultPushRemote(remoteNames(repo));
  if (remoteName === null) {
    noRemote(repo);
    return;
  }
  const root = repo.root;
  const done = await runRefAction(`Pushing ${name}…`, () => git.pushRef<PushRefResult>(root, 'tag', name!));
  if (done.ok) notify(pushedTagNotice(name!, done.value));
  else if (isTagOnRemote(done.error)) notify(tagOnRemoteNotice(remoteName, name!, cleanGitError(done.error)));
  else showError(done.error);
}
