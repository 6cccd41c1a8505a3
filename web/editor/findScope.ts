// Find scopes: the parts of a document that "Find in Selection" searches. They
// are marks that move with edits (inclusive at both ends, so typing at a scope's
// edge extends it); a scope edited down to nothing is dropped.

import { StateEffect, StateField, type EditorState, type SelectionRange } from '@codemirror/state';
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view';

const scopeMark = Decoration.mark({ class: 'cm-findScope', inclusiveStart: true, inclusiveEnd: true });

/** Sets the scope ranges, or removes them with null. */
export const setFindScopes = StateEffect.define<readonly { from: number; to: number }[] | null>();

function withoutEmpty(set: DecorationSet): DecorationSet {
  let empty = false;
  set.between(0, Number.MAX_SAFE_INTEGER, (from, to) => {
    if (from === to) empty = true;
  });
  return empty ? set.update({ filter: (from, to) => from < to }) : set;
}

/** The scope marks of a document; null when it has none. */
export const findScopeField = StateField.define<DecorationSet | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) {
      if (!e.is(setFindScopes)) continue;
      value = e.value && e.value.length ? Decoration.set(e.value.map((r) => scopeMark.range(r.from, r.to)), true) : null;
    }
    if (value && tr.docChanged) {
      value = withoutEmpty(value.map(tr.changes));
      if (value.size === 0) value = null;
    }
    return value;
  },
  provide: (field) => EditorView.decorations.from(field, (v) => v ?? Decoration.none),
});

/** The scope ranges in document order (empty when there are none). */
export function findScopes(state: EditorState): { from: number; to: number }[] {
  const set = state.field(findScopeField, false);
  const out: { from: number; to: number }[] = [];
  set?.between(0, state.doc.length, (from, to) => {
    out.push({ from, to });
  });
  return out;
}

export function hasFindScopes(state: EditorState): boolean {
  return (state.field(findScopeField, false) ?? null) !== null;
}

/** Whether from..to lies entirely inside one scope; true when the document has no scopes. */
export function insideFindScope(state: EditorState, from: number, to: number): boolean {
  const set = state.field(findScopeField, false);
  if (!set) return true;
  let inside = false;
  set.between(from, to, (a, b) => {
    if (a <= from && b >= to) {
      inside = true;
      return false;
    }
    return undefined;
  });
  return inside;
}

/** The scopes a selection gives: its non-empty ranges, else each cursor's whole line (empty lines skipped). */
export function scopeFromSelection(state: EditorState): { from: number; to: number }[] | null {
  const ranges: readonly SelectionRange[] = state.selection.ranges;
  let out = ranges.filter((r) => !r.empty).map((r) => ({ from: r.from, to: r.to }));
  if (out.length === 0) {
    const lines = new Set<number>();
    for (const r of ranges) {
      const line = state.doc.lineAt(r.head);
      if (line.length === 0 || lines.has(line.number)) continue;
      lines.add(line.number);
      out.push({ from: line.from, to: line.to });
    }
  }
  out = out.sort((a, b) => a.from - b.from);
  return out.length ? out : null;
}
