// What the merge view draws in its editors: on the side panes a bar above each
// conflict with its accept buttons and the conflict's lines tinted by side (marked
// taken or not taken once a choice was made); in the Result a bar above each region
// with its state and a Reset button, and the region's lines tinted while unresolved.
// The buttons act on mouse-down without taking the focus from the editor.

import { RangeSetBuilder, StateEffect, StateField, type EditorState, type Extension } from '@codemirror/state';
import { Decoration, EditorView, WidgetType, type DecorationSet } from '@codemirror/view';
import type { ConflictChoice } from '../editor';
import { conflictState, stateLabels, type ConflictState, type LineRange, type MergeModel, type Region } from './mergeModel';
import { mapRegion, regionsField } from './mergeRegions';

export type PaneKind = 'current' | 'incoming' | 'base';

export interface BarButton {
  label: string;
  tip: string;
  run: () => void;
}

class BarWidget extends WidgetType {
  constructor(
    readonly text: string,
    readonly className: string,
    readonly buttons: readonly BarButton[],
  ) {
    super();
  }

  eq(other: BarWidget): boolean {
    return (
      other.text === this.text &&
      other.className === this.className &&
      other.buttons.length === this.buttons.length &&
      other.buttons.every((b, i) => b.label === this.buttons[i].label && b.tip === this.buttons[i].tip)
    );
  }

  toDOM(): HTMLElement {
    const bar = document.createElement('div');
    bar.className = `merge-bar ${this.className}`;
    const label = document.createElement('span');
    label.className = 'merge-bar-text';
    label.textContent = this.text;
    bar.append(label);
    for (const button of this.buttons) {
      const el = document.createElement('button');
      el.type = 'button';
      el.className = 'merge-bar-btn';
      el.textContent = button.label;
      el.title = button.tip;
      el.tabIndex = -1;
      // Acting on mouse-down keeps the focus (and the cursor) where it was.
      el.addEventListener('mousedown', (e) => {
        e.preventDefault();
        e.stopPropagation();
        button.run();
      });
      bar.append(el);
    }
    return bar;
  }

  ignoreEvent(): boolean {
    return true;
  }
}

/** Where a bar goes above line `line` (0-based) of the document: after the last line when it lies past the end. */
function barAt(state: EditorState, line: number): { pos: number; side: number } {
  if (line < state.doc.lines) return { pos: state.doc.line(line + 1).from, side: -1 };
  return { pos: state.doc.length, side: 1 };
}

type Piece = { from: number; deco: Decoration };

function buildSet(pieces: Piece[]): DecorationSet {
  // Bars (block widgets, side -1) and line marks at one place go in their sides' order.
  pieces.sort((a, b) => a.from - b.from || a.deco.startSide - b.deco.startSide);
  const builder = new RangeSetBuilder<Decoration>();
  for (const p of pieces) builder.add(p.from, p.from, p.deco);
  return builder.finish();
}

/** Hands the side panes the conflicts' states. */
export const setSideStates = StateEffect.define<readonly ConflictState[]>();

export interface SideConfig {
  kind: PaneKind;
  model: MergeModel;
  states: readonly ConflictState[];
  accept: (index: number, choice: ConflictChoice) => void;
  tip: (choice: ConflictChoice, index: number) => string;
}

function sideRange(model: MergeModel, kind: PaneKind, index: number): LineRange {
  const c = model.conflicts[index];
  return kind === 'current' ? c.inCurrent : kind === 'incoming' ? c.inIncoming : c.inBase;
}

function sideDecorations(state: EditorState, config: SideConfig, states: readonly ConflictState[], bars: Map<number, Decoration>): DecorationSet {
  const n = config.model.conflicts.length;
  const pieces: Piece[] = [];
  for (let i = 0; i < n; i += 1) {
    const [first, end] = sideRange(config.model, config.kind, i);
    const at = barAt(state, first);
    let bar = bars.get(i);
    if (!bar) {
      const text = `Conflict ${i + 1} of ${n}${first === end ? ' (no lines on this side)' : ''}`;
      const buttons: BarButton[] = [];
      if (config.kind !== 'base') {
        const own = config.kind;
        buttons.push(
          { label: own === 'current' ? 'Accept Current' : 'Accept Incoming', tip: config.tip(own, i), run: () => config.accept(i, own) },
          { label: 'Accept Both', tip: config.tip('both', i), run: () => config.accept(i, 'both') },
        );
      }
      bar = Decoration.widget({ widget: new BarWidget(text, `merge-bar-${config.kind}`, buttons), block: true, side: at.side });
      bars.set(i, bar);
    }
    pieces.push({ from: at.pos, deco: bar });
    let mark = '';
    if (config.kind !== 'base') {
      const s = states[i];
      if (s === config.kind || s === 'both') mark = ' merge-taken';
      else if (s === 'current' || s === 'incoming') mark = ' merge-not-taken';
    }
    const lineClass = lineMarks(`merge-line merge-line-${config.kind}${mark}`);
    for (let line = first; line < end && line < state.doc.lines; line += 1) {
      pieces.push({ from: state.doc.line(line + 1).from, deco: lineClass });
    }
  }
  return buildSet(pieces);
}

