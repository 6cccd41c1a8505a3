// Git's shared state: the status of every followed repository (store.ts keeps it
// fresh; the Explorer marks its files from it), and the comparison of two revisions
// chosen in the graph.

import { addSlice } from '../core/store';
import type { RepoStatus, StatusFile } from './status';
import type { ChangeKind } from './texts';

/** A followed path whose status could not be read the first time. */
export interface StatusError {
  path: string;
  error: string;
}

/** An open path whose repository lies in a folder the user has not trusted. */
export interface RestrictedPath {
  path: string;
  root: string;
}

export interface GitState {
  /** Whether git can run: null until asked. */
  available: boolean | null;
  /** The status of every followed repository, by `key` of its root. */
  repos: Record<string, RepoStatus>;
  statusErrors: StatusError[];
  /** Key of the repository the Source Control panel shows. */
  current: string | null;
  /** The path last chosen as the Source Control context (or the folder just opened). */
  place: string | null;
  restricted: RestrictedPath[];
  /** Every changed path of every followed repository, by `key`. */
  files: Record<string, StatusFile>;
  /** Every folder from a changed file up to its root, by `key`: the heaviest change below it. */
  dirs: Record<string, ChangeKind>;
  /** Label of the git action now running, or null. */
  busy: string | null;
  /** Each repository's branch upstreams and remote default branches, by `key` of its root. */
  refInfo: Record<string, RefInfo>;
  /** The branch whose pushed commits a rebase or history edit replaced, by `key` of its repository's root. */
  rewrotePushed: Record<string, string>;
  /** The last check of each repository's remote, by `key` of its root. */
  remoteCheck: Record<string, RemoteCheck>;
}

/** When a repository's remote was last reached, and what went wrong then. */
export interface RemoteCheck {
  at: number;
  checking: boolean;
  error: string | null;
}

/** What `git_ref_info` answers: each local branch's upstream, each remote's default branch. */
export interface RefInfo {
  upstreams: Record<string, string>;
  defaults: Record<string, string>;
}

export function initialGitState(): GitState {
  return {
    available: null,
    repos: {},
    statusErrors: [],
    current: null,
    place: null,
    restricted: [],
    files: {},
    dirs: {},
    busy: null,
    refInfo: {},
    rewrotePushed: {},
    remoteCheck: {},
  };
}


/** Two revisions being compared and what the comparison found. */
export interface GraphCompare {
  root: string;
  first: string;
  second: string;
  names: { first: string; second: string };
  result: unknown;
}

/** The git keys of the store. */
export interface GitSlice {
  /** The followed repositories and what git is doing. */
  git: GitState;
  graphCompare: GraphCompare | null;
}

declare module '../core/store' {
  interface AppState extends GitSlice {}
}

/** Adds the store keys of git; app/slices.ts calls it once at start. */
export function registerGitSlice(): void {
  addSlice<GitSlice>('git', () => ({ git: initialGitState(), graphCompare: null }));
}
