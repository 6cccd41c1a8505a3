// Change markers: the committed text of a document (its base) diffed against the
// text, shown as marks in a narrow gutter, with a peek window below a change that
// shows the committed lines and can put them back. The git module sets the base;
// the diff follows every edit incrementally.

import { Change, Chunk, diff } from '@codemirror/merge';
import { StateEffect, StateField, Text, type EditorState, type Extension } from '@codemirror/state';
import {
  EditorView,
  gutter,
  GutterMarker,
  keymap,
  showTooltip,
  type Tooltip,
} from '@codemirror/view';

/** Bounds of the diff: it gives up on a precise answer beyond them rather than stall typing. */
export const CHANGE_DIFF = { scanLimit: 2_000, timeout: 300 };

export type LineChangeKind = 'added' | 'modified' | 'deleted';

/** A change of the document against its base, in 1-based lines (last < first: nothing on that side). */
export interface LineChange {
  kind: LineChangeKind;
  first: number;
  last: number;
  aFirst: number;
  aLast: number;
}

interface ChangeBase {
  base: Text | null;
  chunks: readonly Chunk[];
}

/** Sets the committed text the markers compare with, or removes it with null. */
export const setChangeBase = StateEffect.define<Text | null>();

export const changeBase = StateField.define<ChangeBase>({
  create: () => ({ base: null, chunks: [] }),
  update(value, tr) {
    let next = value;
    for (const effect of tr.effects) {
      if (!effect.is(setChangeBase)) continue;
      const base = effect.value;
      if (!tr.docChanged && sameText(base, next.base)) continue;
      next = { base, chunks: base ? buildChunks(base, tr.state.doc) : [] };
    }
    if (next === value && tr.docChanged && value.base) {
      next = { base: value.base, chunks: Chunk.updateB(value.chunks, value.base, tr.state.doc, tr.changes, CHANGE_DIFF) };
    }
    return next;
  },
});

// The UTF-16 units a line id is written in: all but the surrogates.
const UNITS = 0x10000 - 0x800;
const unit = (n: number) => (n < 0xd800 ? n : n + 0x800);

/**
 * The first chunks of a document against its base, diffed line by line: each distinct
 * line becomes two UTF-16 units, so the bounded diff works on lines, not characters,
 * and a long file with changes far apart keeps them apart (a character diff gives up
 * on ranges over its scan limit and marks everything between them). Later edits
 * update these chunks character-wise around the edit.
 */
function buildChunks(base: Text, doc: Text): readonly Chunk[] {
  const ids = new Map<string, number>();
  const encode = (text: Text): string => {
    const units = new Uint16Array(text.lines * 2);
    let n = 0;
    for (const iter = text.iterLines(); !iter.next().done; ) {
      let id = ids.get(iter.value);
      if (id === undefined) {
        id = ids.size;
        ids.set(iter.value, id);
      }
      units[n++] = unit(Math.floor(id / UNITS));
      units[n++] = unit(id % UNITS);
    }
    let out = '';
    for (let i = 0; i < n; i += 8192) out += String.fromCharCode(...units.subarray(i, i + 8192));
    return out;
  };
  const a = encode(base);
  const b = encode(doc);
  // Character changes of the two-unit form, widened to whole lines and joined where they touch.
  const ranges: { fromA: number; toA: number; fromB: number; toB: number }[] = [];
  for (const c of diff(a, b, { timeout: CHANGE_DIFF.timeout })) {
    const r = { fromA: c.fromA >> 1, toA: (c.toA + 1) >> 1, fromB: c.fromB >> 1, toB: (c.toB + 1) >> 1 };
    const last = ranges[ranges.length - 1];
    if (last && (r.fromA <= last.toA || r.fromB <= last.toB)) {
      last.toA = Math.max(last.toA, r.toA);
      last.toB = Math.max(last.toB, r.toB);
    } else ranges.push(r);
  }
  const start = (text: Text, line: number) => (line < text.lines ? text.line(line + 1).from : text.length + 1);
  const end = (text: Text, from: number, to: number) => (to > from ? text.line(to).to + 1 : start(text, from));
  return ranges.map((r) => {
    const fromA = start(base, r.fromA);
    const toA = end(base, r.fromA, r.toA);
    const fromB = start(doc, r.fromB);
    const toB = end(doc, r.fromB, r.toB);
    return new Chunk([new Change(0, toA - fromA, 0, toB - fromB)], fromA, toA, fromB, toB);
  });
}

function sameText(a: Text | null, b: Text | null): boolean {
  if (a === b) return true;
  return a !== null && b !== null && a.length === b.length && a.eq(b);
}

interface LineRange {
  first: number;
  last: number;
}

function lineRange(doc: Text, from: number, to: number): LineRange {
  const first = from > doc.length ? doc.lines + 1 : doc.lineAt(from).number;
  if (to <= from) return { first, last: first - 1 };
  return { first, last: doc.lineAt(Math.min(to - 1, doc.length)).number };
}