const lineMarkCache = new Map<string, Decoration>();
function lineMarks(className: string): Decoration {
  let deco = lineMarkCache.get(className);
  if (!deco) lineMarkCache.set(className, (deco = Decoration.line({ class: className })));
  return deco;
}

/** The line marks of one conflict on a side pane, for its state. */
function sideLineMarks(state: EditorState, config: SideConfig, index: number, conflictState: ConflictState | undefined): Piece[] {
  const [first, end] = sideRange(config.model, config.kind, index);
  let mark = '';
  if (config.kind !== 'base') {
    if (conflictState === config.kind || conflictState === 'both') mark = ' merge-taken';
    else if (conflictState === 'current' || conflictState === 'incoming') mark = ' merge-not-taken';
  }
  const deco = lineMarks(`merge-line merge-line-${config.kind}${mark}`);
  const pieces: Piece[] = [];
  for (let line = first; line < end && line < state.doc.lines; line += 1) pieces.push({ from: state.doc.line(line + 1).from, deco });
  return pieces;
}

/** The pane's marks for new states: only the conflicts whose state changed are marked again. */
function restyleSide(
  state: EditorState,
  config: SideConfig,
  value: { states: readonly ConflictState[]; set: DecorationSet },
  states: readonly ConflictState[],
): DecorationSet {
  let set = value.set;
  config.model.conflicts.forEach((_, i) => {
    if (value.states[i] === states[i]) return;
    const [first, end] = sideRange(config.model, config.kind, i);
    if (first === end || first >= state.doc.lines) return;
    const from = state.doc.line(first + 1).from;
    const to = state.doc.line(Math.min(end, state.doc.lines)).from;
    set = set.update({
      filterFrom: from,
      filterTo: to,
      filter: (_from, _to, deco) => deco.spec.widget !== undefined,
      add: sideLineMarks(state, config, i, states[i]).map((p) => p.deco.range(p.from)),
    });
  });
  return set;
}

/** The decorations of a read-only side pane. */
export function sidePaneExtension(config: SideConfig): Extension {
  // The bars never change (the pane's text is fixed and the tooltips are worded once).
  const bars = new Map<number, Decoration>();
  const field = StateField.define<{ states: readonly ConflictState[]; set: DecorationSet }>({
    create: (state) => ({ states: config.states, set: sideDecorations(state, config, config.states, bars) }),
    update(value, tr) {
      for (const e of tr.effects) {
        if (e.is(setSideStates)) return { states: e.value, set: restyleSide(tr.state, config, value, e.value) };
      }
      return value;
    },
    provide: (f) => EditorView.decorations.from(f, (v) => v.set),
  });
  return field;
}

export interface ResultConfig {
  model: MergeModel;
  reset: (index: number) => void;
}

/** The states of the Result's regions, kept beside its decorations. */
export interface ResultMarks {
  states: ConflictState[];
  set: DecorationSet;
}

const RESET_TIP = "Put this conflict's original lines back, markers included, so you can decide again";

/** A region's state: the one it had when the edit did not touch it, else read from its text. */
type KnownState = (index: number) => ConflictState | undefined;

/** The decorations of the Result, each tagged with its region so that one region can be drawn again alone. */
interface ResultDecorations {
  bars: Map<string, Decoration>;
  lines: Map<string, Decoration>;
}

function sortPieces(pieces: Piece[]): Piece[] {
  return pieces.sort((a, b) => a.from - b.from || a.deco.startSide - b.deco.startSide);
}

