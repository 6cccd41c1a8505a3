// The working-tree status records of `git_status`, as the back end sends them.

/** One changed, conflicted or untracked path. */
export interface StatusFile {
  /** Absolute path. */
  path: string;
  /** Absolute path of a rename's or copy's source. */
  origPath: string | null;
  /** Staged-side letter: "." unchanged, "M", "A", "D", "R", "C", "U", …; "?" untracked. */
  index: string;
  /** Working-tree-side letter. */
  worktree: string;
  conflicted: boolean;
  untracked: boolean;
}

/** A remote and its fetch address. */
export interface RemoteInfo {
  name: string;
  url: string;
}

/** The status of one repository. */
export interface RepoStatus {
  root: string;
  branch: string | null;
  head: string | null;
  upstream: string | null;
  upstreamGone: boolean;
  ahead: number;
  behind: number;
  operation: string | null;
  operationMessage: string | null;
  operationStep: [number, number] | null;
  files: StatusFile[];
  remotes: RemoteInfo[];
  stash: string | null;
  stashCount: number;
  headParents: number | null;
}
