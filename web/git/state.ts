// Git's shared state: the status of every followed repository (store.ts keeps it
// fresh; the Explorer marks its files from it), and the comparison of two revisions
// chosen in the graph.

import { addSlice } from '../core/store';
import type { GithubRepo, Identity, StashEntry } from './api';
import type { RepoStatus, StatusFile } from './status';
import type { ChangeKind } from './texts';
import type { BranchEntry, PickMode, PickRequest, RefInfo, RemoteCheck, TagEntry } from './refs/records';
import type { HistoryRange as HistoryRangeRecord } from './rewrite/records';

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

  // Branches and tags: the branch picker's lists and request, and what views showing refs reload on.
  /** The branch list of the picker's repository, null while it loads. */
  branches: BranchEntry[] | null;
  /** The tag list of the picker's repository, null while it loads. */
  tags: TagEntry[] | null;
  /** Upstreams and remote default branches, by `key` of the root. */
  refInfo: Record<string, RefInfo>;
  branchPick: PickMode;
  branchPickFor: PickRequest | null;
  /** Grows each time the picker is opened, so that it starts afresh. */
  branchPickSeq: number;
  /** Grows after every branch or tag action, so that views showing refs reload them. */
  refsTick: number;
  /** By `key` of the root: the branch rewritten after it was pushed. */
  rewrotePushed: Record<string, string>;
  /** By `key` of the root: the last check of its remote. */
  remoteCheck: Record<string, RemoteCheck>;
  /** The root whose Add Remote form Source Control shows, or null. */
  addingRemote: string | null;
  /** Inline blame is shown (not saved: off at every start). */
  blameOn: boolean;

  // History editing.
  /** The open history list: its repository, its range, and a counter raised by every opening. */
  historyEdit: { root: string; range: HistoryRangeRecord; seq: number } | null;
  /** The commit just undone, whose message Source Control puts back into an empty commit box. */
  undone: { root: string; message: string } | null;

  // Source Control panel: stashes, remotes, GitHub and the commit identity.
  /** Each repository's stashes, newest first, by `key` of its root. */
  stashes: Record<string, StashEntry[]>;
  /** The stash form is open. */
  stashForm: boolean;
  /** Grows by one for each request to show the stashes. */
  stashReveal: number;
  /** A stash that came back with conflicts and is being followed. */
  stashPending: StashPending | null;
  /** The remote whose change form is open, and its mode. */
  editRemote: { name: string; how: 'url' | 'github' } | null;
  /** GitHub repository records by remote URL. */
  remoteInfo: Record<string, GithubRepo>;
  github: { accounts: string[]; chosen: string | null } | null;
  identity: (Identity & { root: string }) | null;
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
    branches: null,
    tags: null,
    refInfo: {},
    branchPick: 'switch',
    branchPickFor: null,
    branchPickSeq: 0,
    refsTick: 0,
    rewrotePushed: {},
    remoteCheck: {},
    addingRemote: null,
    blameOn: false,
    historyEdit: null,
    undone: null,
    stashes: {},
    stashForm: false,
    stashReveal: 0,
    stashPending: null,
    editRemote: null,
    remoteInfo: {},
    github: null,
    identity: null,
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

/** One commit of a file's history: the file's repository-relative path in it is `rel`. */
export interface HistoryEntry {
  sha: string;
  short: string;
  author: string;
  email: string;
  time: number;
  summary: string;
  rel: string;
}

/** The history of one file that the Source Control panel lists. */
export interface FileHistory {
  path: string;
  entries: HistoryEntry[];
  /** Another page may exist. */
  more: boolean;
  loading: boolean;
}

/** The git keys of the store. */
export interface GitSlice {
  /** The followed repositories and what git is doing. */
  git: GitState;
  graphCompare: GraphCompare | null;
  history: FileHistory | null;
}

declare module '../core/store' {
  interface AppState extends GitSlice {}
}

/** Adds the store keys of git; app/slices.ts calls it once at start. */
export function registerGitSlice(): void {
  addSlice<GitSlice>('git', () => ({ git: initialGitState(), graphCompare: null, history: null }));
}
