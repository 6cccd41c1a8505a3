// Git's public surface: its command wrapper and records, its keys of the store, its refresh
// and busy wrapper, and the texts of status records, operations and git's errors.

export {
  // The git commands
  git,
} from './api';
export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerGitSlice,
  // The git keys of the store
  type GitSlice,
  // Git's record of the store: the followed repositories, their changed files and folders
  type GitState,
} from './state';
export {
  // The kind of a changed file as a whole
  changeKind,
  // The label of each kind
  kindLabels,
  // The one-letter mark of each kind
  kindLetters,
} from './texts';
export {
  // The status record of a changed path, or null
  fileStatus,
  // Wires the store to the interface
  installGit,
  // The comparison key of a path
  key,
  // The followed repository with the longest root holding the path, or null
  repoOf,
} from './store';
export {
  // Registers the git commands
  registerGitCommands,
} from './commands';
export {
  // Switches the current repository to a branch, or creates one and switches to it
  checkout,
  // Switches a repository to a branch from the graph or a branch chip
  checkoutRef,
  // Replaces the current branch's remote branch after showing what is lost
  forcePush,
  // Loads a repository's upstreams and remote default branches into the store
  loadRefInfo,
  // Runs a merge, rebase or history edit: "done", "stopped" or "failed"
  runStart,
  // The merge flow: preview, question, guard, run, notice
  startMerge,
  // The rebase flow: preview, question, guard, run, notice
  startRebase,
} from './mergeFlows';
export {
  // Why a force push cannot start now, or null
  forcePushBlockReason,
  // The local branch a switch to a (remote) branch name means
  localBranchName,
  // The merge and rebase entries of a commit's or ref's menu
  mergeMenuEntries,
  // The merge and rebase labels of a menu target
  mergeMenuLabels,
  // The branch or commit a commit row's menu merges
  mergeTargetOfCommit,
  // Why a merge, rebase or history edit cannot start now, or null
  startBlockReason,
  // A merge or rebase target: the ref sent, the label shown
  type MergeTarget,
} from './mergeTexts';
export {
  // Whether merging with uncommitted changes is allowed for a kind of start
  mergeWithChanges,
} from './actionGuard';
export {
  // Forgets a stopped rewrite of pushed commits (the operation was aborted)
  forgetPendingRewrite,
  // Records a branch whose pushed commits were replaced
  markRewritten,
  // Remembers a stopped rewrite of pushed commits
  pendingRewrite,
  // Drops the records that no longer hold
  pruneRewritten,
  // After Continue: records a finished rewrite of pushed commits
  rewriteContinued,
} from './rewritten';
export {
  // The labels of a commit row's refs
  parseRefDecorations,
  // One ref label
  type RefLabel,
} from './refLabels';
