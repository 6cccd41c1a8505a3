// The one ordered extension list every document's state is built from, and the
// compartments through which settings and modes change later in place (no state
// is rebuilt, so undo history, folds and marks survive a settings change).

import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import {
  bracketMatching,
  defaultHighlightStyle,
  foldGutter,
  foldKeymap,
  indentOnInput,
  indentUnit,
  syntaxHighlighting,
} from '@codemirror/language';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { Compartment, EditorState, type Extension, type StateEffect } from '@codemirror/state';
import {
  crosshairCursor,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  highlightTrailingWhitespace,
  highlightWhitespace,
  keymap,
  lineNumbers,
  type KeyBinding,
  type Panel,
} from '@codemirror/view';
import type { Settings } from '../settings';
import { columnModeExtension, columnModeFlag, columnSelectionState, setColumnModeFlag } from './column';
import { problemMarks } from './diagnosticWindow';
import { findScopeField } from './findScope';
import { viewportDrawSelection } from './layers';
import { lineFlashField } from './lineFlash';
import { massCursorEditing } from './massCursor';
import { editorFontTheme, editorHighlightStyle } from './theme';

/** The settings the extension list reads. */
export type EditorSettings = Pick<
  Settings,
  | 'lineNumbers'
  | 'wordWrap'
  | 'renderWhitespace'
  | 'tabSize'
  | 'insertSpaces'
  | 'highlightActiveLine'
  | 'bracketMatching'
  | 'autoCloseBrackets'
  | 'fontSize'
  | 'fontFamily'
>;

export const editorCompartments = {
  language: new Compartment(),
  lineNumbers: new Compartment(),
  wrap: new Compartment(),
  columnMode: new Compartment(),
  whitespace: new Compartment(),
  indent: new Compartment(),
  readOnly: new Compartment(),
  activeLine: new Compartment(),
  brackets: new Compartment(),
  closeBrackets: new Compartment(),
  fontTheme: new Compartment(),
  lsp: new Compartment(),
  completion: new Compartment(),
};

/** CodeMirror's search state needs a panel; this one shows nothing, the find bar is the visible search. */
function hiddenSearchPanel(): Panel {
  const dom = document.createElement('div');
  dom.className = 'cm-hidden-search';
  return { dom, top: true };
}

// These keys belong to the application's commands and to the find bar.
const TAKEN_SEARCH_KEYS = new Set(['Mod-f', 'Mod-h', 'F3', 'Shift-F3', 'Mod-g', 'Mod-Shift-g', 'Escape']);

function withoutTakenKeys(bindings: readonly KeyBinding[]): KeyBinding[] {
  return bindings
    .map((b) => {
      const copy: KeyBinding = { ...b };
      if (copy.key && TAKEN_SEARCH_KEYS.has(copy.key)) delete copy.key;
      if (copy.shift && copy.key === undefined) delete copy.shift;
      return copy;
    })
    .filter((b) => b.key !== undefined || b.mac !== undefined || b.win !== undefined || b.linux !== undefined);
}

/** The search keymap without the keys the application takes (Find Next's Shift variant among them). */
export const editorSearchKeymap: readonly KeyBinding[] = withoutTakenKeys(searchKeymap);

const ext = {
  lineNumbers: (s: EditorSettings): Extension => (s.lineNumbers ? [lineNumbers(), highlightActiveLineGutter()] : []),
  wrap: (s: EditorSettings): Extension => (s.wordWrap ? EditorView.lineWrapping : []),
  whitespace: (s: EditorSettings): Extension => (s.renderWhitespace ? [highlightWhitespace(), highlightTrailingWhitespace()] : []),
  indent: (s: EditorSettings): Extension => [
    EditorState.tabSize.of(s.tabSize),
    indentUnit.of(s.insertSpaces ? ' '.repeat(s.tabSize) : '\t'),
  ],
  activeLine: (s: EditorSettings): Extension => (s.highlightActiveLine ? highlightActiveLine() : []),
  brackets: (s: EditorSettings): Extension => (s.bracketMatching ? bracketMatching() : []),
  closeBrackets: (s: EditorSettings): Extension => (s.autoCloseBrackets ? closeBrackets() : []),
  fontTheme: (s: EditorSettings): Extension => editorFontTheme(s),
};

/** The extension list for the settings, with the caller's extras appended. */
export function buildEditorExtensions(settings: EditorSettings, extras: Extension = []): Extension {
  const c = editorCompartments;
  return [
    c.lineNumbers.of(ext.lineNumbers(settings)),
    highlightSpecialChars(),
    history(),
    foldGutter({ openText: '⌄', closedText: '›' }),
    massCursorEditing,
    viewportDrawSelection(),
    dropCursor(),
    EditorState.allowMultipleSelections.of(true),
    indentOnInput(),
    syntaxHighlighting(editorHighlightStyle),
    syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
    c.brackets.of(ext.brackets(settings)),
    c.closeBrackets.of(ext.closeBrackets(settings)),
    c.completion.of(autocompletion({ activateOnTyping: false })),
    c.lsp.of([]),
    crosshairCursor(),
    c.activeLine.of(ext.activeLine(settings)),
    highlightSelectionMatches({ minSelectionLength: 2 }),
    search({ top: true, createPanel: hiddenSearchPanel }),
    findScopeField,
    problemMarks(),
    lineFlashField,
    columnSelectionState,
    c.columnMode.of(columnModeExtension(false)),
    c.wrap.of(ext.wrap(settings)),
    c.whitespace.of(ext.whitespace(settings)),
    c.indent.of(ext.indent(settings)),
    c.readOnly.of(EditorState.readOnly.of(false)),
    c.fontTheme.of(ext.fontTheme(settings)),
    c.language.of([]),
    keymap.of([
      ...closeBracketsKeymap,
      ...defaultKeymap,
      ...editorSearchKeymap,
      ...historyKeymap,
      ...foldKeymap,
      ...completionKeymap,
      indentWithTab,
    ]),
    extras,
  ];
}

/** The effects that bring a state to the settings; language, modes and the language-server slots stay. */
export function settingsReconfigureEffects(settings: EditorSettings): StateEffect<unknown>[] {
  const c = editorCompartments;
  return [
    c.lineNumbers.reconfigure(ext.lineNumbers(settings)),
    c.wrap.reconfigure(ext.wrap(settings)),
    c.whitespace.reconfigure(ext.whitespace(settings)),
    c.indent.reconfigure(ext.indent(settings)),
    c.activeLine.reconfigure(ext.activeLine(settings)),
    c.brackets.reconfigure(ext.brackets(settings)),
    c.closeBrackets.reconfigure(ext.closeBrackets(settings)),
    c.fontTheme.reconfigure(ext.fontTheme(settings)),
  ];
}

/** The effects that switch column mode on or off. */
export function columnModeEffects(on: boolean): StateEffect<unknown>[] {
  return [editorCompartments.columnMode.reconfigure(columnModeExtension(on)), setColumnModeFlag.of(on)];
}

export function readOnlyEffect(on: boolean): StateEffect<unknown> {
  return editorCompartments.readOnly.reconfigure(EditorState.readOnly.of(on));
}

export { columnModeFlag };
