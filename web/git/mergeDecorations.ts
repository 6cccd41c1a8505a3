// What the merge view draws in its editors: on the side panes a bar above each
// conflict with its accept buttons and the conflict's lines tinted by side (marked
// taken or not taken once a choice was made); in the Result a bar above each region
// with its state and a Reset button, and the region's lines tinted while unresolved.
// The buttons act on mouse-down without taking the focus from the editor.

import { RangeSetBuilder, StateEffect, StateField, type EditorState, type Extension } from '@codemirror/state';
import { Decoration, EditorView, WidgetType, type DecorationSet } from '@codemirror/view';
import type { ConflictChoice } from '../editor';
import { conflictState, stateLabels, type ConflictState, type LineRange, type MergeModel } from './mergeModel';
import { regionsField } from './mergeRegions';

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
  // Bars (block widgets, side -1) sort before the line marks at the same place.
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

function sideDecorations(state: EditorState, config: SideConfig, states: readonly ConflictState[]): DecorationSet {
  const n = config.model.conflicts.length;
  const pieces: Piece[] = [];
  for (let i = 0; i < n; i += 1) {
    const [first, end] = sideRange(config.model, config.kind, i);
    const empty = first === end;
    const text = `Conflict ${i + 1} of ${n}${empty ? ' (no lines on this side)' : ''}`;
    const buttons: BarButton[] = [];
    if (config.kind !== 'base') {
      const own = config.kind;
      buttons.push(
        { label: own === 'current' ? 'Accept Current' : 'Accept Incoming', tip: config.tip(own, i), run: () => config.accept(i, own) },
        { label: 'Accept Both', tip: config.tip('both', i), run: () => config.accept(i, 'both') },
      );
    }
    const at = barAt(state, first);
    pieces.push({ from: at.pos, deco: Decoration.widget({ widget: new BarWidget(text, `merge-bar-${config.kind}`, buttons), block: true, side: at.side }) });
    let mark = '';
    if (config.kind !== 'base') {
      const s = states[i];
      if (s === config.kind || s === 'both') mark = ' merge-taken';
      else if (s === 'current' || s === 'incoming') mark = ' merge-not-taken';
    }
    const lineClass = Decoration.line({ class: `merge-line merge-line-${config.kind}${mark}` });
    for (let line = first; line < end && line < state.doc.lines; line += 1) {
      pieces.push({ from: state.doc.line(line + 1).from, deco: lineClass });
    }
  }
  return buildSet(pieces);
}

/** The decorations of a read-only side pane. */
export function sidePaneExtension(config: SideConfig): Extension {
  const field = StateField.define<{ states: readonly ConflictState[]; set: DecorationSet }>({
    create: (state) => ({ states: config.states, set: sideDecorations(state, config, config.states) }),
    update(value, tr) {
      for (const e of tr.effects) {
        if (e.is(setSideStates)) return { states: e.value, set: sideDecorations(tr.state, config, e.value) };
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

function resultMarks(state: EditorState, config: ResultConfig): ResultMarks {
  const regions = state.field(regionsField);
  const n = regions.length;
  const states: ConflictState[] = [];
  const pieces: Piece[] = [];
  const resetTip = "Put this conflict's original lines back, markers included, so you can decide again";
  regions.forEach((region, i) => {
    const conflict = config.model.conflicts[i];
    const s = conflict ? conflictState(state.doc.sliceString(region.from, region.to), conflict) : 'edited';
    states.push(s);
    const done = s !== 'unresolved';
    const buttons: BarButton[] = done ? [{ label: 'Reset Conflict', tip: resetTip, run: () => config.reset(i) }] : [];
    const line = state.doc.lineAt(region.from);
    const atLineStart = line.from === region.from;
    const widget = new BarWidget(`Conflict ${i + 1} of ${n}: ${stateLabels[s]}`, done ? 'merge-bar-done' : 'merge-bar-unresolved', buttons);
    pieces.push({
      from: atLineStart ? region.from : line.to,
      deco: Decoration.widget({ widget, block: true, side: atLineStart ? -1 : 1 }),
    });
    if (region.to > region.from) {
      const lineClass = Decoration.line({ class: done ? 'merge-line merge-line-done' : 'merge-line merge-line-unresolved' });
      const last = state.doc.lineAt(region.to);
      const end = last.from === region.to ? last.number - 1 : last.number;
      for (let n1 = line.number; n1 <= end; n1 += 1) pieces.push({ from: state.doc.line(n1).from, deco: lineClass });
    }
  });
  return { states, set: buildSet(pieces) };
}

/** The field of the Result's bars and marks; `field` is read back for the states. */
export function resultPaneExtension(config: ResultConfig): { extension: Extension; field: StateField<ResultMarks> } {
  const field = StateField.define<ResultMarks>({
    create: (state) => resultMarks(state, config),
    update(value, tr) {
      if (!tr.docChanged && tr.startState.field(regionsField) === tr.state.field(regionsField)) return value;
      return resultMarks(tr.state, config);
    },
    provide: (f) => EditorView.decorations.from(f, (v) => v.set),
  });
  return { extension: field, field };
}
