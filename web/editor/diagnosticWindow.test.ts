import { forEachDiagnostic, type Diagnostic } from '@codemirror/lint';
import { EditorSelection, EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';

import { type MarkedProblem, problemMarks, problemsSpec, reshowSpec, WINDOW_MARGIN_LINES } from './diagnosticWindow';

const LINES = 5_000;

function stateAt(line: number): EditorState {
  const doc = Array.from({ length: LINES }, (_, i) => `line ${i + 1}`).join('\n');
  const state = EditorState.create({ doc, extensions: problemMarks() });
  return state.update({ selection: EditorSelection.cursor(state.doc.line(line).from) }).state;
}

/** One problem at the start of each line, out of order. */
function perLine(state: EditorState): MarkedProblem[] {
  const list: MarkedProblem[] = [];
  for (let n = LINES; n >= 1; n--) {
    const from = state.doc.line(n).from;
    list.push({ from, to: from + 4, severity: 'warning', message: `p${n}` });
  }
  return list;
}

function marks(state: EditorState): { from: number; to: number; d: Diagnostic }[] {
  const out: { from: number; to: number; d: Diagnostic }[] = [];
  forEachDiagnostic(state, (d, from, to) => out.push({ from, to, d }));
  return out;
}

describe('problem marks', () => {
  it('marks only the lines around the cursor when there is no view', () => {
    const state = stateAt(3_000);
    const next = state.update(problemsSpec(state, perLine(state))).state;
    const got = marks(next).map((m) => m.d.message);
    expect(got.length).toBe(2 * WINDOW_MARGIN_LINES + 1);
    expect(got[0]).toBe(`p${3_000 - WINDOW_MARGIN_LINES}`);
    expect(got.at(-1)).toBe(`p${3_000 + WINDOW_MARGIN_LINES}`);
  });

  it('gives problems sharing a range one mark with the severest look', () => {
    const state = stateAt(1);
    const from = state.doc.line(2).from;
    const list: MarkedProblem[] = [
      { from, to: from + 4, severity: 'hint', message: 'a' },
      { from, to: from + 4, severity: 'error', message: 'b', source: 'x' },
      { from, to: from + 4, severity: 'warning', message: 'c' },
      { from, to: from + 2, severity: 'info', message: 'shorter' },
    ];
    const got = marks(state.update(problemsSpec(state, list)).state);
    expect(got.map((m) => [m.from, m.to, m.d.message, m.d.severity])).toEqual([
      [from, from + 2, 'shorter', 'info'],
      [from, from + 4, 'b', 'error'],
    ]);
    expect(got[1].d.source).toBe('x');
  });

  it('places the marks of a window taken after edits in the edited text', () => {
    let state = stateAt(1);
    state = state.update(problemsSpec(state, perLine(state))).state;
    // Ten lines typed at the top and one line's problem range cut, then the window taken again
    // further down, as the view does when it moves there.
    const cut = state.doc.line(3_995).from + 1;
    state = state.update({ changes: [{ from: 0, insert: '\n'.repeat(10) }, { from: cut, to: cut + 2 }] }).state;
    const at = state.doc.line(4_000);
    state = state.update(reshowSpec(state, [{ from: at.from, to: at.to }])!).state;
    const got = marks(state);
    expect(got[0].d.message).toBe(`p${3_990 - WINDOW_MARGIN_LINES}`);
    const line = (m: { from: number }) => state.doc.lineAt(m.from).number;
    for (const m of got) expect(`p${line(m) - 10}`).toBe(m.d.message);
    const shortened = got.find((m) => m.d.message === 'p3995')!;
    expect(shortened.to - shortened.from).toBe(2);
  });

  it('keeps nothing once an empty list comes', () => {
    let state = stateAt(1);
    state = state.update(problemsSpec(state, perLine(state))).state;
    state = state.update(problemsSpec(state, [])).state;
    expect(marks(state)).toEqual([]);
    expect(marks(state.update(reshowSpec(state, null)!).state)).toEqual([]);
  });

  it('clamps places past the end of the text', () => {
    const state = stateAt(LINES);
    const end = state.doc.length;
    const got = marks(state.update(problemsSpec(state, [{ from: end + 50, to: end + 90, severity: 'error', message: 'late' }])).state);
    expect(got.map((m) => [m.from, m.to])).toEqual([[end, end]]);
  });
});
