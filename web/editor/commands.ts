// The commands whose behaviour the editor owns: find, the line transforms, the
// line-wise clipboard, folding at a line, the selection tools and the language
// choice, registered as one set with the application's command registry.

import { foldedRanges } from '@codemirror/language';
import { findNext, findPrevious } from '@codemirror/search';
import { selectAll } from '@codemirror/commands';
import type { EditorView } from '@codemirror/view';
import { registerCommand, type CommandRecord } from '../app/commands';
import { bus } from '../core/bus';
import { readText, writeText } from '../core/shell';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { columnCommands } from './column';
import { editingCommand, editorCommand } from './guards';
import { seedFindQuery } from './findQuery';
import { toggleFindInSelection } from './findBarActions';
import { foldAtLine, foldTreeAtLine } from './folding';
import { languageForPath, PLAIN_TEXT, sniffLanguage } from './languages';
import { editor } from './manager';
import { SNIFF_CHARS } from './pasteLanguage';
import { cappedOccurrencesMessage, selectAllMatches, selectAllOccurrences } from './selectAll';
import {
  clipboardCopyText,
  cutSpec,
  lineTransforms,
  pasteSpec,
  titleCaseSpec,
  transformLines,
  type LineTransformName,
} from './transforms';

/** A command of the editor's set. */
export type EditorCommand = CommandRecord & { run: (arg?: unknown) => boolean | Promise<boolean> };

export const COLUMN_TOAST_MS = 2_200;
export const CAPPED_TOAST_MS = 4_000;
export const LANGUAGE_TOAST_MS = 1_500;

function activeKind(): string | undefined {
  return activeDoc(appStore.getState())?.kind;
}

const isTextTab = () => activeKind() === 'text';
const isTextOrBigTab = () => activeKind() === 'text' || activeKind() === 'big';

const withView = editorCommand;
const editing = editingCommand;

function lineArg(arg: unknown): number | null {
  if (arg === null || typeof arg !== 'object') return null;
  const line = (arg as { line?: unknown }).line;
  return typeof line === 'number' && Number.isInteger(line) ? line : null;
}

function transform(name: LineTransformName) {
  return editing((view) => {
    const spec = transformLines(view.state, lineTransforms[name], appStore.getState().settings.tabSize);
    if (spec) view.dispatch(spec);
    return true;
  });
}

function openFind(replace: boolean): boolean {
  const s = appStore.getState();
  const doc = activeDoc(s);
  if (doc?.kind === 'big') {
    bus.emit('big.find', replace ? { replace: true } : undefined);
    return true;
  }
  if (!doc) return false;
  const patch: { open: true; replace: boolean; query?: string } = { open: true, replace };
  const view = editor.view;
  const focusInBar = document.activeElement?.closest('.find-bar') != null;
  if (doc.kind === 'text' && view && !s.findBar.inSelection && !focusInBar) {
    const seed = seedFindQuery(view.state);
    if (seed !== null) patch.query = seed;
  }
  s.setFindBar(patch);
  bus.emit('find.focus');
  return true;
}

function foldCommand(build: typeof foldAtLine, fold: boolean) {
  return (arg?: unknown) => {
    const line = lineArg(arg);
    const view = editor.view;
    if (line === null || !isTextTab() || !view) return false;
    const spec = build(view.state, line, fold);
    if (spec) view.dispatch(spec);
    view.focus();
    return spec !== null;
  };
}

async function copy(cut: boolean): Promise<boolean> {
  const view = editor.view;
  if (!isTextTab() || !view || (cut && view.state.readOnly)) return false;
  const { text } = clipboardCopyText(view.state);
  await writeText(text);
  if (cut) view.dispatch(cutSpec(view.state));
  view.focus();
  return true;
}

async function paste(): Promise<boolean> {
  const view = editor.view;
  if (!isTextTab() || !view || view.state.readOnly) return false;
  let text = '';
  try {
    text = await readText();
  } catch {
    text = '';
  }
  if (text !== '' && editor.view === view) view.dispatch(pasteSpec(view.state, text));
  view.focus();
  return true;
}

