// Cursor and selection drawing that stays fast with hundreds of thousands of
// selection ranges: only the ranges that touch the viewport are measured and
// drawn, found by binary search over the (sorted) ranges. CodeMirror's
// drawSelection keeps its configuration and its hiding of the native selection;
// only its two layers are replaced.

import { EditorSelection, type Extension, type SelectionRange } from '@codemirror/state';
import {
  drawSelection,
  getDrawSelectionConfig,
  layer,
  RectangleMarker,
  type EditorView,
  type ViewUpdate,
} from '@codemirror/view';

/** The ranges that touch from..to, in order; `ranges` must be sorted (as a selection's are). */
export function visibleRanges(ranges: readonly SelectionRange[], from: number, to: number): readonly SelectionRange[] {
  let lo = 0;
  let hi = ranges.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (ranges[mid].to < from) lo = mid + 1;
    else hi = mid;
  }
  let end = lo;
  while (end < ranges.length && ranges[end].from <= to) end++;
  return lo === 0 && end === ranges.length ? ranges : ranges.slice(lo, end);
}

// The visible ranges, not the whole viewport: a very long line is rendered only
// around what is on screen, and a minified file can hold every cursor on one line.
function viewportRanges(view: EditorView): readonly SelectionRange[] {
  const all = view.state.selection.ranges;
  const parts = view.visibleRanges;
  if (parts.length === 1) return visibleRanges(all, parts[0].from, parts[0].to);
  const out: SelectionRange[] = [];
  let last: SelectionRange | null = null;
  for (const part of parts) {
    for (const r of visibleRanges(all, part.from, part.to)) {
      if (r === last) continue;
      out.push(r);
      last = r;
    }
  }
  return out;
}

function configChanged(update: ViewUpdate): boolean {
  return getDrawSelectionConfig(update.startState) !== getDrawSelectionConfig(update.state);
}

function setBlinkRate(view: EditorView, dom: HTMLElement): void {
  const rate = getDrawSelectionConfig(view.state).cursorBlinkRate;
  dom.style.animationDuration = `${rate}ms`;
  if (rate === 0) dom.style.animation = 'none';
  else if (dom.style.animation === 'none') dom.style.animation = '';
}

export const viewportCursorLayer = layer({
  above: true,
  class: 'cm-cursorLayer',
  markers(view) {
    const { state } = view;
    const conf = getDrawSelectionConfig(state);
    const main = state.selection.main;
    const markers: RectangleMarker[] = [];
    for (const r of viewportRanges(view)) {
      if (!r.empty && !conf.drawRangeCursor) continue;
      const className = r === main ? 'cm-cursor cm-cursor-primary' : 'cm-cursor cm-cursor-secondary';
      const cursor = r.empty ? r : EditorSelection.cursor(r.head, r.assoc);
      for (const piece of RectangleMarker.forRange(view, className, cursor)) markers.push(piece);
    }
    return markers;
  },
  update(update, dom) {
    // Switching between two identical animations restarts the blink.
    if (update.transactions.some((tr) => tr.selection)) {
      dom.style.animationName = dom.style.animationName === 'cm-blink' ? 'cm-blink2' : 'cm-blink';
    }
    const confChange = configChanged(update);
    if (confChange) setBlinkRate(update.view, dom);
    return update.docChanged || update.selectionSet || update.viewportChanged || confChange;
  },
  mount(dom, view) {
    setBlinkRate(view, dom);
  },
});

export const viewportSelectionLayer = layer({
  above: false,
  class: 'cm-selectionLayer',
  markers(view) {
    const markers: RectangleMarker[] = [];
    for (const r of viewportRanges(view)) {
      if (r.empty) continue;
      for (const m of RectangleMarker.forRange(view, 'cm-selectionBackground', r)) markers.push(m);
    }
    return markers;
  },
  update(update) {
    return update.docChanged || update.selectionSet || update.viewportChanged || configChanged(update);
  },
});

/**
 * drawSelection with its cursor and selection layers replaced by the viewport-only
 * ones. Its members are [configuration, cursor layer, selection layer, hiding of
 * the native selection, the hidden-selection flag]; a different shape is used as
 * it stands.
 */
export function viewportDrawSelection(): Extension {
  const members = drawSelection();
  if (!Array.isArray(members) || members.length !== 5) return members;
  return [members[0], viewportCursorLayer, viewportSelectionLayer, members[3], members[4]];
}
