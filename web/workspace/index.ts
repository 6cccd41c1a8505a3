// The workspace's public surface: the root folders and their expanded folders, and
// the trusted folders.

export {
  // Asks whether to trust a folder
  askTrust,
  // Whether git and the language servers may run in `path` (a canonical path)
  isTrusted,
  // Reads "trust.json" at start
  loadTrust,
  // Trusts a folder and remembers it
  trustFolder,
  // Stops trusting a folder
  untrustFolder,
} from './folderTrust';
export {
  // The path first, then the older entries that are not the same path, at most 15
  addRecent,
  // Removes one root, or all of them when no path is given
  closeFolder,
  // Opens a folder as a root, or reveals it when a root holds it
  openFolder,
  // The most folders of the roots that the session keeps expanded
  SESSION_EXPANDED_MAX,
  // The text entries of `list` inside `root`, without repeats, at most 500
  sessionExpanded,
  // Shows a file in the Explorer, opening its folder when no root holds it
  showInExplorerPanel,
  // Reveals the file in the system's file manager
  showInWindowsExplorer,
} from './folders';
export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerWorkspaceSlice,
} from './state';
