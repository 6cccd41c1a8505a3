// What the large-file viewer offers the features that sit beside it (the find,
// replace and filter panel; line colouring and the grid):
//
// - `bigViewer(docId)` answers the controller of the viewer that shows the tab with
//   that id, or undefined while no viewer shows it. Line numbers are 1-based and
//   columns count UTF-16 code units, at every method:
//   - `revealLine(line, select?)`: puts the cursor on the line, clears the selection
//     and places the line in the middle of the view (waiting for the index when the
//     line is not known yet), leaving the keyboard focus where it is; with `select`,
//     marks columns fromCol..toCol (end excluded) of that line as the current match.
//   - `refresh()`: drops every loaded page and reads the visible ones again (after
//     Replace All or any change the viewer did not make itself).
//   - `topLine()`: the first visible line. `selection()`: the selected lines.
//   - `setHitLines(lines)`: the lines that hold a find result (their rows get `hit`);
//     null, for no results, also drops the current match.
//   - `onAppended(listener)`: lines that follow mode found appended to the file, with
//     the filter's new total when a filter is set; answers the unsubscribe function.
//   - `onEdited(listener)`: an edit, undo, redo or reload changed the lines (find
//     results are stale then); answers the unsubscribe function.
//   - `onFindRequest(listener)`: the Find, Replace, Find Next and Find Previous
//     commands aimed at this tab.
//   - `onEscape(listener)`: Escape on the list asks these first; a listener that
//     answers true took it (closing the find bar), else the selection is cleared.
//   - `findState()` / `setFindState(state)`: the panel's state kept with the tab's
//     view state while the tab is not shown.
// - `registerBigPanel(component)`: the component drawn below the banner, above the
//   line list, with `BigPanelProps`. The viewer imports no panel; the panel feature
//   registers itself at start.
// - `drawLine` (drawLine.tsx) is the one function that turns a line's text into what
//   a row shows; colouring and the grid plug in there.

import type { ComponentType } from 'react';
import type { DocumentRecord } from '../files';
import type { Field, GridSeparator, LineKind } from './colour';

/** The selected lines, first to last, both included; one line without a selection. */
export interface BigSelection {
  fromLine: number;
  toLine: number;
  cursorLine: number;
  /** The other end of the selection, null without one. */
  anchorLine: number | null;
}

/** Columns of one line that the current match covers. */
export interface BigMatchMark {
  line: number;
  fromCol: number;
  toCol: number;
}

/** What follow mode found at the end of the file. */
export interface BigAppended {
  /** The first line that is new (or changed: the old last line may have grown). */
  fromLine: number;
  totalLines: number;
  /** The filter's new line count, null without a filter. */
  filterTotal: number | null;
}

export type BigFindRequest = { kind: 'open'; replace: boolean } | { kind: 'next' } | { kind: 'prev' };

export interface BigViewerController {
  revealLine(line: number, select?: { fromCol: number; toCol: number }): void;
  refresh(): void;
  topLine(): number;
  selection(): BigSelection;
  setHitLines(lines: ReadonlySet<number> | null): void;
  onAppended(listener: (appended: BigAppended) => void): () => void;
  onEdited(listener: () => void): () => void;
  onFindRequest(listener: (request: BigFindRequest) => void): () => void;
  onEscape(listener: () => boolean): () => void;
  findState(): unknown;
  setFindState(state: unknown): void;
}

/** What the panel slot is given. */
export interface BigPanelProps {
  doc: DocumentRecord;
  viewer: BigViewerController;
  /** Whether the filter list is asked for (the Filter button, the "Filter Lines" command). */
  filterOpen: boolean;
  setFilterOpen: (open: boolean) => void;
  /** The document's colouring, none for plain text. */
  lang: LineKind | null;
  /** While the grid is shown: its separator, column widths and header fields (once loaded). */
  grid: { separator: GridSeparator; widths: readonly number[]; header: readonly Field[] | null } | null;
  /** The height of one line row, in pixels. */
  rowHeight: number;
}

const viewers = new Map<string, BigViewerController>();
let panel: ComponentType<BigPanelProps> | null = null;

/** The controller of the viewer showing the tab, or undefined while none shows it. */
export function bigViewer(docId: string): BigViewerController | undefined {
  return viewers.get(docId);
}

/** A mounted viewer announces itself; answers the removal. */
export function provideBigViewer(docId: string, controller: BigViewerController): () => void {
  viewers.set(docId, controller);
  return () => {
    if (viewers.get(docId) === controller) viewers.delete(docId);
  };
}

export function registerBigPanel(component: ComponentType<BigPanelProps>): void {
  panel = component;
}

export function bigPanel(): ComponentType<BigPanelProps> | null {
  return panel;
}

/** A small listener list for the controller's subscriptions. */
export class Listeners<T extends unknown[], R = void> {
  private set = new Set<(...args: T) => R>();

  add(listener: (...args: T) => R): () => void {
    this.set.add(listener);
    return () => {
      this.set.delete(listener);
    };
  }

  emit(...args: T): R[] {
    return [...this.set].map((l) => l(...args));
  }
}
