// The console's lines: what any feature logs for the user to read in the bottom
// panel's Console tab. The newest 2,000 lines are kept.

import type { Slice } from './store';

/** One line of the console. */
export interface ConsoleLine {
  id: number;
  kind: string;
  text: string;
  ts: number;
}

/** How many console lines are kept; a new line pushes the oldest out. */
export const CONSOLE_LIMIT = 2000;

/** The console keys and actions of the store. */
export interface ConsoleSlice {
  consoleLines: ConsoleLine[];
  /** Appends a line; `kind` defaults to "log". */
  log: (text: string, kind?: string) => void;
  clearConsole: () => void;
}

let consoleCounter = 0;

/** The console slice. */
export const consoleSlice: Slice<ConsoleSlice> = (set) => ({
  consoleLines: [],

  log: (text, kind = 'log') => {
    consoleCounter += 1;
    const line: ConsoleLine = { id: consoleCounter, kind, text, ts: Date.now() };
    set((s) => ({ consoleLines: [...s.consoleLines.slice(-(CONSOLE_LIMIT - 1)), line] }));
  },

  clearConsole: () => set({ consoleLines: [] }),
});
