// The scripts' state: the chosen script, the panel tree's expanded folders and the run
// of the page (at most one script runs at a time).

import { addSlice } from '../core/store';

/** The page's script run, while one runs. */
export interface ScriptRun {
  name: string;
  startedAt: number;
}

/** The scripts keys of the store. */
export interface ScriptsSlice {
  activeScriptId: string | null;
  scriptsExpanded: Set<string>;
  /** The scripts folder as last resolved, or null before the first look-up. */
  scriptsFolder: string | null;
  scriptRun: ScriptRun | null;
}

declare module '../core/store' {
  interface AppState extends ScriptsSlice {}
}

/** Adds the store keys of the scripts; app/slices.ts calls it once at start. */
export function registerScriptsSlice(): void {
  addSlice<ScriptsSlice>('scripts', () => ({
    activeScriptId: null,
    scriptsExpanded: new Set(),
    scriptsFolder: null,
    scriptRun: null,
  }));
}
