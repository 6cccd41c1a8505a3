// Conflict blocks: the <<<<<<< / ||||||| / ======= / >>>>>>> sections git writes
// into a file it could not merge, coloured by side, with a bar of actions above
// each that keeps one side, the other, or both.

import { EditorSelection, StateField, type EditorState, type Extension, type Range, type Text } from '@codemirror/state';
import { Decoration, EditorView, WidgetType, type DecorationSet } from '@codemirror/view';

import {
  conflictSideLabel,
  conflictSideLines,
  readConflictBlocks,
  type ConflictBlock,
  type ConflictChoice as ConflictSide,
} from './conflictBlocks';

export type { ConflictBlock };

/** What the git module adds to the bars. */
export interface ConflictHooks {
  note?: () => string;
  compare?: (view: EditorView, block: ConflictBlock, n: number) => void;
  cleared?: (view: EditorView) => void;
}

export const CONFLICT_SCAN_MAX = 4_000_000;
export const CONFLICT_START = '<<<<<<<';
// An insert this long might carry markers however it reads: scanned again.
const LONG_INSERT = 20_000;

const hooks: ConflictHooks = {};

/** Merges the given hooks into the present ones. */
export function setConflictHooks(more: ConflictHooks): void {
  Object.assign(hooks, more);
}


/** The conflict blocks of a document's lines, in order. */
export function scanConflicts(doc: Text): ConflictBlock[] {
  if (doc.length > CONFLICT_SCAN_MAX) return [];
  const lines: string[] = [];
  let any = false;
  for (const iter = doc.iterLines(); !iter.next().done; ) {
    lines.push(iter.value);
    if (!any && iter.value.startsWith(CONFLICT_START)) any = true;
  }
  if (!any) return [];
  return readConflictBlocks(lines);
}

function docLines(doc: Text, from: number, to: number): string[] {
  const out: string[] = [];
  for (let n = from; n <= to; n++) out.push(doc.line(n + 1).text);
  return out;
}

/** The replacement of one block by the lines a side keeps. */
function resolution(doc: Text, block: ConflictBlock, side: ConflictSide): { from: number; to: number; insert: string } {
  const lines = docLines(doc, block.start, block.end);
  const local: ConflictBlock = {
    ...block,
    start: 0,
    base: block.base === null ? null : block.base - block.start,
    mid: block.mid - block.start,
    end: block.end - block.start,
  };
  const kept = conflictSideLines(lines, local, side);
  const from = doc.line(block.start + 1).from;
  let to = doc.line(block.end + 1).to;
  if (kept.length === 0 && block.end + 1 < doc.lines) to = doc.line(block.end + 2).from;
  return { from, to, insert: kept.join('\n') };
}

// ------------------------------------------------------------------- the state

interface ConflictState {
  blocks: readonly ConflictBlock[];
  deco: DecorationSet;
}

function mayAddMarker(state: EditorState, changes: import('@codemirror/state').ChangeSet): boolean {
  let maybe = false;
  changes.iterChanges((_fa, _ta, fromB, toB, inserted) => {
    if (maybe) return;
    if (inserted.length >= 7 && (inserted.length > LONG_INSERT || inserted.toString().includes(CONFLICT_START))) {
      maybe = true;
      return;
    }
    // Typing the last character of a marker by hand completes a block too.
    const first = state.doc.lineAt(fromB).number;
    const last = state.doc.lineAt(toB).number;
    for (let n = first; n <= last && !maybe; n++) if (/^(<{7}|={7}|>{7}|\|{7})/.test(state.doc.line(n).text)) maybe = true;
  });
  return maybe;
}

export const conflictBlocks = StateField.define<ConflictState>({
  create(state) {
    const blocks = scanConflicts(state.doc);
    return { blocks, deco: conflictDecorations(state.doc, blocks) };
  },
  update(value, tr) {
    if (!tr.docChanged) return value;
    if (value.blocks.length === 0 && !mayAddMarker(tr.state, tr.changes)) return value;
    const blocks = scanConflicts(tr.state.doc);
    if (blocks.length === 0 && value.blocks.length === 0) return value;
    return { blocks, deco: conflictDecorations(tr.state.doc, blocks) };
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.deco),
});

/** The document's conflict blocks. */
export function conflictsOf(state: EditorState): readonly ConflictBlock[] {
  return state.field(conflictBlocks, false)?.blocks ?? [];
}

const lineClass = (cls: string) => Decoration.line({ class: cls });
const MARK_CURRENT = lineClass('cm-conflict-mark cm-conflict-current');
const CURRENT = lineClass('cm-conflict-current');
const MARK_BASE = lineClass('cm-conflict-mark cm-conflict-base');
const BASE_LINE = lineClass('cm-conflict-base');
const MARK_MID = lineClass('cm-conflict-mark');
const INCOMING = lineClass('cm-conflict-incoming');
const MARK_INCOMING = lineClass('cm-conflict-mark cm-conflict-incoming');

function conflictDecorations(doc: Text, blocks: readonly ConflictBlock[]): DecorationSet {
  const ranges: Range<Decoration>[] = [];
  blocks.forEach((block, i) => {
    const at = (n: number) => doc.line(n + 1).from;
    ranges.push(Decoration.widget({ widget: new ConflictBar(block, i + 1, blocks.length), block: true, side: -1 }).range(at(block.start)));
    ranges.push(MARK_CURRENT.range(at(block.start)));
    const currentEnd = block.base ?? block.mid;
    for (let n = block.start + 1; n < currentEnd; n++) ranges.push(CURRENT.range(at(n)));
    if (block.base !== null) {
      ranges.push(MARK_BASE.range(at(block.base)));
      for (let n = block.base + 1; n < block.mid; n++) ranges.push(BASE_LINE.range(at(n)));
    }
    ranges.push(MARK_MID.range(at(block.mid)));
    for (let n = block.mid + 1; n < block.end; n++) ranges.push(INCOMING.range(at(n)));
    ranges.push(MARK_INCOMING.range(at(block.end)));
  });
  return Decoration.set(ranges, true);
}

