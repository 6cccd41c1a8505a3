// The terminal views of the page by view id: created when a panel terminal or a
// terminal tab comes into being and disposed when it goes, whatever React mounts.
// The view's code (xterm.js) is loaded with the first terminal; `loadViews` comes
// before the first `createView`.

import type { TerminalView, ViewOptions } from './view';

const views = new Map<string, TerminalView>();
let code: typeof import('./view') | null = null;
let loading: Promise<void> | null = null;

/** Loads the terminal view's code once; a failed load is tried again on the next call. */
export function loadViews(): Promise<void> {
  loading ??= import('./view').then(
    (module) => {
      code = module;
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/** Whether the view's code is in, so that a terminal can be made without waiting a turn. */
export function viewsLoaded(): boolean {
  return code !== null;
}

/** Creates the view of an id (the id's earlier view, if any, is disposed first). */
export function createView(options: ViewOptions): TerminalView {
  if (!code) throw new Error('The terminal view is not loaded yet.');
  views.get(options.id)?.dispose();
  const view = new code.TerminalView(options);
  views.set(options.id, view);
  return view;
}

export function viewOf(id: string): TerminalView | undefined {
  return views.get(id);
}

export function disposeView(id: string): void {
  views.get(id)?.dispose();
  views.delete(id);
}
