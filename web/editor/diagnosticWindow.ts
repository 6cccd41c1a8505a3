// Problems of a document as the editor marks them. A language server can report tens of
// thousands at once; the lint layer builds a mark and a gutter marker for each, and for
// 60,000 that stalls the page for a few hundred milliseconds. So this field keeps the whole
// list and hands the lint layer only the problems on the lines around what the view shows
// (marks elsewhere are never drawn), again when the view moves near the edge of that
// window. Problems sharing one range share one mark: the lint layer gets one of them, and
// its tooltips get the rest back.
import { lintGutter, linter, setDiagnostics, type Diagnostic } from '@codemirror/lint';
import { ChangeSet, type EditorState, type Extension, StateEffect, StateField, type TransactionSpec } from '@codemirror/state';
import { type EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';

/** Lines on each side of the visible ones whose problems are marked. */
export const WINDOW_MARGIN_LINES = 1_000;
/** The window is moved once the view comes this close to one of its ends. */
const REBUILD_EDGE_LINES = 250;

export interface MarkedProblem {
  from: number;
  to: number;
  severity: Diagnostic['severity'];
  message: string;
  source?: string;
}

interface Source {
  /** By `from`, then `to`; offsets in the text as it was when the list came. */
  list: readonly MarkedProblem[];
  /** The largest `to` of list[0..i]: where a long range reaches into the window from before it. */
  reach: Float64Array;
  /** The edits since the list came. */
  since: ChangeSet;
  /** The part of the text whose problems the lint layer holds, in today's offsets; null: none yet. */
  shown: { from: number; to: number } | null;
}

const setSource = StateEffect.define<Source>();
const setShown = StateEffect.define<{ from: number; to: number }>();

const sourceField = StateField.define<Source | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setSource)) value = e.value;
    if (value && tr.docChanged) {
      const shown = value.shown && { from: tr.changes.mapPos(value.shown.from, -1), to: tr.changes.mapPos(value.shown.to, 1) };
      value = { ...value, since: value.since.compose(tr.changes), shown };
    }
    for (const e of tr.effects) if (e.is(setShown) && value) value = { ...value, shown: e.value };
    return value;
  },
});

/** A representative handed to the lint layer carries all the problems of its range. */
const sharing = Symbol('problems sharing this range');
type Representative = Diagnostic & { [sharing]?: Diagnostic[] };

function toDiagnostic(p: MarkedProblem, from: number, to: number, group: Diagnostic[] | null): Diagnostic {
  const d: Representative = { from, to, severity: p.severity, message: p.message };
  if (p.source !== undefined) d.source = p.source;
  if (group) d[sharing] = group;
  return d;
}

/**
 * The problems behind what the lint layer found. A problem is itself a diagnostic (its
 * places may be those of an older text, as with the lint layer's own kept diagnostics;
 * tooltips read only what it says), so nothing is made: the gutter asks again for every
 * marker it draws.
 */
function expand(found: readonly Representative[]): Diagnostic[] {
  if (found.length === 1) return found[0][sharing] ?? [...found];
  const out: Diagnostic[] = [];
  for (const d of found) {
    const group = d[sharing];
    if (group) for (const p of group) out.push(p);
    else out.push(d);
  }
  return out;
}

function byRange(a: MarkedProblem, b: MarkedProblem): number {
  return a.from - b.from || a.to - b.to;
}

function makeSource(state: EditorState, problems: readonly MarkedProblem[]): Source {
  // Servers sort by start if at all; ranges with one start may come in any order.
  let sorted = true;
  for (let i = 1; i < problems.length && sorted; i++) sorted = problems[i - 1].from <= problems[i].from;
  const list = sorted ? problems : [...problems].sort(byRange);
  const reach = new Float64Array(list.length);
  let far = -1;
  for (let i = 0; i < list.length; i++) reach[i] = far = Math.max(far, list[i].to);
  return { list, reach, since: ChangeSet.empty(state.doc.length), shown: null };
}

/** The first index whose `from` is at least `pos`. */
function firstFrom(list: readonly MarkedProblem[], pos: number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].from < pos) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

const RANK: Record<Diagnostic['severity'], number> = { hint: 0, info: 1, warning: 2, error: 3 };

