// Editing with very many cursors. CodeMirror maps every range through the
// changes made for the ranges before it, which grows with the square of their
// number; from 500 ranges on, typing, Backspace and Delete here build the whole
// change set in one pass over the sorted ranges instead.

import { EditorSelection, findClusterBreak, Prec, type EditorState, type Extension, type TransactionSpec } from '@codemirror/state';
import { EditorView, keymap } from '@codemirror/view';

export const MASS_CURSOR_MIN = 500;

function active(state: EditorState): boolean {
  return state.selection.ranges.length >= MASS_CURSOR_MIN && !state.readOnly;
}

/** Replaces each span by the same text in one change set, a cursor after each insert. */
function replaceSpans(
  state: EditorState,
  spans: ReadonlyArray<{ from: number; to: number }>,
  insert: string,
  userEvent: string,
): TransactionSpec {
  const text = state.toText(insert);
  const changes: Array<{ from: number; to: number; insert: typeof text }> = new Array(spans.length);
  const cursors = new Array(spans.length);
  let shift = 0;
  for (let i = 0; i < spans.length; i++) {
    const { from, to } = spans[i];
    changes[i] = { from, to, insert: text };
    cursors[i] = EditorSelection.cursor(from + shift + text.length);
    shift += text.length - (to - from);
  }
  return {
    changes,
    selection: EditorSelection.create(cursors, state.selection.mainIndex),
    userEvent,
    scrollIntoView: true,
  };
}

/** Typed text at every range. */
export function massInsertSpec(state: EditorState, text: string): TransactionSpec {
  return replaceSpans(state, state.selection.ranges, text, 'input.type');
}

/**
 * The spans Backspace (backward) or Delete removes: one grapheme cluster inside
 * the line, or the line break at its edge; spans never overlap, so two adjacent
 * cursors remove two different characters.
 */
export function massDeleteSpans(state: EditorState, backward: boolean): Array<{ from: number; to: number }> {
  const { doc } = state;
  const spans: Array<{ from: number; to: number }> = [];
  let prevEnd = 0;
  for (const r of state.selection.ranges) {
    let from = r.from;
    let to = r.to;
    if (r.empty) {
      const line = doc.lineAt(r.head);
      const offset = r.head - line.from;
      if (backward) {
        from = offset === 0 ? Math.max(0, r.head - 1) : line.from + findClusterBreak(line.text, offset, false);
      } else {
        to = offset === line.length ? Math.min(doc.length, r.head + 1) : line.from + findClusterBreak(line.text, offset, true);
      }
    }
    from = Math.max(from, prevEnd);
    to = Math.max(to, from);
    spans.push({ from, to });
    prevEnd = to;
  }
  return spans;
}

function deleteCommand(backward: boolean) {
  return (view: EditorView): boolean => {
    if (!active(view.state)) return false;
    const spans = massDeleteSpans(view.state, backward);
    view.dispatch(replaceSpans(view.state, spans, '', backward ? 'delete.backward' : 'delete.forward'));
    return true;
  };
}

export const massCursorEditing: Extension = [
  Prec.low(
    EditorView.inputHandler.of((view, _from, _to, text) => {
      if (!active(view.state) || view.composing) return false;
      view.dispatch(massInsertSpec(view.state, text));
      return true;
    }),
  ),
  Prec.high(
    keymap.of([
      { key: 'Backspace', run: deleteCommand(true) },
      { key: 'Delete', run: deleteCommand(false) },
    ]),
  ),
];
