// Hands the Explorer panel to the frame.

import { registerPanel } from '../app/panels';
import { ExplorerPanel } from './FileTree';

let registered = false;

export function registerExplorer(): void {
  if (registered) return;
  registered = true;
  registerPanel('explorer', ExplorerPanel);
}