async function setLanguage(arg?: unknown): Promise<boolean> {
  const s = appStore.getState();
  const doc = activeDoc(s);
  if (doc?.kind !== 'text') return false;
  if (typeof arg !== 'string' || arg === '') {
    s.set({ palette: 'language' });
    return true;
  }
  const name = await editor.setLanguage(doc.id, arg);
  appStore.getState().updateDoc(doc.id, { language: name });
  return true;
}

async function detectLanguage(): Promise<boolean> {
  const doc = activeDoc(appStore.getState());
  if (doc?.kind !== 'text') return false;
  const start = editor.docOf(doc.id)?.sliceString(0, SNIFF_CHARS) ?? '';
  const name = doc.path ? languageForPath(doc.path, start).name : (sniffLanguage(start) ?? PLAIN_TEXT);
  const resolved = await editor.setLanguage(doc.id, name);
  const s = appStore.getState();
  s.updateDoc(doc.id, { language: resolved });
  s.toast(`Language: ${resolved}`, 'info', LANGUAGE_TOAST_MS);
  return true;
}

function toggleColumnMode(): boolean {
  if (!isTextTab()) return false;
  const s = appStore.getState();
  const on = !s.columnMode;
  s.set({ columnMode: on });
  editor.applyColumnMode(on);
  s.toast(
    on ? 'Column mode ON — drag or Shift+arrows select a block. Typing edits every row.' : 'Column mode off',
    'info',
    COLUMN_TOAST_MS,
  );
  editor.view?.focus();
  return true;
}

/** Whether the line of a 1-based number holds a folded region (the context menu's Expand). */
export function lineHasFold(view: EditorView, line: number): boolean {
  const { from, to } = view.state.doc.line(line);
  let found = false;
  foldedRanges(view.state).between(from, to, (a) => {
    if (a >= from && a <= to) found = true;
  });
  return found;
}

const t = (id: string, title: string, name: LineTransformName, category = 'Edit'): EditorCommand => ({
  id,
  title,
  category,
  enabled: isTextTab,
  run: transform(name),
});

// Ctrl+A in the large-file viewer selects the viewer's lines, which it does itself.
const textEditorFocused = () => document.activeElement?.closest('.cm-editor') != null;

