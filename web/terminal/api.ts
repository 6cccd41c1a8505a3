// The terminal commands and events of the back end: one wrapper per command, and the
// two events that carry a terminal's output and its end.

import { call, subscribe, type Unlisten } from '../core/call';

/** An installed shell, as the back end found it. */
export interface ShellInfo {
  id: string;
  name: string;
  program: string;
  args: string[];
}

/** What `pty_start` runs: a command line, or else a shell's argument list. */
export interface PtyStartArgs {
  cwd: string;
  cols: number;
  rows: number;
  command?: string;
  shell?: string[];
}

/** One piece of a terminal's output. */
export interface PtyData {
  id: number;
  data: string;
}

/** A terminal's program ended by itself. */
export interface PtyExit {
  id: number;
  code: number;
}

/** How many output events the page acknowledges at once; the back end holds 32 unshown. */
export const ACK_EVERY = 8;

export const pty = {
  start: (args: PtyStartArgs) => call<number>('pty_start', { ...args }),
  write: (id: number, data: string) => call<null>('pty_write', { id, data }),
  resize: (id: number, cols: number, rows: number) => call<null>('pty_resize', { id, cols, rows }),
  /** The page has shown `count` more "pty:data" events of the terminal: its reader may go on. */
  ack: (id: number, count: number) => call<null>('pty_ack', { id, count }),
  kill: (id: number) => call<null>('pty_kill', { id }),
  killAll: () => call<null>('pty_kill_all'),
  shells: () => call<ShellInfo[]>('pty_shells'),
  onData: (callback: (payload: PtyData) => void): Promise<Unlisten> => subscribe<PtyData>('pty:data', callback),
  onExit: (callback: (payload: PtyExit) => void): Promise<Unlisten> => subscribe<PtyExit>('pty:exit', callback),
};
