// The branch and tag records the back end answers, as the interface reads them.

/** One branch of `git_branches`: local branches first, then remote-tracking ones, newest tip first. */
export interface BranchEntry {
  /** Short name: "main", or "origin/main" for a remote-tracking branch. */
  name: string;
  remote: boolean;
  current: boolean;
  /** The upstream's short name, for a local branch that tracks one. */
  upstream: string | null;
  sha: string;
  /** Tip commit time, Unix seconds. */
  time: number;
  summary: string;
}

/** One tag of `git_tags`, newest first. */
export interface TagEntry {
  name: string;
  sha: string;
  time: number;
  summary: string;
}

/** The upstream and default-branch maps of `git_ref_info`. */
export interface RefInfo {
  /** Local branch -> upstream short name. */
  upstreams: Record<string, string>;
  /** Remote -> its default branch. */
  defaults: Record<string, string>;
}

/** The details of one ref (`git_branch_info`). */
export interface BranchInfo {
  name: string;
  sha: string;
  fullSha: string;
  current: boolean;
  upstream: string | null;
  base: string | null;
  baseSha: string | null;
  unmerged: number;
  defaultBranch: boolean;
}

/** What `git_push_ref` did. */
export interface PushRefResult {
  remote: string;
  branch: string;
  upToDate: boolean;
  tracking: string | null;
  was: string | null;
  gone: boolean;
}

/** The branch picker's modes: the four of switching, merging and comparing, and the ref-pick modes. */
export type PickMode =
  | 'switch'
  | 'merge'
  | 'rebase'
  | 'compare'
  | 'delete-branch'
  | 'local-branch'
  | 'remote-branch'
  | 'tag'
  | 'upstream'
  | 'new-name';

/** What the picker runs with the ref picked (set by `pickBranch`). */
export interface PickRequest {
  command: string;
  root?: string;
  /** The branch being renamed or given an upstream. */
  target?: string;
  /** The remote named in the push-tag prompt. */
  remote?: string;
}

/** The last check of a repository's remote. */
export interface RemoteCheck {
  at: number;
  checking: boolean;
  error: string | null;
}
