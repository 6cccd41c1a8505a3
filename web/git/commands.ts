// The git commands of the palette and menus that act on the store itself.

import { registerCommand } from '../app/commands';
import { appStore } from '../core/store';
import { rescanGit, setSourceControlContext } from './store';
import { registerSourceControl } from './panel/register';

function contextPathOf(arg: unknown): string | null {
  if (typeof arg === 'string' && arg !== '') return arg;
  if (arg && typeof arg === 'object' && typeof (arg as { path?: unknown }).path === 'string') {
    return (arg as { path: string }).path || null;
  }
  return appStore.getState().folder;
}

export function registerGitCommands(): void {
  registerSourceControl();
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
}
