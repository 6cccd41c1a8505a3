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

function sameFile(a: StatusFile, b: StatusFile): boolean {
  return (
    a.path === b.path &&
    a.origPath === b.origPath &&
    a.index === b.index &&
    a.worktree === b.worktree &&
    a.conflicted === b.conflicted &&
    a.untracked === b.untracked
  );
}

/** The new list with each record equal to one of the old list's replaced by that record. */
function keepUnchangedFiles(previous: StatusFile[], next: StatusFile[]): StatusFile[] {
  // Git lists the paths in one order, so the records usually stand where they stood.
  let aligned = previous.length === next.length;
  for (let i = 0; aligned && i < next.length; i += 1) aligned = sameFile(previous[i], next[i]);
  if (aligned) return previous;
  const before = new Map<string, StatusFile>();
  for (const file of previous) before.set(file.path, file);
  return next.map((file) => {
    const old = before.get(file.path);
    return old !== undefined && sameFile(old, file) ? old : file;
  });
}

function sameRemotes(a: RemoteInfo[], b: RemoteInfo[]): boolean {
  return a.length === b.length && a.every((r, i) => r.name === b[i].name && r.url === b[i].url);
}

function sameStep(a: [number, number] | null, b: [number, number] | null): boolean {
  return a === b || (a !== null && b !== null && a[0] === b[0] && a[1] === b[1]);
}

/**
 * A fresh status with every part equal to the previous status's replaced by that part: a
 * refresh that changes nothing hands the views the very record they drew (so nothing is drawn
 * again), and one that changes one file hands them one new file record.
 */
export function keepUnchanged(previous: RepoStatus | undefined, next: RepoStatus): RepoStatus {
  if (previous === undefined || previous === next) return next;
  const files = keepUnchangedFiles(previous.files, next.files);
  const remotes = sameRemotes(previous.remotes, next.remotes) ? previous.remotes : next.remotes;
  const operationStep = sameStep(previous.operationStep, next.operationStep) ? previous.operationStep : next.operationStep;
  const shared: RepoStatus = { ...next, files, remotes, operationStep };
  const keys = Object.keys(shared) as Array<keyof RepoStatus>;
  const same = keys.length === Object.keys(previous).length && keys.every((k) => shared[k] === previous[k]);
  return same ? previous : shared;
}
