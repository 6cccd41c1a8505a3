// The git commands of the palette and menus that act on the store itself.

import { registerCommand } from '../app/commands';
import { appStore } from '../core/store';
import { registerLineCommands } from './lines/commands';
import { rescanGit, setSourceControlContext } from './store';
import { editorChangeMarkers } from './changeMarkerSlot';
import { openGraph, registerGraphCommands } from './graph/open';
import { provideRevisionSlots } from './slots';
import { registerRevisionCommands } from './revisionCommands';
import { pickBranch } from './refs/pick';
import { registerRefCommands } from './refs/register';

function contextPathOf(arg: unknown): string | null {
  if (typeof arg === 'string' && arg !== '') return arg;
  if (arg && typeof arg === 'object' && typeof (arg as { path?: unknown }).path === 'string') {
    return (arg as { path: string }).path || null;
  }
  return appStore.getState().folder;
}

export function registerGitCommands(): void {
  registerLineCommands();
  registerCommand({ id: 'git.refresh', title: 'Refresh Git Status', category: 'Git', run: () => rescanGit() });
  registerCommand({
    id: 'git.setContext',
    title: 'Set Folder as Source Control Context',
    category: 'Git',
    enabled: (arg) => contextPathOf(arg) !== null,
    run: (arg) => {
      const path = contextPathOf(arg);
      return path === null ? false : setSourceControlContext(path);
    },
  });
  // The commit graph.
  registerGraphCommands();
  // A branch comparison shows its pair in the graph tab and picks its branch in the picker;
  // Next/Previous Change walk the editor's change markers.
  provideRevisionSlots({
    openGraph,
    pickCompareBranch: (origin) => pickBranch('compare', origin),
    changeMarkers: editorChangeMarkers,
  });
  // Comparisons and the merge view.
  registerRevisionCommands();
  registerRefCommands();
}
