// The flash that shows where a revealed range is: a line decoration on each of
// its lines (at most the first line and 200 more), following edits until it is
// ended. The style sheet animates `cm-flash-line`.

import { StateEffect, StateField, type EditorState } from '@codemirror/state';
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view';

export const FLASH_MAX_LINES = 201;

/** Starts a flash over the lines of from..to, or ends it with null. */
export const setLineFlash = StateEffect.define<{ from: number; to: number } | null>();

const flashLine = Decoration.line({ class: 'cm-flash-line' });

function flashDecorations(state: EditorState, from: number, to: number): DecorationSet {
  const first = state.doc.lineAt(Math.min(from, state.doc.length)).number;
  const last = Math.min(state.doc.lineAt(Math.min(to, state.doc.length)).number, first + FLASH_MAX_LINES - 1);
  const ranges = [];
  for (let n = first; n <= last; n++) ranges.push(flashLine.range(state.doc.line(n).from));
  return Decoration.set(ranges);
}

export const lineFlashField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(value, tr) {
    value = value.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setLineFlash)) value = e.value ? flashDecorations(tr.state, e.value.from, e.value.to) : Decoration.none;
    }
    return value;
  },
  provide: (field) => EditorView.decorations.from(field),
});
