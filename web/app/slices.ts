// The store's slices, added in floor order (lowest first) before anything reads the
// store: app/main.tsx calls this once at start, and so do the vitest setup file and
// the browser suite's page bundles, which load features without the frame.

import { registerEditorSlice } from '../editor';
import { registerFilesSlice } from '../files';
import { registerGitSlice } from '../git';
import { registerMacrosSlice } from '../macros';
import { registerScriptsSlice } from '../scripts';
import { registerSearchSlice } from '../search';
import { registerSettingsSlice } from '../settings';
import { registerTerminalSlice } from '../terminal';
import { registerWorkspaceSlice } from '../workspace';
import { registerLayoutSlice } from './layout/state';

let registered = false;

/** Adds every feature's keys to the store; later calls do nothing (a page bundle that also loads main.tsx). */
export function registerSlices(): void {
  if (registered) return;
  registered = true;
  registerSettingsSlice();
  registerFilesSlice();
  registerWorkspaceSlice();
  registerEditorSlice();
  registerSearchSlice();
  registerGitSlice();
  registerTerminalSlice();
  registerScriptsSlice();
  registerMacrosSlice();
  registerLayoutSlice();
}
