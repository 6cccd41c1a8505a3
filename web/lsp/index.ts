// The language-server client's public surface: installing it once per page, the status-bar
// item, the Problems list, the commands, and stopping or restarting every server.

import { ProblemsList, useProblemCount } from './ProblemsList';

export {
  // What the client holds right now: its servers, processes and tabs (read by the browser suite).
  clientSnapshot,
  // Starts the language client once per page: its code arrives when a tab first needs a server.
  installLanguageClient,
  // Stops every language server (on exit and before an update).
  stopAllLanguageServers,
  // Stops every server and connects the open files again
  restartLanguageServers,
} from './loader';
export {
  // Registers the language-server commands.
  registerLanguageServerCommands,
} from './commands';
export {
  // The status-bar item of the active document's language server.
  LanguageServerStatusItem,
} from './StatusItem';
export {
  // The client's own store of servers, tabs and problems (read by the browser suite only).
  useLspServers,
} from './state';

/** The Problems tab's list and count, for the bottom panel. */
export const problemsView = { List: ProblemsList, useCount: useProblemCount };
export {
  // The language servers the editor knows, in order
  LanguageServerCatalog,
  // One catalog entry
  type CatalogEntry,
  // The TypeScript install line, by whether the project has its own TypeScript
  typescriptInstall,
} from './catalog';
