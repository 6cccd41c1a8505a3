// The macros' state: recording, playback and the saved macros.

import { addSlice } from '../core/store';

/** The macro keys of the store. */
export interface MacrosSlice {
  recording: boolean;
  recordingSteps: number;
  recordTargetId: string | null;
  macroPlaying: boolean;
  macroPaused: boolean;
  macros: unknown[];
  activeMacroId: string | null;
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
  }));
}
