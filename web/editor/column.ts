// Column (block) selection: a rectangle of lines and visual columns (tabs
// expanded), turned into one range per line. In column mode every drag selects
// a rectangle and Shift with the arrows, Home, End and the page keys grows it;
// outside it Alt+drag still does. Adding a cursor above or below grows the
// block by one line in either mode.

import {
  countColumn,
  EditorSelection,
  StateEffect,
  StateField,
  type EditorState,
  type Extension,
  type SelectionRange,
  type TransactionSpec,
} from '@codemirror/state';
import { EditorView, keymap, rectangularSelection, type Command } from '@codemirror/view';

/** Lines are 1-based; columns are visual columns from 0 with tabs expanded. */
export interface BlockSelection {
  anchorLine: number;
  anchorCol: number;
  headLine: number;
  headCol: number;
}

export const COLUMN_PAGE_LINES = 20;

/** Whether column mode is on for this state. */
export const setColumnModeFlag = StateEffect.define<boolean>();
export const columnModeFlag = StateField.define<boolean>({
  create: () => false,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setColumnModeFlag)) value = e.value;
    return value;
  },
});

// The block a selection was built from. A row shorter than the block holds only a
// cursor at its end, so the selection alone cannot tell the block's columns; the
// block is remembered for as long as the selection is the one built from it.
const rememberBlock = StateEffect.define<{ block: BlockSelection; selection: EditorSelection }>();
const lastBlock = StateField.define<{ block: BlockSelection; selection: EditorSelection } | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(rememberBlock)) return e.value;
    return value && tr.selection === undefined && !tr.docChanged ? value : null;
  },
});

function visualColumn(state: EditorState, pos: number): { line: number; col: number } {
  const line = state.doc.lineAt(pos);
  return { line: line.number, col: countColumn(line.text.slice(0, pos - line.from), state.tabSize) };
}

/** The offset in the line's text where visual column `col` starts, clamped to the line. */
function offsetOfColumn(text: string, col: number, tabSize: number): number {
  let width = 0;
  for (let i = 0; i < text.length; i++) {
    if (width >= col) return i;
    const code = text.charCodeAt(i);
    width = code === 9 ? width + tabSize - (width % tabSize) : width + 1;
    // A surrogate pair is one column.
    if (code >= 0xd800 && code < 0xdc00 && i + 1 < text.length) i++;
  }
  return text.length;
}

function lineWidth(state: EditorState, lineNo: number): number {
  return countColumn(state.doc.line(lineNo).text, state.tabSize);
}

/** The block a selection stands for: head from the main range, anchor from the range at the block's other end. */
export function blockFromSelection(state: EditorState): BlockSelection {
  const remembered = state.field(lastBlock, false);
  if (remembered && remembered.selection.eq(state.selection)) return remembered.block;
  const { ranges, main, mainIndex } = state.selection;
  const anchorRange: SelectionRange = mainIndex === ranges.length - 1 ? ranges[0] : ranges[ranges.length - 1];
  const head = visualColumn(state, main.head);
  const anchor = visualColumn(state, anchorRange.anchor);
  return { anchorLine: anchor.line, anchorCol: anchor.col, headLine: head.line, headCol: head.col };
}

/** One range per line of the block; a line too short for the block gets a cursor at its end. */
export function selectionFromBlock(state: EditorState, block: BlockSelection): EditorSelection {
  const top = Math.min(block.anchorLine, block.headLine);
  const bottom = Math.max(block.anchorLine, block.headLine);
  const left = Math.min(block.anchorCol, block.headCol);
  const ranges: SelectionRange[] = [];
  for (let n = top; n <= bottom; n++) {
    const line = state.doc.line(n);
    if (countColumn(line.text, state.tabSize) <= left) {
      ranges.push(EditorSelection.cursor(line.to));
      continue;
    }
    const anchor = line.from + offsetOfColumn(line.text, block.anchorCol, state.tabSize);
    const head = line.from + offsetOfColumn(line.text, block.headCol, state.tabSize);
    ranges.push(EditorSelection.range(anchor, head));
  }
  const mainIndex = block.headLine >= block.anchorLine ? ranges.length - 1 : 0;
  return EditorSelection.create(ranges, mainIndex);
}

/** The transaction that selects a block (and remembers it). */
export function blockSpec(state: EditorState, block: BlockSelection): TransactionSpec {
  const selection = selectionFromBlock(state, block);
  return {
    selection,
    effects: rememberBlock.of({ block, selection }),
    userEvent: 'select',
    scrollIntoView: true,
  };
}

function clampBlock(state: EditorState, block: BlockSelection): BlockSelection {
  return {
    ...block,
    headLine: Math.min(Math.max(1, block.headLine), state.doc.lines),
    headCol: Math.max(0, block.headCol),
  };
}

function moveHead(dLine: number, dCol: number): Command {
  return (view) => {
    const block = blockFromSelection(view.state);
    const moved = clampBlock(view.state, { ...block, headLine: block.headLine + dLine, headCol: block.headCol + dCol });
    view.dispatch(blockSpec(view.state, moved));
    return true;
  };
}

function headToColumn(pick: (state: EditorState, block: BlockSelection) => number): Command {
  return (view) => {
    const block = blockFromSelection(view.state);
    view.dispatch(blockSpec(view.state, { ...block, headCol: pick(view.state, block) }));
    return true;
  };
}

function widestLine(state: EditorState, block: BlockSelection): number {
  let widest = 0;
  const top = Math.min(block.anchorLine, block.headLine);
  const bottom = Math.max(block.anchorLine, block.headLine);
  for (let n = top; n <= bottom; n++) widest = Math.max(widest, lineWidth(state, n));
  return widest;
}

export const columnKeymap = keymap.of([
  { key: 'Shift-ArrowDown', run: moveHead(1, 0) },
  { key: 'Shift-ArrowUp', run: moveHead(-1, 0) },
  { key: 'Shift-ArrowLeft', run: moveHead(0, -1) },
  { key: 'Shift-ArrowRight', run: moveHead(0, 1) },
  { key: 'Shift-PageDown', run: moveHead(COLUMN_PAGE_LINES, 0) },
  { key: 'Shift-PageUp', run: moveHead(-COLUMN_PAGE_LINES, 0) },
  { key: 'Shift-Home', run: headToColumn(() => 0) },
  { key: 'Shift-End', run: headToColumn(widestLine) },
]);

/** Column mode on: every drag is rectangular, the column keys apply; off: rectangles on Alt+drag only. */
export function columnModeExtension(on: boolean): Extension {
  if (!on) return rectangularSelection();
  return [
    rectangularSelection({ eventFilter: (e) => e.button === 0 }),
    columnKeymap,
    EditorView.editorAttributes.of({ class: 'column-mode' }),
  ];
}

/** The cursor (selection) tools of the Selection menu. */
export const columnCommands: Record<'addCursorBelow' | 'addCursorAbove' | 'blockToCursors', Command> = {
  addCursorBelow: moveHead(1, 0),
  addCursorAbove: moveHead(-1, 0),
  blockToCursors: (view) => {
    const { selection } = view.state;
    if (selection.ranges.length <= 1 && selection.main.empty) return false;
    view.dispatch({
      selection: EditorSelection.create(
        selection.ranges.map((r) => EditorSelection.cursor(r.head)),
        selection.mainIndex,
      ),
      userEvent: 'select',
    });
    return true;
  },
};

/** The state fields column selection needs in every state. */
export const columnSelectionState: Extension = [columnModeFlag, lastBlock];
