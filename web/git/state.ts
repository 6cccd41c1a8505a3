// Git's shared state: the status of every followed repository (store.ts keeps it
// fresh; the Explorer marks its files from it), and the comparison of two revisions
// chosen in the graph.

import { addSlice } from '../core/store';
import type { GithubRepo, Identity, StashEntry } from './api';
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
  // Source Control panel: stashes, remotes, GitHub and the commit identity.
  /** Each repository's stashes, newest first, by `key` of its root. */
  stashes: Record<string, StashEntry[]>;
  /** The stash form is open. */
  stashForm: boolean;
  /** Grows by one for each request to show the stashes. */
  stashReveal: number;
  /** A stash that came back with conflicts and is being followed. */
  stashPending: StashPending | null;
  /** The add-remote form is asked for. */
  addingRemote: boolean;
  /** The remote whose change form is open, and its mode. */
  editRemote: { name: string; how: 'url' | 'github' } | null;
  /** GitHub repository records by remote URL. */
  remoteInfo: Record<string, GithubRepo>;
  github: { accounts: string[]; chosen: string | null } | null;
  identity: (Identity & { root: string }) | null;
  /** The last remote check of each repository, by `key` of its root. */
  remoteCheck: Record<string, RemoteCheck>;
  /** Root of the repository whose network action runs now (it can be cancelled), or null. */
  networkRoot: string | null;
}

/** A stash applied or popped with conflicts. */
export interface StashPending {
  root: string;
  sha: string;
  title: string;
  pop: boolean;
}

/** When the remote was last checked and what the check found. */
export interface RemoteCheck {
  at: number;
  checking: boolean;
  error: string | null;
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
    stashes: {},
    stashForm: false,
    stashReveal: 0,
    stashPending: null,
    addingRemote: false,
    editRemote: null,
    remoteInfo: {},
    github: null,
    identity: null,
    remoteCheck: {},
    networkRoot: null,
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
