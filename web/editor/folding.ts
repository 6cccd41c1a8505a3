// Folding by line number: one line's region, or a region with every region
// inside it. The context menu and the fold commands that take a {line} argument
// use these; they answer specs for the caller to dispatch.

import { foldable, foldedRanges, foldEffect, unfoldEffect } from '@codemirror/language';
import type { EditorState, StateEffect, TransactionSpec } from '@codemirror/state';

interface Span {
  from: number;
  to: number;
}

/** What can be folded or unfolded at a 1-based line; null when neither. */
export function foldTargetAtLine(
  state: EditorState,
  line: number,
): { line: number; foldable: Span | null; folded: Span | null } | null {
  if (line < 1 || line > state.doc.lines) return null;
  const { from, to } = state.doc.line(line);
  let folded: Span | null = null;
  foldedRanges(state).between(from, to, (a, b) => {
    if (a >= from && a <= to) {
      folded = { from: a, to: b };
      return false;
    }
    return undefined;
  });
  const range = folded ? null : foldable(state, from, to);
  if (!folded && !range) return null;
  return { line, foldable: range, folded };
}

/** Folds the line's region, or unfolds its folded one. */
export function foldAtLine(state: EditorState, line: number, fold: boolean): TransactionSpec | null {
  const target = foldTargetAtLine(state, line);
  if (!target) return null;
  if (fold && target.foldable) return { effects: foldEffect.of(target.foldable) };
  if (!fold && target.folded) return { effects: unfoldEffect.of(target.folded) };
  return null;
}

/** Folds the line's region and every region inside it, or unfolds all folded ones there. */
export function foldTreeAtLine(state: EditorState, line: number, fold: boolean): TransactionSpec | null {
  const target = foldTargetAtLine(state, line);
  if (!target) return null;
  const span = target.folded ?? target.foldable;
  if (!span) return null;
  const effects: StateEffect<Span>[] = [];
  const start = state.doc.line(line).from;
  if (fold) {
    const lastLine = state.doc.lineAt(span.to).number;
    for (let n = line; n <= lastLine; n++) {
      const l = state.doc.line(n);
      const range = foldable(state, l.from, l.to);
      if (range && range.to <= span.to) effects.push(foldEffect.of(range));
    }
  } else {
    foldedRanges(state).between(start, span.to, (a, b) => {
      if (a >= start && b <= span.to) effects.push(unfoldEffect.of({ from: a, to: b }));
    });
  }
  return effects.length ? { effects } : null;
}
