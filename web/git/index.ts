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
  // Switches inline blame on or off
  toggleBlame,
} from './lines/blame';
export {
  // Opens (or brings forward) the compare tab of a changed file, staged or not
  openChangeCompare,
} from './lines/sessions';
export {
  // Switches the current repository to a branch, or creates one and switches to it
  checkout,
  // Switches a repository to a branch from the graph or a branch chip
  checkoutRef,
  // Replaces the current branch's remote branch after showing what is lost
  forcePush,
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
} from './mergeTexts';
export {
  // Whether merging with uncommitted changes is allowed for a kind of start
  mergeWithChanges,
} from './startGuard';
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
  // The content of a graph tab
  CommitGraphView,
} from './views';
export {
  // Opens, or brings forward, a repository's graph tab
  openGraph,
} from './graph/open';
export {
  // The body of a merge tab
  MergeView,
} from './views';
export {
  // Fills the slots other git views hand the comparisons (graph tab, branch picker, change markers)
  provideRevisionSlots,
  // The slots' shapes
  type RevisionSlots,
} from './slots';
export {
  // Compares HEAD (or the origin set first) with a branch, in the graph
  compareWithBranch,
  // Compares a file with its last commit
  compareWithHead,
  // The row of a working-tree change: the file, or its comparison
  openChange,
  // One file of a comparison result
  openCompareFile,
  // One file of a commit
  openCommitFile,
  // Where the next branch comparison starts
  setCompareFrom,
} from './compareFlows';
export {
  // The texts, orientation and row timing of the graph's comparison pane
  comparePaneTitle,
  // The word of a status letter in a comparison
  compareStatusWord,
  // "1 file", "2 files"
  countPhrase,
  // What `git.diffFiles` answers
  type DiffFilesResult,
  // "3 files changed, 2 insertions(+)"
  diffStatText,
  // How far two sides diverged
  divergenceText,
  // A changed file seen from the other side
  flipChangedFile,
  // A result with its sides exchanged
  flipCompareResult,
  // The name of a path
  nameOf,
  // The graph's compare pair after a pick
  nextComparePair,
  // The text in place of an empty list
  noDifferenceText,
  // The result as the pane shows it
  orientCompareResult,
  // "a.txt @ 1a2b3c4"
  revisionFileLabel,
  // A double click on a file row
  runRowDoubleClick,
  // A single click on a file row
  scheduleRowClick,
  // Whether a result comes flipped
  shouldFlipCompare,
  // "where <branch> split off"
  splitName,
  // The note on untracked files
  untrackedNote,
} from './compareTexts';
export {
  // Compares a commit's version of the file with the file now
  compareCommitWithCurrent,
  // Loads the next page of the file's history
  moreHistory,
  // Compares the file before and after a commit of its history
  openCommitChange,
  // Shows a file's history in Source Control
  showHistory,
} from './history';
export {
  // A file being written by Complete Merge
  isCompletingMerge,
  // Opens a file in the merge view
  openMergeView,
} from './merge';
export {
  // Marks conflicted files resolved after saving and checking them
  resolveConflicts,
} from './resolve';
export {
  // The picker's view of a mode for the typed text: rows, empty text and note
  branchPickView,
  // The picker's placeholder for a mode
  pickPlaceholder,
  // A picker row
  type PickRow,
  // The typed text's positions in a text, or null: the matcher the picker filters with
  type Matcher,
} from './refs/pickRows';
export {
  // Opens the branch picker in a mode
  pickBranch,
  // Hands in the merge flows', comparison's and macro recorder's hooks of the picker
  setPickHooks,
  // A pick replaces the macro step that opened the picker
  pickerPicked,
  // The upstream and default-branch maps of a repository, read into the store
  loadRefInfo,
  // The open picker's repository
  pickerRepo,
  // The open picker's lists
  pickerLists,
  // The row menu of a branch in the picker
  pickerRowMenu,
} from './refs/pick';
export {
  // The actions offered for one branch, remote-tracking branch or tag
  refMenu,
  // The command each ref-menu entry runs
  REF_MENU_COMMANDS,
  // The merge flows hand in their merge and rebase entries here
  setMergeMenuEntries,
  // A ref as a label shows it
  type RefLabel,
  // What the ref menu knows of the repository
  type RefMenuContext,
  // The ref menu
  type RefMenu,
  // One ref-menu entry
  type RefMenuEntry,
  // What a merge or rebase entry acts on
  type MergeTarget,
  // One merge or rebase entry as the merge flows word it
  type MergeMenuEntry,
} from './refs/refMenu';
export {
  // The remote of a remote-tracking name
  splitRemoteBranch,
  // The remote a push goes to by default
  defaultPushRemote,
  // Where a branch is pushed
  pushTarget,
  // The push entry's label
  pushLabel,
  // A remote's address as shown, never with its user or password
  remoteAddressLabel,
} from './refs/pushRules';
export {
  // Runs a branch or tag action under the busy label
  runRefAction,
  // The merge flows hand in their switch here
  setCheckoutRef,
} from './refs/flows';
export {
  // One branch of the branch list
  type BranchEntry,
  // One tag of the tag list
  type TagEntry,
  // The details of one ref
  type BranchInfo,
  // A repository's upstreams and remote default branches
  type RefInfo,
  // The branch picker's modes
  type PickMode,
  // What the picker runs with the ref picked
  type PickRequest,
} from './refs/records';
// History editing.
export {
  // Takes the tip commit back, its changes staged
  undoLastCommit,
  // Gives a commit a new message
  rewordCommit,
  // Folds a commit into its parent
  squashCommit,
  // Removes a commit and its changes from the branch
  dropCommit,
  // Opens the history list from a commit
  openHistoryEdit,
  // Closes a repository's history list
  closeHistoryEdit,
  // Runs the history list's plan
  runHistoryEdit,
  // Checks a reword or squash from the graph and loads its commits for the message strip
  loadEditCommit,
  // Continues or skips the step an operation stopped on
  continueOperation,
  // Aborts the operation in progress
  abortOperation,
  // Runs one action on a commit under its guard
  commitAction,
} from './rewrite/flows';
export {
  // The rows of the history list
  initialRows,
  // Sets a row's action
  setRowAction,
  // Moves a row
  moveRow,
  // Types a row's message
  setRowMessage,
  // The plan the rows make
  buildPlan,
  // One row of the history list
  type PlanRow,
} from './rewrite/planRows';
export {
  // The editable stretch of a branch
  type HistoryRange,
} from './rewrite/records';
