// Hands the Search panel to the frame and registers its commands and bus events.

import { registerCommand } from '../app/commands';
import { registerPanel, showPanel } from '../app/panels';
import { bus } from '../core/bus';
import { appStore } from '../core/store';
import { undoReplaceInFiles } from './replaceUndo';
import { onSearchFocus, step } from './run';
import { SearchPanel } from './SearchPanel';

let registered = false;

export function registerSearch(): void {
  if (registered) return;
  registered = true;
  const hasResults = () => appStore.getState().search.files.length > 0;
  registerPanel('search', SearchPanel, { docksWhen: (s) => s.search.files.length > 0 });
  bus.on('search.focus', onSearchFocus);
  bus.on<{ dir?: 1 | -1 } | undefined>('search.step', (p) => step(p?.dir ?? 1));
  registerCommand({
    id: 'find.inFiles',
    title: 'Find in Files',
    category: 'Find',
    keys: 'Ctrl+Shift+F',
    run: () => {
      showPanel('search');
      bus.emit('search.focus');
    },
  });
  registerCommand({
    id: 'find.replaceInFiles',
    title: 'Replace in Files',
    category: 'Find',
    keys: 'Ctrl+Shift+H',
    run: () => {
      showPanel('search');
      appStore.getState().setSearch({ showReplace: true });
      bus.emit('search.focus');
    },
  });
  registerCommand({
    id: 'find.undoReplaceInFiles',
    title: 'Undo Replace in Files',
    category: 'Find',
    enabled: () => appStore.getState().replaceUndo !== null,
    run: () => undoReplaceInFiles(),
  });
  for (const [id, title, keys, dir] of [
    ['find.nextResult', 'Next Search Result', 'F4', 1],
    ['find.prevResult', 'Previous Search Result', 'Shift+F4', -1],
  ] as const) {
    registerCommand({
      id,
      title,
      category: 'Find',
      keys,
      enabled: hasResults,
      run: () => {
        showPanel('search');
        setTimeout(() => bus.emit('search.step', { dir }), 0);
        return true;
      },
    });
  }
}
