// The Scripts panel's state: the chosen script and the expanded folders.

import { addSlice } from '../core/store';

/** The scripts keys of the store. */
export interface ScriptsSlice {
  activeScriptId: string | null;
  scriptsExpanded: Set<string>;
}

declare module '../core/store' {
  interface AppState extends ScriptsSlice {}
}

/** Adds the store keys of the scripts; app/slices.ts calls it once at start. */
export function registerScriptsSlice(): void {
  addSlice<ScriptsSlice>('scripts', () => ({
    activeScriptId: null,
    scriptsExpanded: new Set(),
  }));
}
