// The client's code that the page fetches on first use (loader.ts): everything that needs
// the protocol library.

export { clientSnapshot, installLanguageClient, isReady, restartLanguageServers, stopAllLanguageServers } from './client';
export { SERVER_COMMANDS } from './serverCommands';
