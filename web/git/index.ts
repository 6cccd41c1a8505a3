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
  // The content of a graph tab
  CommitGraphView,
} from './graph/CommitGraphView';
export {
  // Opens, or brings forward, a repository's graph tab
  openGraph,
} from './graph/open';
