// The terminals' public surface: the bottom panel and the terminal tab views, the
// command set, the actions that run, go to or paste a file in the active terminal
// (offered by the editor and the explorer), terminal tabs for other features, the
// shell rules and choices, and ending every session when the window closes.

export {
  // The bottom panel with the terminals and the Problems tab
  BottomPanel,
  // The language-server client hands in its Problems list and count
  provideProblemsView,
} from './BottomPanel';
export {
  // A terminal shown as an editor tab
  TerminalTab,
} from './TerminalTab';
export {
  // Registers the terminal commands with the application's registry
  registerTerminalCommands,
} from './commands';
export {
  // The installed shells, asked once per page (again when forced)
  installedShells,
} from './panel';
export {
  // Ends every terminal of the back end
  killAllTerminalSessions,
  // The handle of a drawn terminal view by its id
  viewHandle,
} from './sessions';
export {
  // Splits a command line at white space outside double quotes
  splitCommandLine,
  // The shell choices of the Settings page
  shellMenuOptions,
  // The shell a choice resolves to, or the reason it cannot
  resolveShell,
} from './shells';
export {
  // Adds and activates a command tab
  openCommandTab,
  // The documents close terminal tabs
  registerTerminalTabs,
} from './tabs';
export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerTerminalSlice,
} from './state';
