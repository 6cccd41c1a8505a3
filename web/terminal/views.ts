// The terminal views of the page by view id: created when a panel terminal or a
// terminal tab comes into being and disposed when it goes, whatever React mounts.

import { TerminalView, type ViewOptions } from './view';

const views = new Map<string, TerminalView>();

/** Creates the view of an id (the id's earlier view, if any, is disposed first). */
export function createView(options: ViewOptions): TerminalView {
  views.get(options.id)?.dispose();
  const view = new TerminalView(options);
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