/** The lint layer's list for the part `from`..`to` of today's text: one diagnostic per range. */
function diagnosticsIn(source: Source, from: number, to: number): Diagnostic[] {
  const { list, reach, since } = source;
  if (list.length === 0) return [];
  const back = since.invertedDesc;
  const lo = back.mapPos(from, -1);
  const hi = back.mapPos(to, 1);
  let start = firstFrom(list, lo);
  // Ranges that begin before the window and reach into it.
  while (start > 0 && reach[start - 1] >= lo) start--;
  const was = since.length;
  const unchanged = since.empty;
  const out: Diagnostic[] = [];
  // The problems of one range, in list order, kept only while more than one shares it.
  let group: MarkedProblem[] | null = null;
  let first: MarkedProblem | null = null;
  let severest: MarkedProblem | null = null;
  let at = -1;
  let end = -1;
  const close = () => {
    if (!first) return;
    out.push(toDiagnostic(severest!, at, end, group));
  };
  for (let i = start; i < list.length && Math.min(list[i].from, was) <= hi; i++) {
    const p = list[i];
    if (Math.min(p.to, was) < lo) continue;
    // A server may name places past the end of the text it last saw.
    const f = Math.min(Math.max(p.from, 0), was);
    const t = Math.max(Math.min(Math.max(p.to, 0), was), f);
    const a = unchanged ? f : since.mapPos(f, 1);
    const b = unchanged ? t : Math.max(since.mapPos(t, -1), a);
    if (first && a === at && b === end) {
      (group ??= [first]).push(p);
      // The mark takes the severest problem's look; the representative carries it.
      if (RANK[p.severity] > RANK[severest!.severity]) severest = p;
      continue;
    }
    close();
    first = severest = p;
    group = null;
    at = a;
    end = b;
  }
  close();
  return out;
}

/** The lines around what is visible, or around the cursor where there is no view. */
function windowAround(state: EditorState, visible: readonly { from: number; to: number }[] | null): { from: number; to: number } {
  const doc = state.doc;
  const head = state.selection.main.head;
  const first = visible?.length ? visible[0].from : head;
  const last = visible?.length ? visible[visible.length - 1].to : head;
  const a = Math.max(1, doc.lineAt(first).number - WINDOW_MARGIN_LINES);
  const b = Math.min(doc.lines, doc.lineAt(last).number + WINDOW_MARGIN_LINES);
  return { from: doc.line(a).from, to: doc.line(b).to };
}

function showSpec(state: EditorState, source: Source, visible: readonly { from: number; to: number }[] | null): TransactionSpec {
  const shown = windowAround(state, visible);
  const spec = setDiagnostics(state, diagnosticsIn(source, shown.from, shown.to));
  return { effects: [setShown.of(shown), ...[spec.effects ?? []].flat()] };
}

/** Replaces the document's problems (an empty list clears them). */
export function problemsSpec(state: EditorState, problems: readonly MarkedProblem[], visible: readonly { from: number; to: number }[] | null = null): TransactionSpec {
  const source = makeSource(state, problems);
  const spec = showSpec(state, source, visible);
  return { effects: [setSource.of(source), ...[spec.effects ?? []].flat()] };
}

/** The window taken again around `visible` from the kept list; null when there is none. */
export function reshowSpec(state: EditorState, visible: readonly { from: number; to: number }[] | null): TransactionSpec | null {
  const source = state.field(sourceField, false);
  return source ? showSpec(state, source, visible) : null;
}

/** Whether the lines `from`..`to` lie inside the window, clear of its moving edges. */
function covered(state: EditorState, shown: { from: number; to: number }, from: number, to: number): boolean {
  const doc = state.doc;
  const top = doc.lineAt(shown.from).number;
  const bottom = doc.lineAt(shown.to).number;
  const a = doc.lineAt(from).number;
  const b = doc.lineAt(to).number;
  return (top === 1 || a - top >= REBUILD_EDGE_LINES) && (bottom === doc.lines || bottom - b >= REBUILD_EDGE_LINES);
}

const follower = ViewPlugin.fromClass(
  class {
    private scheduled = false;
    constructor(readonly view: EditorView) {
      this.check();
    }
    update(update: ViewUpdate): void {
      if (update.viewportChanged || update.docChanged || update.transactions.some((tr) => tr.effects.some((e) => e.is(setSource))))
        this.check();
    }
    private check(): void {
      if (this.scheduled) return;
      this.scheduled = true;
      // A view may not be updated from within its own update.
      queueMicrotask(() => {
        this.scheduled = false;
        const { view } = this;
        const source = view.state.field(sourceField, false);
        if (!source || source.list.length === 0) return;
        const ranges = view.visibleRanges;
        const from = ranges.length ? ranges[0].from : view.viewport.from;
        const to = ranges.length ? ranges[ranges.length - 1].to : view.viewport.to;
        if (source.shown && covered(view.state, source.shown, from, to)) return;
        const spec = reshowSpec(view.state, ranges);
        if (spec) view.dispatch(spec);
      });
    }
  },
);

/**
 * The field, the follower, the gutter, and the tooltip hook that gives a shared range all
 * its problems back.
 */
export function problemMarks(): Extension {
  const tooltipFilter = (found: readonly Diagnostic[]) => expand(found);
  return [sourceField, follower, linter(null, { tooltipFilter }), lintGutter({ tooltipFilter })];
}
