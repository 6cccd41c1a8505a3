// The git commands (`git`) and the git records whose fields the interface fills
// in itself or reads in more than one view.

import { call, given } from '../core/call';

/** A range of changed lines to stage, unstage or discard. */
export interface LinePick {
  oldStart: number;
  oldCount: number;
  newStart: number;
  newCount: number;
}

/** The texts the view showed, so the back end can refuse a stale line pick. */
export interface Expected {
  left: string;
  right: string;
  encoding: string | null;
}

/** One step of an interactive history rewrite. */
export interface HistoryStep {
  sha: string;
  action: 'pick' | 'fixup' | 'drop';
  message?: string | null;
}

/** A file's text at a revision. */
export interface ShownFile {
  text: string;
  binary: boolean;
  encoding: string;
}

/** The commit just made. */
export interface CommitResult {
  sha: string;
  summary: string;
}

/** The commit identity and the configuration scope each part comes from. */
export interface Identity {
  name: string;
  email: string;
  nameScope: string;
  emailScope: string;
}

/** A GitHub repository found or created. */
export interface GithubRepo {
  fullName: string;
  cloneUrl: string;
  htmlUrl: string;
  existed: boolean;
  empty: boolean;
  private: boolean;
}

/** One commit of the commit graph. */
export interface GraphCommit {
  sha: string;
  short: string;
  parents: string[];
  author: string;
  email: string;
  time: number;
  refs: string[];
  summary: string;
  stash: boolean;
}

/** One stash entry. */
export interface StashEntry {
  sha: string;
  short: string;
  base: string;
  author: string;
  email: string;
  time: number;
  subject: string;
  untracked: boolean;
}

