// The language-server client's public surface: installing it once per page, the status-bar
// item, the Problems list, the commands, and stopping or restarting every server.

import { ProblemsList, useProblemCount } from './ProblemsList';

export { lsp, type TypeScriptServer, type LspExitEvent, type LspMessageEvent } from './api';
export { LanguageServerCatalog, catalogEntryFor, languageIdOf, extensionOf, type CatalogEntry, type ServerId } from './catalog';
export { installLanguageClient, restartLanguageServers, stopAllLanguageServers, clientSnapshot } from './client';
export { registerLanguageServerCommands, gotoProblem } from './commands';
export { LanguageServerStatusItem, installServer } from './StatusItem';
export { ProblemsList, useProblemCount } from './ProblemsList';
export { LanguageServerStore, serverKey, type ServerState, type ServerStatus } from './state';
export { fileUri, uriPath, sameFile } from './uri';
export { sanitizeHTML } from './sanitize';

/** The Problems tab's list and count, for the bottom panel. */
export const problemsView = { List: ProblemsList, useCount: useProblemCount };