function barButton(text: string, title: string, onPress: (view: EditorView, dom: HTMLElement) => void): (view: EditorView) => HTMLButtonElement {
  return (view) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'cm-conflict-btn';
    b.textContent = text;
    b.title = title;
    b.tabIndex = -1;
    b.addEventListener('mousedown', (event) => event.preventDefault());
    b.addEventListener('click', (event) => {
      event.preventDefault();
      onPress(view, b);
    });
    return b;
  };
}

class ConflictBar extends WidgetType {
  constructor(
    readonly block: ConflictBlock,
    readonly n: number,
    readonly total: number,
  ) {
    super();
  }
  eq(other: ConflictBar): boolean {
    const a = this.block;
    const b = other.block;
    return (
      other.n === this.n &&
      other.total === this.total &&
      a.start === b.start &&
      a.base === b.base &&
      a.mid === b.mid &&
      a.end === b.end &&
      a.currentLabel === b.currentLabel &&
      a.incomingLabel === b.incomingLabel
    );
  }
  toDOM(view: EditorView): HTMLElement {
    const bar = document.createElement('div');
    bar.className = 'cm-conflict-bar';
    const count = document.createElement('span');
    count.className = 'cm-conflict-count';
    count.textContent = `Conflict ${this.n} of ${this.total}`;
    bar.append(count);
    // A press resolves the block that starts at the bar's line now, whatever moved since.
    const resolveHere = (side: ConflictSide) => (v: EditorView, dom: HTMLElement) => {
      const line = v.state.doc.lineAt(v.posAtDOM(dom)).number - 1;
      const block = conflictsOf(v.state).find((b) => b.start === line);
      if (block) resolveConflict(v, block, side);
    };
    const buttons = [
      barButton('Accept Current', `Keep ${conflictSideLabel('current', this.block.currentLabel)}: what your branch has`, resolveHere('current')),
      barButton('Accept Incoming', `Keep ${conflictSideLabel('incoming', this.block.incomingLabel)}: what is being brought in`, resolveHere('incoming')),
      barButton('Accept Both', 'Keep both, current first', resolveHere('both')),
    ];
    if (hooks.compare) {
      buttons.push(
        barButton('Compare', 'Open the two sides of this conflict next to each other', (v, dom) => {
          const line = v.state.doc.lineAt(v.posAtDOM(dom)).number - 1;
          const blocks = conflictsOf(v.state);
          const i = blocks.findIndex((b) => b.start === line);
          if (i >= 0) hooks.compare?.(v, blocks[i], i + 1);
        }),
      );
    }
    for (const make of buttons) bar.append(make(view));
    const note = hooks.note?.() ?? '';
    if (note) {
      const span = document.createElement('span');
      span.className = 'cm-conflict-note';
      span.textContent = note;
      bar.append(span);
    }
    return bar;
  }
  ignoreEvent(): boolean {
    return true;
  }
}

// ------------------------------------------------------------------- operations

/** Replaces a block by the lines a side keeps and puts the cursor at its start. */
export function resolveConflict(view: EditorView, block: ConflictBlock, side: ConflictSide): void {
  const change = resolution(view.state.doc, block, side);
  view.dispatch({
    changes: change,
    selection: EditorSelection.cursor(change.from),
    userEvent: 'input.conflict',
    scrollIntoView: true,
  });
}

/** Resolves every block with one side in one step; answers how many there were. */
export function resolveAllConflicts(view: EditorView, side: ConflictSide): number {
  const blocks = conflictsOf(view.state);
  if (blocks.length === 0) return 0;
  view.dispatch({
    changes: blocks.map((block) => resolution(view.state.doc, block, side)),
    userEvent: 'input.conflict',
    scrollIntoView: true,
  });
  return blocks.length;
}

/** The block at the cursor's line, else the next one, else the first. */
export function conflictAtCursor(state: EditorState): ConflictBlock | null {
  const blocks = conflictsOf(state);
  if (blocks.length === 0) return null;
  const line = state.doc.lineAt(state.selection.main.head).number - 1;
  return blocks.find((b) => b.start <= line && line <= b.end) ?? blocks.find((b) => b.start > line) ?? blocks[0];
}

/** Moves the cursor to the next (1) or previous (-1) block, wrapping; false without blocks. */
export function gotoConflict(view: EditorView, direction: 1 | -1): boolean {
  const blocks = conflictsOf(view.state);
  if (blocks.length === 0) return false;
  const line = view.state.doc.lineAt(view.state.selection.main.head).number - 1;
  const target =
    direction > 0
      ? (blocks.find((b) => b.start > line) ?? blocks[0])
      : ([...blocks].reverse().find((b) => b.start < line && b.end < line) ?? blocks[blocks.length - 1]);
  const at = view.state.doc.line(target.start + 1).from;
  view.dispatch({ selection: EditorSelection.cursor(at), effects: EditorView.scrollIntoView(at, { y: 'center' }) });
  view.focus();
  return true;
}

// The last block gone: the git module may offer to mark the file resolved.
const clearedWatch = EditorView.updateListener.of((update) => {
  if (!update.docChanged) return;
  if (conflictsOf(update.startState).length > 0 && conflictsOf(update.state).length === 0) hooks.cleared?.(update.view);
});

/** Conflict blocks of a text document, their colours and bars. */
export const conflictMarks: Extension = [conflictBlocks, clearedWatch];
