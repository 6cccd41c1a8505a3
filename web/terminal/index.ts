// The terminals' public surface: the bottom panel and the terminal tab views, the
// command set, the actions that run, go to or paste a file in the active terminal
// (offered by the editor and the explorer), terminal tabs for other features, the
// shell rules and choices, and ending every session when the window closes.

export { pty, type ShellInfo, type PtyStartArgs } from './api';
export { BottomPanel, provideProblemsView, type ProblemsView } from './BottomPanel';
export { TerminalTab } from './TerminalTab';
export {
  registerTerminalCommands,
  runFileInTerminal,
  goToFolderInTerminal,
  pastePathInTerminal,
  runTextInTerminal,
  newTerminalTab,
} from './commands';
export { installedShells } from './panel';
export { killTerminalSession, killAllTerminalSessions, hasSession } from './sessions';
export {
  shellFamily,
  quoteForShell,
  changeFolderLine,
  runFileLine,
  toInputLines,
  splitCommandLine,
  resolveShell,
  shellMenuOptions,
  fileRunners,
  type ResolvedShell,
  type ShellFamily,
  type ShellMenuOption,
} from './shells';
export { openTerminalTab, openCommandTab, registerTerminalTabs, terminalTabName } from './tabs';
export * from './state';