// The git records that only the git views read (status, blame, history, branch
// and merge reports, ...) are typed by those views through the type parameter.
/** The git commands: working tree, staging, history, branches, merging, the graph and GitHub. */
export const git = {
  available: () => call<string | null>('git_available'),
  init: (path: string) => call<null>('git_init', { path }),
  findRoot: (path: string) => call<string | null>('git_find_root', { path }),
  status: <T = unknown>(path: string) => call<T | null>('git_status', { path }),
  show: (path: string, rev: string, rel?: string | null) =>
    call<ShownFile | null>('git_show', { path, rev, rel: rel ?? null }),
  stage: (root: string, paths: string[]) => call<null>('git_stage', { root, paths }),
  unstage: (root: string, paths: string[]) => call<null>('git_unstage', { root, paths }),
  discard: (root: string, paths: string[]) => call<null>('git_discard', { root, paths }),
  applyLines: (
    root: string,
    path: string,
    mode: 'stage' | 'unstage' | 'discard',
    picks: LinePick[],
    expect: Expected,
    orig?: string | null,
  ) => call<null>('git_apply_lines', { root, path, mode, picks, expect, orig: orig ?? null }),
  commit: (root: string, message: string, amend = false) => call<CommitResult>('git_commit', { root, message, amend }),
  remote: (root: string, op: string) => call<string>('git_remote', { root, op }),
  cancelRemote: (root: string) => call<boolean>('git_cancel_remote', { root }),
  addRemote: (root: string, name: string, url: string) => call<null>('git_add_remote', { root, name, url }),
  setRemoteUrl: (root: string, name: string, url: string) => call<null>('git_set_remote_url', { root, name, url }),
  identity: (root: string) => call<Identity>('git_identity', { root }),
  setIdentity: (root: string, name: string, email: string, global: boolean) =>
    call<null>('git_set_identity', { root, name, email, global }),
  githubCreate: (root: string, name: string, isPrivate: boolean, account?: string | null) =>
    call<GithubRepo>('github_create_repo', given({ root, name, private: isPrivate, account })),
  githubRepo: (root: string, url: string, account?: string | null) =>
    call<GithubRepo | null>('github_repo', given({ root, url, account })),
  githubAccounts: (root: string) => call<string[]>('github_accounts_list', { root }),
  githubSignIn: (root: string) => call<string[]>('github_sign_in', { root }),
  blame: <T = unknown>(path: string, contents?: string | null, encoding?: string | null, eol?: string | null) =>
    call<T | null>('git_blame', { path, contents: contents ?? null, encoding: encoding ?? null, eol: eol ?? null }),
  log: <T = unknown>(path: string, skip = 0, limit = 100) => call<T>('git_log', { path, skip, limit }),
  commitFiles: <T = unknown>(root: string, sha: string) => call<T[]>('git_commit_files', { root, sha }),
  resolveSide: (root: string, path: string, side: 'ours' | 'theirs') =>
    call<'kept' | 'deleted'>('git_resolve_side', { root, path, side }),
  unpushed: (root: string) => call<string[]>('git_unpushed', { root }),
  stashList: (root: string) => call<StashEntry[]>('git_stash_list', { root }),
  stashPush: (root: string, message: string, untracked: boolean) =>
    call<string>('git_stash_push', { root, message, untracked }),
  stashFiles: <T = unknown>(root: string, sha: string) => call<T[]>('git_stash_files', { root, sha }),
  stashOp: (root: string, sha: string, op: 'apply' | 'pop' | 'drop') =>
    call<string>('git_stash_op', { root, sha, op }),
  branches: <T = unknown>(root: string) => call<T[]>('git_branches', { root }),
  checkout: (root: string, name: string, create = false) => call<null>('git_checkout', { root, name, create }),
  mergePreview: <T = unknown>(root: string, target: string) => call<T>('git_merge_preview', { root, target }),
  merge: (root: string, target: string, mode: string, allowDirty = false) =>
    call<string>('git_merge', { root, target, mode, allowDirty }),
  rebase: (root: string, target: string) => call<string>('git_rebase', { root, target }),
  forcePushPreview: <T = unknown>(root: string) => call<T>('git_force_push_preview', { root }),
  diffFiles: <T = unknown>(root: string, left: string, right?: string | null) =>
    call<T>('git_diff_files', { root, left, right: right ?? null }),
  mergeBase: (root: string, left: string, right: string) =>
    call<string | null>('git_merge_base', { root, left, right }),
  tags: <T = unknown>(root: string) => call<T[]>('git_tags', { root }),
  refInfo: <T = unknown>(root: string) => call<T>('git_ref_info', { root }),
  branchInfo: <T = unknown>(root: string, kind: string, name: string) =>
    call<T>('git_branch_info', { root, kind, name }),
  refAction: (root: string, action: string, name: string, arg: string | null = null) =>
    call<string>('git_ref_action', { root, action, name, arg }),
  pushRef: <T = unknown>(root: string, kind: 'branch' | 'tag' | 'delete', name: string) =>
    call<T>('git_push_ref', { root, kind, name }),
  graph: (root: string, all: boolean, skip: number, limit: number, order: string | null = null) =>
    call<GraphCommit[]>('git_graph', { root, all, skip, limit, order }),
  headSha: (root: string) => call<string | null>('git_head_sha', { root }),
  graphSearch: (root: string, all: boolean, query: string, limit = 200) =>
    call<GraphCommit[]>('git_graph_search', { root, all, query, limit }),
  graphIndexed: (root: string) => call<boolean>('git_graph_indexed', { root }),
  graphIndex: (root: string) => call<null>('git_graph_index', { root }),
  commitDetail: <T = unknown>(root: string, sha: string) => call<T>('git_commit_detail', { root, sha }),
  commitAction: (root: string, action: string, sha: string, name?: string | null) =>
    call<string>('git_commit_action', { root, action, sha, name: name ?? null }),
  continueOp: (root: string, how: 'continue' | 'skip') => call<string>('git_continue', { root, how }),
  abort: (root: string) => call<string>('git_abort', { root }),
  historyRange: <T = unknown>(root: string, from: string | null = null) =>
    call<T>('git_history_range', { root, from }),
  historyRewrite: (
    root: string,
    action: 'undo' | 'reword' | 'plan',
    expectedTip: string,
    base: string | null = null,
    steps: HistoryStep[] = [],
    message: string | null = null,
  ) => call<string>('git_history_rewrite', { root, action, expectedTip, base, steps, message }),
};
