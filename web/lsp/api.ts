// The language-server commands and events of the back end, and their wire types.

import { call, given, subscribe, type Unlisten } from '../core/call';

export interface TypeScriptServer {
  command: string;
  args: string[];
  /** The global TypeScript's "lib" folder for typescript-language-server, or null. */
  tsserver: string | null;
}

export interface LspMessageEvent {
  id: number;
  msg: string;
}

export interface LspExitEvent {
  id: number;
  code: number | null;
  stderr: string;
}

export const lsp = {
  start: (command: string, args: readonly string[], cwd: string) => call<number>('lsp_start', { command, args, cwd }),
  send: (id: number, msg: string) => call<null>('lsp_send', { id, msg }),
  /** The page has taken `count` more "lsp:msg" events of the server: its reader may go on. */
  ack: (id: number, count: number) => call<null>('lsp_ack', { id, count }),
  stop: (id: number) => call<null>('lsp_stop', { id }),
  stopAll: () => call<null>('lsp_stop_all'),
  which: (command: string) => call<string | null>('lsp_which', { command }),
  typescript: (root: string) => call<TypeScriptServer | null>('lsp_typescript', { root }),
  typescriptFound: (root: string) => call<boolean>('lsp_typescript_found', { root }),
  findRoot: (file: string, markers: readonly string[], fallback?: string | null) =>
    call<string>('lsp_find_root', given({ file, markers, fallback: fallback ?? undefined })),
  onMessage: (handler: (e: LspMessageEvent) => void): Promise<Unlisten> => subscribe('lsp:msg', handler),
  onExit: (handler: (e: LspExitEvent) => void): Promise<Unlisten> => subscribe('lsp:exit', handler),
};
