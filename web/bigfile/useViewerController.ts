// The viewer's handle for the panels beside it (find, line filter) and its
// commands on the bus, registered for the mount's life; when it ends, the view's
// place (top line, cursor, selection, find state) is kept for the tab.

import { useEffect, useRef, type RefObject } from 'react';
import { bus } from '../core/bus';
import { appStore } from '../core/store';
import { editor } from '../editor';
import { provideBigViewer, type BigViewerController } from './controller';
import { publishViewerCursor, selectedLines, tabOf, type ViewerCore } from './viewerCore';

/** The actions the controller and the bus run: the latest render's. */
export interface ViewerActions {
  gotoLine: (line: number, focus?: boolean) => void;
  undoRedo: (which: 'undo' | 'redo') => Promise<void>;
  toggleFollow: (fromCommand: boolean) => void;
  reset: () => void;
}

interface ControllerInput {
  core: ViewerCore;
  docId: string;
  actions: ViewerActions;
  scrollRef: RefObject<HTMLDivElement | null>;
  redraw: () => void;
  toggleFilter: () => void;
}

function newController(core: ViewerCore, actions: { current: ViewerActions }, redraw: () => void): BigViewerController {
  return {
    revealLine: (line, select) => {
      core.match = select ? { line: line - 1, fromCol: select.fromCol, toCol: select.toCol } : null;
      actions.current.gotoLine(line - 1, false);
      redraw();
    },
    refresh: () => actions.current.reset(),
    topLine: () => core.top + 1,
    selection: () => {
      const { from, to } = selectedLines(core);
      return { fromLine: from + 1, toLine: to + 1, cursorLine: core.cursor + 1, anchorLine: core.anchor === null ? null : core.anchor + 1 };
    },
    setHitLines: (lines) => {
      core.hits = lines;
      // Without results there is no current match either.
      if (lines === null) core.match = null;
      redraw();
    },
    onAppended: (l) => core.appended.add(l),
    onEdited: (l) => core.edited.add(l),
    onFindRequest: (l) => core.findRequests.add(l),
    onEscape: (l) => core.escapes.add(l),
    findState: () => core.findState,
    setFindState: (state) => {
      core.findState = state;
    },
  };
}

/** Keeps the view's place for the tab, while the tab is open. */
function saveViewPlace(core: ViewerCore, docId: string): void {
  const s = appStore.getState();
  if (!s.docs.some((d) => d.id === docId)) return;
  s.set({
    bigViewState: {
      ...s.bigViewState,
      [docId]: {
        topLine: core.top,
        cursorLine: core.cursor + 1,
        anchorLine: core.anchor === null ? null : core.anchor + 1,
        find: core.findState,
      },
    },
  });
  if (tabOf(docId)?.following) s.updateDoc(docId, { following: undefined });
}

export function useViewerController({ core, docId, actions, scrollRef, redraw, toggleFilter }: ControllerInput): BigViewerController {
  const actionsRef = useRef(actions);
  actionsRef.current = actions;
  const toggleFilterRef = useRef(toggleFilter);
  toggleFilterRef.current = toggleFilter;
  const controllerRef = useRef<BigViewerController | null>(null);
  controllerRef.current ??= newController(core, actionsRef, redraw);

  useEffect(() => {
    const onGoto = (p: { line?: number } | undefined) => {
      if (p && typeof p.line === 'number') actionsRef.current.gotoLine(Math.max(0, Math.floor(p.line) - 1));
      else appStore.getState().set({ palette: 'goto' });
    };
    const offs = [
      provideBigViewer(docId, controllerRef.current!),
      editor.registerFocus(docId, () => scrollRef.current?.focus({ preventScroll: true })),
      bus.on<{ replace?: boolean } | undefined>('big.find', (p) => core.findRequests.emit({ kind: 'open', replace: p?.replace === true })),
      bus.on('big.findNext', () => core.findRequests.emit({ kind: 'next' })),
      bus.on('big.findPrev', () => core.findRequests.emit({ kind: 'prev' })),
      bus.on('big.undo', () => void actionsRef.current.undoRedo('undo')),
      bus.on('big.redo', () => void actionsRef.current.undoRedo('redo')),
      bus.on<{ line?: number } | undefined>('big.goto', onGoto),
      bus.onFor<{ line?: number } | undefined>(docId, 'big.goto', onGoto),
      bus.onFor(docId, 'big.filter', () => toggleFilterRef.current()),
      bus.onFor(docId, 'big.follow', () => actionsRef.current.toggleFollow(true)),
    ];
    publishViewerCursor(core);
    return () => {
      for (const off of offs) off();
      saveViewPlace(core, docId);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [docId]);

  return controllerRef.current;
}