/** The bar and line marks of one region in its state. */
function regionPieces(state: EditorState, config: ResultConfig, cache: ResultDecorations, i: number, region: Region, s: ConflictState): Piece[] {
  const n = state.field(regionsField).length;
  const done = s !== 'unresolved';
  const line = state.doc.lineAt(region.from);
  const atLineStart = line.from === region.from;
  const key = `${i}:${s}:${atLineStart}`;
  let bar = cache.bars.get(key);
  if (!bar) {
    const buttons: BarButton[] = done ? [{ label: 'Reset Conflict', tip: RESET_TIP, run: () => config.reset(i) }] : [];
    const widget = new BarWidget(`Conflict ${i + 1} of ${n}: ${stateLabels[s]}`, done ? 'merge-bar-done' : 'merge-bar-unresolved', buttons);
    bar = Decoration.widget({ widget, block: true, side: atLineStart ? -1 : 1, region: i });
    cache.bars.set(key, bar);
  }
  const pieces: Piece[] = [{ from: atLineStart ? region.from : line.to, deco: bar }];
  if (region.to > region.from) {
    const lineKey = `${i}:${done}`;
    let mark = cache.lines.get(lineKey);
    if (!mark) {
      mark = Decoration.line({ class: done ? 'merge-line merge-line-done' : 'merge-line merge-line-unresolved', region: i });
      cache.lines.set(lineKey, mark);
    }
    const last = state.doc.lineAt(region.to);
    const end = last.from === region.to ? last.number - 1 : last.number;
    for (let n1 = line.number; n1 <= end; n1 += 1) pieces.push({ from: state.doc.line(n1).from, deco: mark });
  }
  return pieces;
}

function resultMarks(state: EditorState, config: ResultConfig, cache: ResultDecorations, known: KnownState = () => undefined): ResultMarks {
  const regions = state.field(regionsField);
  const states: ConflictState[] = [];
  const pieces: Piece[] = [];
  regions.forEach((region, i) => {
    const conflict = config.model.conflicts[i];
    const s = known(i) ?? (conflict ? conflictState(state.doc.sliceString(region.from, region.to), conflict) : 'edited');
    states.push(s);
    pieces.push(...regionPieces(state, config, cache, i, region, s));
  });
  return { states, set: buildSet(pieces) };
}

// Past this many regions touched by one edit, the marks are drawn again from scratch.
const REDRAW_ALL = 16;

/** The field of the Result's bars and marks; `field` is read back for the states. */
export function resultPaneExtension(config: ResultConfig): { extension: Extension; field: StateField<ResultMarks> } {
  const cache: ResultDecorations = { bars: new Map(), lines: new Map() };
  const field = StateField.define<ResultMarks>({
    create: (state) => resultMarks(state, config, cache),
    update(value, tr) {
      const before = tr.startState.field(regionsField);
      const after = tr.state.field(regionsField);
      if (!tr.docChanged && before === after) return value;
      // A region the edit did not touch, at the place the edit moved it to, keeps its state.
      const known: KnownState = (i) => {
        const old = before[i];
        const now = after[i];
        if (!old || !now || value.states[i] === undefined) return undefined;
        if (tr.changes.touchesRange(old.from, old.to)) return undefined;
        const moved = mapRegion(old, tr.changes);
        return moved.from === now.from && moved.to === now.to ? value.states[i] : undefined;
      };
      if (before.length !== after.length) return resultMarks(tr.state, config, cache);
      const touched: number[] = [];
      const states = after.map((region, i) => {
        const kept = known(i);
        if (kept !== undefined) return kept;
        touched.push(i);
        const conflict = config.model.conflicts[i];
        return conflict ? conflictState(tr.state.doc.sliceString(region.from, region.to), conflict) : 'edited';
      });
      if (touched.length > REDRAW_ALL) return resultMarks(tr.state, config, cache, (i) => states[i]);
      let set = value.set.map(tr.changes);
      for (const i of touched) {
        const region = after[i];
        const line = tr.state.doc.lineAt(region.from);
        set = set.update({
          filterFrom: Math.min(region.from, line.from),
          filterTo: Math.max(region.to, line.to),
          filter: (_from, _to, deco) => deco.spec.region !== i,
          add: sortPieces(regionPieces(tr.state, config, cache, i, region, states[i])).map((p) => p.deco.range(p.from)),
        });
      }
      return { states, set };
    },
    provide: (f) => EditorView.decorations.from(f, (v) => v.set),
  });
  return { extension: field, field };
}
