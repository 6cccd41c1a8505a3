// The macros' state: recording, playback and the macros of the folder.

import { addSlice } from '../core/store';

/** One recorded step. */
export type MacroStep =
  | { type: 'input'; text: string }
  | { type: 'key'; key: string; code: string; ctrl: boolean; shift: boolean; alt: boolean; meta: boolean }
  | { type: 'command'; id: string; args?: unknown };

/** A macro of the list. */
export interface Macro {
  id: string;
  name: string;
  steps: MacroStep[];
  createdAt: number;
  /** The file it was saved to; absent until saved. */
  path?: string;
  unsaved: boolean;
}

/** The last played or recorded macro, found again by id, else by path. */
export interface LastMacro {
  id: string;
  path?: string;
}

/** The macro keys of the store. */
export interface MacrosSlice {
  recording: boolean;
  recordingSteps: number;
  recordTargetId: string | null;
  macroPlaying: boolean;
  macroPaused: boolean;
  macros: Macro[];
  activeMacroId: string | null;
  lastMacro: LastMacro | null;
  /** The folder the list was loaded from, or null before the first load. */
  macrosFolder: string | null;
}

declare module '../core/store' {
  interface AppState extends MacrosSlice {}
}

/** Adds the store keys of the macros; app/slices.ts calls it once at start. */
export function registerMacrosSlice(): void {
  addSlice<MacrosSlice>('macros', () => ({
    recording: false,
    recordingSteps: 0,
    recordTargetId: null,
    macroPlaying: false,
    macroPaused: false,
    macros: [],
    activeMacroId: null,
    lastMacro: null,
    macrosFolder: null,
  }));
}
