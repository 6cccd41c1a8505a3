// Status records for the git tests: every field set, the ones a test names changed.

import type { RepoStatus, StatusFile } from './status';

export function statusFile(path: string, index: string, worktree: string, more: Partial<StatusFile> = {}): StatusFile {
  return { path, origPath: null, index, worktree, conflicted: false, untracked: false, ...more };
}

export function repoStatus(root: string, more: Partial<RepoStatus> = {}): RepoStatus {
  return {
    root,
    branch: 'main',
    head: 'abc1234',
    upstream: null,
    upstreamGone: false,
    ahead: 0,
    behind: 0,
    operation: null,
    operationMessage: null,
    operationStep: null,
    files: [],
    remotes: [],
    stash: null,
    stashCount: 0,
    headParents: 1,
    ...more,
  };
}
