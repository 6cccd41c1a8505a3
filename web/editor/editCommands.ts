// The Edit, Code and Selection commands that are CodeMirror's own editing commands
// (undo, line moves, comments, indentation, folding) or small transforms of the
// selected text, and the Tab-moves-focus switch. Each runs on the active text tab's
// editor; undo and redo of a large-file tab go to its viewer.

import {
  copyLineDown,
  copyLineUp,
  cursorMatchingBracket,
  deleteLine,
  indentLess,
  indentMore,
  moveLineDown,
  moveLineUp,
  redo,
  toggleBlockComment,
  toggleComment,
  undo,
} from '@codemirror/commands';
import { foldAll, foldCode, unfoldAll, unfoldCode } from '@codemirror/language';
import { selectNextOccurrence } from '@codemirror/search';
import { EditorSelection, type EditorState, type TransactionSpec } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { registerCommand, type CommandRecord } from '../app/commands';
import { bus } from '../core/bus';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { editingCommand, editorCommand, editorFocused, withCommentSyntax } from './guards';
import { editor } from './manager';

export const TAB_FOCUS_TOAST_MS = 2_500;

const kind = () => activeDoc(appStore.getState())?.kind;
const isTextTab = () => kind() === 'text';
const isTextOrBigTab = () => kind() === 'text' || kind() === 'big';

/** Replaces every selected range by fn of its text; each range then covers its new text. */
export function mapSelections(state: EditorState, fn: (text: string) => string, userEvent = 'input.transform'): TransactionSpec | null {
  if (state.selection.ranges.every((r) => r.empty)) return null;
  const spec = state.changeByRange((range) => {
    if (range.empty) return { range };
    const text = fn(state.sliceDoc(range.from, range.to));
    const forward = range.head >= range.anchor;
    const end = range.from + text.length;
    return {
      changes: { from: range.from, to: range.to, insert: text },
      range: forward ? EditorSelection.range(range.from, end) : EditorSelection.range(end, range.from),
    };
  });
  return { ...spec, userEvent, scrollIntoView: true };
}

const transform = (fn: (text: string) => string) =>
  editingCommand((view) => {
    const spec = mapSelections(view.state, fn);
    if (spec) view.dispatch(spec);
    return spec !== null;
  });

function undoOrRedo(command: typeof undo, event: string) {
  const inEditor = editorCommand(command, true);
  return () => {
    if (kind() === 'big') {
      bus.emit(event);
      return true;
    }
    return inEditor();
  };
}

function toggleTabFocus(): boolean {
  const s = appStore.getState();
  const on = !s.tabMovesFocus;
  s.set({ tabMovesFocus: on });
  for (const pane of [0, 1] as const) editor.paneView(pane)?.setTabFocusMode(on);
  s.toast(on ? 'Tab moves focus. Press Ctrl+M again to indent with Tab.' : 'Tab indents again', 'info', TAB_FOCUS_TOAST_MS);
  return true;
}

const cm = (id: string, title: string, run: (view: EditorView) => boolean, keys?: string, category = 'Edit'): CommandRecord => ({
  id,
  title,
  category,
  ...(keys ? { keys } : {}),
  enabled: isTextTab,
  run: editorCommand(run),
});

/** The set, in the order of the Edit, Code and Selection menus. */
export const editCommands: readonly CommandRecord[] = [
  { id: 'edit.undo', title: 'Undo', category: 'Edit', keys: 'Ctrl+Z', when: editorFocused, enabled: isTextOrBigTab, run: undoOrRedo(undo, 'big.undo') },
  { id: 'edit.redo', title: 'Redo', category: 'Edit', keys: 'Ctrl+Y', when: editorFocused, enabled: isTextOrBigTab, run: undoOrRedo(redo, 'big.redo') },
  {
    id: 'edit.redoAlt',
    title: 'Redo',
    category: 'Edit',
    keys: 'Ctrl+Shift+Z',
    hidden: true,
    when: editorFocused,
    enabled: isTextTab,
    run: editorCommand(redo, true),
  },
  cm('edit.duplicateLine', 'Duplicate Line Down', copyLineDown, 'Ctrl+Shift+D'),
  cm('edit.duplicateLineUp', 'Duplicate Line Up', copyLineUp),
  cm('edit.deleteLine', 'Delete Line', deleteLine, 'Ctrl+Shift+K'),
  cm('edit.moveLineUp', 'Move Line Up', moveLineUp, 'Alt+Up'),
  cm('edit.moveLineDown', 'Move Line Down', moveLineDown, 'Alt+Down'),
  cm('edit.toggleComment', 'Toggle Line Comment', withCommentSyntax(toggleComment), 'Ctrl+/'),
  { ...cm('edit.indent', 'Indent', indentMore, 'Tab'), when: editorFocused },
  { ...cm('edit.outdent', 'Outdent', indentLess, 'Shift+Tab'), when: editorFocused },
  cm('edit.selectNextOccurrence', 'Add Selection to Next Find Match', selectNextOccurrence, 'Ctrl+D', 'Selection'),
  { id: 'edit.upper', title: 'Transform to Uppercase', category: 'Edit', enabled: isTextTab, run: transform((t) => t.toUpperCase()) },
  { id: 'edit.lower', title: 'Transform to Lowercase', category: 'Edit', enabled: isTextTab, run: transform((t) => t.toLowerCase()) },
  cm('code.toggleBlockComment', 'Toggle Block Comment', withCommentSyntax(toggleBlockComment), 'Shift+Alt+A', 'Code'),
  cm('code.fold', 'Fold Region', foldCode, 'Ctrl+Shift+[', 'Code'),
  cm('code.unfold', 'Unfold Region', unfoldCode, 'Ctrl+Shift+]', 'Code'),
  cm('code.foldAll', 'Fold All', foldAll, undefined, 'Code'),
  cm('code.unfoldAll', 'Unfold All', unfoldAll, undefined, 'Code'),
  cm('code.gotoBracket', 'Go to Matching Bracket', cursorMatchingBracket, 'Ctrl+Shift+\\', 'Code'),
  {
    id: 'edit.quoteSelections',
    title: 'Wrap Selections in Quotes',
    category: 'Edit',
    enabled: () => isTextTab() && editor.view !== null && editor.view.state.selection.ranges.some((r) => !r.empty),
    run: transform((t) => JSON.stringify(t)),
  },
  { id: 'view.toggleTabFocus', title: 'Toggle Tab Key Moves Focus', category: 'View', keys: 'Ctrl+M', run: toggleTabFocus },
];

/** Registers the set with the application's registry. */
export function registerEditCommands(): void {
  for (const command of editCommands) registerCommand(command);
}