/** The editor's command set, in the order the menus list them. */
export const editorCommands: readonly EditorCommand[] = [
  { id: 'edit.cut', title: 'Cut', category: 'Edit', enabled: isTextTab, run: () => copy(true) },
  { id: 'edit.copy', title: 'Copy', category: 'Edit', enabled: isTextTab, run: () => copy(false) },
  { id: 'edit.paste', title: 'Paste', category: 'Edit', enabled: isTextTab, run: paste },
  { id: 'edit.selectAll', title: 'Select All', category: 'Edit', keys: 'Ctrl+A', when: textEditorFocused, enabled: isTextTab, run: withView((v) => selectAll(v)) },
  {
    id: 'edit.selectAllOccurrences',
    title: 'Select All Occurrences',
    category: 'Selection',
    keys: 'Ctrl+Shift+L',
    enabled: isTextTab,
    run: withView((view) => {
      const result = selectAllOccurrences(view.state);
      if (!result) return false;
      view.dispatch({ selection: result.selection, userEvent: 'select', scrollIntoView: true });
      if (result.capped) appStore.getState().toast(cappedOccurrencesMessage(), 'warning', CAPPED_TOAST_MS);
      return true;
    }),
  },
  {
    id: 'edit.selectAllMatches',
    title: 'Select All Find Matches',
    category: 'Selection',
    keys: 'Alt+Enter',
    enabled: isTextTab,
    run: withView((view) => {
      const s = appStore.getState();
      const selected = selectAllMatches(view, (message) => s.toast(message, 'warning', CAPPED_TOAST_MS));
      if (selected && appStore.getState().findBar.open) s.setFindBar({ open: false });
      return selected;
    }),
  },
  t('code.sortAsc', 'Sort Lines Ascending', 'sortAsc'),
  t('code.sortDesc', 'Sort Lines Descending', 'sortDesc'),
  t('code.reverseLines', 'Reverse Lines', 'reverse'),
  t('code.dedupe', 'Remove Duplicate Lines', 'dedupe'),
  t('code.removeBlank', 'Delete Blank Lines', 'removeBlank'),
  t('code.removeEmpty', 'Delete Empty Lines', 'removeEmpty'),
  t('code.trimTrailing', 'Trim Trailing Whitespace', 'trimTrailing'),
  t('code.joinLines', 'Join Lines', 'join'),
  t('edit.numberLines', 'Number Lines', 'number'),
  t('code.indentToSpaces', 'Indentation: Convert to Spaces', 'indentToSpaces', 'Code'),
  t('code.indentToTabs', 'Indentation: Convert to Tabs', 'indentToTabs', 'Code'),
  {
    id: 'code.titleCase',
    title: 'Transform to Title Case',
    category: 'Code',
    enabled: isTextTab,
    run: editing((view) => {
      const spec = titleCaseSpec(view.state);
      if (spec) view.dispatch(spec);
      return true;
    }),
  },
  { id: 'code.foldLine', title: 'Fold Region at Line', category: 'Code', hidden: true, enabled: isTextTab, run: foldCommand(foldAtLine, true) },
  { id: 'code.unfoldLine', title: 'Unfold Region at Line', category: 'Code', hidden: true, enabled: isTextTab, run: foldCommand(foldAtLine, false) },
  {
    id: 'code.foldTree',
    title: 'Fold Region and Its Children at Line',
    category: 'Code',
    hidden: true,
    enabled: isTextTab,
    run: foldCommand(foldTreeAtLine, true),
  },
  {
    id: 'code.unfoldTree',
    title: 'Unfold Region and Its Children at Line',
    category: 'Code',
    hidden: true,
    enabled: isTextTab,
    run: foldCommand(foldTreeAtLine, false),
  },
  { id: 'code.setLanguage', title: 'Change Language Mode…', category: 'Code', keys: 'Ctrl+K M', enabled: isTextTab, run: setLanguage },
  { id: 'code.detectLanguage', title: 'Auto-detect Language', category: 'Code', enabled: isTextTab, run: detectLanguage },
  {
    id: 'selection.toggleColumnMode',
    title: 'Toggle Column (Block) Selection Mode',
    category: 'Selection',
    keys: 'Alt+Shift+C',
    enabled: isTextTab,
    run: toggleColumnMode,
  },
  {
    id: 'selection.addCursorBelow',
    title: 'Add Cursor Below',
    category: 'Selection',
    keys: 'Ctrl+Alt+Down',
    enabled: isTextTab,
    run: withView(columnCommands.addCursorBelow),
  },
  {
    id: 'selection.addCursorAbove',
    title: 'Add Cursor Above',
    category: 'Selection',
    keys: 'Ctrl+Alt+Up',
    enabled: isTextTab,
    run: withView(columnCommands.addCursorAbove),
  },
  {
    id: 'selection.blockToCursors',
    title: 'Split Block Selection into Cursors',
    category: 'Selection',
    keys: 'Alt+Shift+I',
    enabled: isTextTab,
    run: withView(columnCommands.blockToCursors),
  },
  { id: 'find.open', title: 'Find', category: 'Find', keys: 'Ctrl+F', enabled: isTextOrBigTab, run: () => openFind(false) },
  { id: 'find.replace', title: 'Replace', category: 'Find', keys: 'Ctrl+H', enabled: isTextOrBigTab, run: () => openFind(true) },
  {
    id: 'find.next',
    title: 'Find Next',
    category: 'Find',
    keys: 'F3',
    enabled: isTextOrBigTab,
    run: () => {
      if (activeKind() === 'big') {
        bus.emit('big.findNext');
        return true;
      }
      const view = editor.view;
      return view ? findNext(view) : false;
    },
  },
  {
    id: 'find.prev',
    title: 'Find Previous',
    category: 'Find',
    keys: 'Shift+F3',
    enabled: isTextOrBigTab,
    run: () => {
      if (activeKind() === 'big') {
        bus.emit('big.findPrev');
        return true;
      }
      const view = editor.view;
      return view ? findPrevious(view) : false;
    },
  },
  {
    id: 'find.toggleInSelection',
    title: 'Toggle Find in Selection',
    category: 'Find',
    keys: 'Alt+L',
    enabled: isTextTab,
    run: () => isTextTab() && toggleFindInSelection(editor.view),
  },
];

/** Registers the editor's command set with the application's registry. */
export function registerEditorCommands(): void {
  for (const command of editorCommands) registerCommand(command);
}