function isEmptyLastLine(doc: Text, range: LineRange): boolean {
  return range.first === range.last && range.first === doc.lines && doc.line(range.first).length === 0;
}

/** The changes of one chunk in lines, or null when only equal lines remain. */
export function chunkChange(chunk: Chunk, base: Text, doc: Text): LineChange | null {
  const a = lineRange(base, chunk.fromA, chunk.toA);
  const b = lineRange(doc, chunk.fromB, chunk.toB);
  while (a.first <= a.last && b.first <= b.last && base.line(a.first).text === doc.line(b.first).text) {
    a.first++;
    b.first++;
  }
  while (a.first <= a.last && b.first <= b.last && base.line(a.last).text === doc.line(b.last).text) {
    a.last--;
    b.last--;
  }
  const aEmpty = a.first > a.last;
  const bEmpty = b.first > b.last;
  if (aEmpty && bEmpty) return null;
  let kind: LineChangeKind = 'modified';
  if (aEmpty || (isEmptyLastLine(base, a) && !bEmpty)) kind = 'added';
  else if (bEmpty || (isEmptyLastLine(doc, b) && !aEmpty)) kind = 'deleted';
  return { kind, first: b.first, last: b.last, aFirst: a.first, aLast: a.last };
}

function changesOf(state: EditorState): LineChange[] {
  const { base, chunks } = state.field(changeBase);
  if (!base) return [];
  const out: LineChange[] = [];
  for (const chunk of chunks) {
    const change = chunkChange(chunk, base, state.doc);
    if (change) out.push(change);
  }
  return out;
}

/** The document's changes in order, recomputed whenever the text or the base changes. */
export const lineChanges = StateField.define<readonly LineChange[]>({
  create: (state) => changesOf(state),
  update(value, tr) {
    if (tr.state.field(changeBase) === tr.startState.field(changeBase)) return value;
    return changesOf(tr.state);
  },
});

/** The document's changes in order. */
export function lineChangesOf(state: EditorState): readonly LineChange[] {
  return state.field(lineChanges, false) ?? [];
}

/** The document lines a change marks: its own, or for a deletion the one line where it was. */
export function markedLines(change: LineChange, doc: Text): [number, number] {
  if (change.first > change.last) {
    const line = Math.min(Math.max(change.first, 1), doc.lines);
    return [line, line];
  }
  return [change.first, change.last];
}

/** The change whose marked lines hold the line, or null. */
export function changeAtLine(state: EditorState, line: number): LineChange | null {
  for (const change of lineChangesOf(state)) {
    const [from, to] = markedLines(change, state.doc);
    if (from > line) break;
    if (line <= to) return change;
  }
  return null;
}

// ------------------------------------------------------------------- the peek

/** Opens the peek at a line, or closes it with null. */
export const setChangePeek = StateEffect.define<number | null>();

export const changePeek = StateField.define<{ line: number } | null>({
  create: () => null,
  update(value, tr) {
    let next = tr.docChanged ? null : value;
    for (const effect of tr.effects) if (effect.is(setChangePeek)) next = effect.value === null ? null : { line: effect.value };
    return next;
  },
  provide: (field) =>
    showTooltip.computeN([field, lineChanges], (state) => {
      const open = state.field(field);
      if (!open) return [];
      const list = lineChangesOf(state);
      const index = list.findIndex((c) => c === changeAtLine(state, open.line));
      if (index < 0) return [];
      return [peekTooltip(state, list, index)];
    }),
});

const PEEK_HEADS: Record<LineChangeKind, string> = {
  added: 'Added lines',
  deleted: 'Deleted lines',
  modified: 'Changed lines',
};

function peekTooltip(state: EditorState, list: readonly LineChange[], index: number): Tooltip {
  const change = list[index];
  const [, to] = markedLines(change, state.doc);
  return {
    pos: state.doc.line(to).to,
    above: false,
    arrow: false,
    create: (view) => ({ dom: peekDom(view, list, index) }),
  };
}

function button(text: string, title: string, onPress: () => void, disabled = false): HTMLButtonElement {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = text;
  b.title = title;
  b.setAttribute('aria-label', title);
  b.disabled = disabled;
  b.tabIndex = -1;
  // A press never moves the focus out of the editor.
  b.addEventListener('mousedown', (event) => event.preventDefault());
  b.addEventListener('click', (event) => {
    event.preventDefault();
    onPress();
  });
  return b;
}

