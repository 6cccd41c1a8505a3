// Moving a view's cursor to a place and scrolling that place into sight: Go to
// Line, revealing a search result (with a short flash of its lines) and
// selecting a range. Each works on the view it is given; the editor manager
// passes the focused pane's.

import { countColumn, EditorSelection } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { setLineFlash } from './lineFlash';

/** How long a revealed range's lines flash. */
export const FLASH_MS = 1_200;

export function clamp(n: number, lo: number, hi: number): number {
  return Math.min(Math.max(n, lo), hi);
}

/** Cursor to a 1-based line and column (optionally selecting `to` characters), scrolled so it is readable. */
export function goToLine(view: EditorView, line: number, col = 1, sel?: { to: number }): void {
  const { doc } = view.state;
  const l = doc.line(clamp(Math.floor(line), 1, doc.lines));
  const pos = Math.min(l.to, l.from + Math.max(0, Math.floor(col) - 1));
  const head = sel ? Math.min(doc.length, pos + sel.to) : pos;
  // A cursor near the line's start shows the whole start; further in, ten columns before it.
  const target = pos - l.from <= 20 ? l.from : pos - 10;

  const w = view.defaultCharacterWidth;
  const tabSize = view.state.tabSize;
  const xOf = (p: number) => countColumn(l.text.slice(0, p - l.from), tabSize) * w;
  const gutter = (view.dom.querySelector('.cm-gutters') as HTMLElement | null)?.offsetWidth ?? 0;
  const left = view.scrollDOM.scrollLeft;
  const right = left + view.scrollDOM.clientWidth - gutter - 2 * w;
  const xTarget = xOf(target);
  const xHead = head >= l.from && head <= l.to ? xOf(head) : xTarget;
  const inside = (x: number) => x >= left && x <= right;
  const effect =
    inside(xTarget) && inside(xHead)
      ? EditorView.scrollIntoView(pos, { y: 'center', x: 'nearest' })
      : EditorView.scrollIntoView(target, { y: 'center', x: 'start', xMargin: target === l.from ? 1000 : 0 });
  view.dispatch({ selection: EditorSelection.range(pos, head), effects: effect });
  view.focus();
}

/** Selects from..to (clamped), scrolled to the vertical centre, and focuses. */
export function selectRangeIn(view: EditorView, from: number, to: number): void {
  const length = view.state.doc.length;
  const a = clamp(from, 0, length);
  view.dispatch({
    selection: EditorSelection.range(a, clamp(to, 0, length)),
    effects: EditorView.scrollIntoView(a, { y: 'center' }),
  });
  view.focus();
}

export interface RevealOptions {
  /** Lines of text kept above the range; 3 unless given. */
  linesFromTop?: number;
  /** Whether the view takes the focus; it does unless false. */
  focus?: boolean;
}

/**
 * Selects from..to near the top of views and flashes their lines. One flash at
 * a time: a new reveal ends the last one's timer.
 */
export class RangeRevealer {
  private flashTimer: ReturnType<typeof setTimeout> | null = null;

  /** `stillShown` says whether the view still shows what was revealed (for the scrolls of later frames). */
  reveal(view: EditorView, from: number, to: number, options: RevealOptions, stillShown: () => boolean): void {
    const linesFromTop = options.linesFromTop ?? 3;
    const length = view.state.doc.length;
    const a = clamp(from, 0, length);
    const b = clamp(to, 0, length);
    const scrollEffect = () =>
      EditorView.scrollIntoView(a, { y: 'start', yMargin: linesFromTop * view.defaultLineHeight });
    view.dispatch({
      selection: EditorSelection.range(a, b),
      effects: [scrollEffect(), setLineFlash.of({ from: Math.min(a, b), to: Math.max(a, b) })],
    });
    // The first scroll can land short while line heights are still being measured.
    const again = (frames: number) =>
      requestAnimationFrame(() => {
        if (!stillShown()) return;
        view.dispatch({ effects: scrollEffect() });
        if (frames > 1) again(frames - 1);
      });
    again(2);
    if (this.flashTimer !== null) clearTimeout(this.flashTimer);
    this.flashTimer = setTimeout(() => {
      this.flashTimer = null;
      view.dispatch({ effects: setLineFlash.of(null) });
    }, FLASH_MS);
    if (options.focus !== false) view.focus();
  }
}
