// Marks for the results of a folder search in an open document: every match of
// the search's pattern in the visible part, the one under the main selection
// marked as selected. The marks follow edits incrementally and are recomputed
// when the selection moves (the selected mark changes then).

import { StateEffect, StateField } from '@codemirror/state';
import {
  Decoration,
  EditorView,
  MatchDecorator,
  ViewPlugin,
  type DecorationSet,
  type ViewUpdate,
} from '@codemirror/view';

/** Sets the pattern to mark, or removes the marks with null. */
export const setResultHighlight = StateEffect.define<RegExp | null>();

export const resultHighlightField = StateField.define<RegExp | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setResultHighlight)) value = e.value;
    return value;
  },
});

const matchMark = Decoration.mark({ class: 'cm-searchMatch' });
const selectedMark = Decoration.mark({ class: 'cm-searchMatch cm-searchMatch-selected' });

function globalCopy(pattern: RegExp): RegExp {
  return new RegExp(pattern.source, pattern.flags.includes('g') ? pattern.flags : `${pattern.flags}g`);
}

function decoratorFor(pattern: RegExp): MatchDecorator {
  return new MatchDecorator({
    regexp: globalCopy(pattern),
    decorate: (add, from, to, _match, view) => {
      if (from === to) return;
      const main = view.state.selection.main;
      add(from, to, main.from === from && main.to === to ? selectedMark : matchMark);
    },
  });
}

class ResultMarks {
  decorations: DecorationSet = Decoration.none;
  private pattern: RegExp | null = null;
  private decorator: MatchDecorator | null = null;

  constructor(view: EditorView) {
    this.refresh(view);
  }

  private refresh(view: EditorView): void {
    this.pattern = view.state.field(resultHighlightField);
    this.decorator = this.pattern ? decoratorFor(this.pattern) : null;
    this.decorations = this.decorator ? this.decorator.createDeco(view) : Decoration.none;
  }

  update(update: ViewUpdate): void {
    const pattern = update.state.field(resultHighlightField);
    if (pattern !== this.pattern || (pattern && update.selectionSet)) this.refresh(update.view);
    else if (this.decorator) this.decorations = this.decorator.updateDeco(update, this.decorations);
  }
}

/** The field and its marks. */
export const resultHighlight = [
  resultHighlightField,
  ViewPlugin.fromClass(ResultMarks, { decorations: (v) => v.decorations }),
];