function peekDom(view: EditorView, list: readonly LineChange[], index: number): HTMLElement {
  const change = list[index];
  const dom = document.createElement('div');
  dom.className = 'cm-git-peek';
  const head = document.createElement('div');
  head.className = 'cm-git-peek-head';
  const title = document.createElement('span');
  title.className = 'cm-git-peek-title';
  title.textContent = `${PEEK_HEADS[change.kind]} · change ${index + 1} of ${list.length} (since the last commit)`;
  const go = (to: number) => {
    const target = list[to];
    const line = view.state.doc.line(markedLines(target, view.state.doc)[0]);
    view.dispatch({
      selection: { anchor: line.from },
      effects: [setChangePeek.of(line.number), EditorView.scrollIntoView(line.from, { y: 'center' })],
    });
    view.focus();
  };
  head.append(
    title,
    button('↑', 'Previous change', () => go(index - 1), index === 0),
    button('↓', 'Next change', () => go(index + 1), index === list.length - 1),
    button('Revert', 'Put back the committed text of this change', () => revertChange(view, change)),
    button('✕', 'Close (Escape)', () => {
      view.dispatch({ effects: setChangePeek.of(null) });
      view.focus();
    }),
  );
  dom.append(head);
  if (change.kind === 'added') {
    const note = document.createElement('div');
    note.className = 'cm-git-peek-note';
    note.textContent = 'These lines are new; Revert removes them.';
    dom.append(note);
  } else {
    const pre = document.createElement('pre');
    pre.className = 'cm-git-peek-body';
    pre.textContent = baseLines(view.state, change);
    dom.append(pre);
  }
  return dom;
}

function baseLines(state: EditorState, change: LineChange): string {
  const base = state.field(changeBase).base;
  if (!base || change.aFirst > change.aLast) return '';
  return base.sliceString(base.line(change.aFirst).from, base.line(change.aLast).to);
}

/** The document change that puts back the committed text of a change. */
export function revertSpec(state: EditorState, change: LineChange): { from: number; to: number; insert: string } {
  const doc = state.doc;
  const r = baseLines(state, change);
  const hasDoc = change.first <= change.last;
  const hasBase = change.aFirst <= change.aLast;
  if (hasDoc && hasBase) return { from: doc.line(change.first).from, to: doc.line(change.last).to, insert: r };
  if (!hasDoc) {
    if (change.first <= doc.lines) {
      const at = doc.line(change.first).from;
      return { from: at, to: at, insert: `${r}\n` };
    }
    return { from: doc.length, to: doc.length, insert: `\n${r}` };
  }
  if (change.last < doc.lines) return { from: doc.line(change.first).from, to: doc.line(change.last + 1).from, insert: '' };
  if (change.first > 1) return { from: doc.line(change.first - 1).to, to: doc.line(change.last).to, insert: '' };
  return { from: 0, to: doc.length, insert: '' };
}

/** Puts back the committed text of a change and closes the peek. */
export function revertChange(view: EditorView, change: LineChange): void {
  const spec = revertSpec(view.state, change);
  view.dispatch({
    changes: spec,
    userEvent: 'input.revert',
    scrollIntoView: true,
    effects: setChangePeek.of(null),
  });
}

// ------------------------------------------------------------------- the gutter

class ChangeMark extends GutterMarker {
  constructor(readonly kind: LineChangeKind) {
    super();
    this.elementClass = '';
  }
  eq(other: GutterMarker): boolean {
    return other instanceof ChangeMark && other.kind === this.kind;
  }
  toDOM(): Node {
    const mark = document.createElement('div');
    mark.className = `cm-git-mark cm-git-${this.kind}`;
    return mark;
  }
}

const MARKS: Record<LineChangeKind, ChangeMark> = {
  added: new ChangeMark('added'),
  modified: new ChangeMark('modified'),
  deleted: new ChangeMark('deleted'),
};

function togglePeekAt(view: EditorView, line: number): boolean {
  if (!changeAtLine(view.state, line)) return false;
  const open = view.state.field(changePeek);
  view.dispatch({ effects: setChangePeek.of(open && open.line === line ? null : line) });
  return true;
}

const changeGutter = gutter({
  class: 'cm-git-gutter',
  // The visible lines only: a binary search per line keeps a keystroke cheap in long files.
  lineMarker(view, block) {
    const line = view.state.doc.lineAt(block.from).number;
    const change = changeAtLineFast(view.state, line);
    return change ? MARKS[change.kind] : null;
  },
  lineMarkerChange: (update) => update.startState.field(lineChanges) !== update.state.field(lineChanges),
  domEventHandlers: {
    mousedown(view, block) {
      return togglePeekAt(view, view.state.doc.lineAt(block.from).number);
    },
  },
});

/** changeAtLine by bisection over the ordered list. */
function changeAtLineFast(state: EditorState, line: number): LineChange | null {
  const list = lineChangesOf(state);
  let lo = 0;
  let hi = list.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const [from, to] = markedLines(list[mid], state.doc);
    if (to < line) lo = mid + 1;
    else if (from > line) hi = mid - 1;
    else {
      // Neighbouring marks can share a line; the earlier change owns it.
      let at = mid;
      while (at > 0 && markedLines(list[at - 1], state.doc)[1] >= line) at--;
      return list[at];
    }
  }
  return null;
}

const peekKeys = keymap.of([
  {
    key: 'Escape',
    run(view) {
      if (!view.state.field(changePeek)) return false;
      view.dispatch({ effects: setChangePeek.of(null) });
      return true;
    },
  },
]);

/** The change markers of a text document: base, diff, gutter and peek. */
export const changeMarkers: Extension = [changeBase, lineChanges, changePeek, changeGutter, peekKeys];
