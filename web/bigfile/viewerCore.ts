// The mutable state of one mount of the large-file viewer, which its hooks share:
// React state only says when to draw again. Lines are 0-based here; the store's
// saved view place and the status bar count from 1.

import { appStore } from '../core/store';
import { Listeners, type BigAppended, type BigFindRequest, type BigMatchMark } from './controller';
import { PageCache } from './pageCache';
import { DEFAULT_VIEW_HEIGHT, type Viewport } from './viewport';

export interface ViewerCore {
  cache: PageCache;
  top: number;
  cursor: number;
  anchor: number | null;
  dragFrom: number | null;
  match: BigMatchMark | null;
  hits: ReadonlySet<number> | null;
  /** A go-to-line waiting for the index. */
  pendingGoto: number | null;
  stick: boolean;
  lastScrollTop: number;
  lastViewHeight: number;
  findState: unknown;
  model: Viewport;
  rowHeight: number;
  appended: Listeners<[BigAppended]>;
  edited: Listeners<[]>;
  findRequests: Listeners<[BigFindRequest]>;
  escapes: Listeners<[], boolean>;
}

/** A mount's state, starting at the place the tab was left at. */
export function newViewerCore(docId: string, model: Viewport, rowHeight: number): ViewerCore {
  const saved = appStore.getState().bigViewState[docId];
  return {
    cache: new PageCache(),
    top: saved?.topLine ?? 0,
    cursor: Math.max(0, (saved?.cursorLine ?? 1) - 1),
    anchor: saved?.anchorLine != null ? saved.anchorLine - 1 : null,
    dragFrom: null,
    match: null,
    hits: null,
    pendingGoto: null,
    stick: false,
    lastScrollTop: 0,
    lastViewHeight: DEFAULT_VIEW_HEIGHT,
    findState: saved?.find,
    model,
    rowHeight,
    appended: new Listeners(),
    edited: new Listeners(),
    findRequests: new Listeners(),
    escapes: new Listeners(),
  };
}

/** The selected lines, first to last (the cursor's line alone without an anchor). */
export function selectedLines(core: Pick<ViewerCore, 'cursor' | 'anchor'>): { from: number; to: number } {
  const other = core.anchor ?? core.cursor;
  return { from: Math.min(core.cursor, other), to: Math.max(core.cursor, other) };
}

/** The status bar's cursor for the viewer: the line, and how many lines are selected. */
export function publishViewerCursor(core: ViewerCore): void {
  const { from, to } = selectedLines(core);
  appStore.getState().set({ cursor: { line: core.cursor + 1, col: 1, selections: to - from + 1, selectedChars: 0 } });
}

export const tabOf = (id: string) => appStore.getState().docs.find((d) => d.id === id);

export function viewerToast(message: string, kind: 'info' | 'success' | 'warning' | 'error', ms?: number): void {
  appStore.getState().toast(message, kind, ms);
}

export function errorText(error: unknown): string {
  return typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
}

/** Line numbers as the viewer writes them. */
export const grouped = new Intl.NumberFormat('en-US');
