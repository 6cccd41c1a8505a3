// The editor's public surface: the editor manager, the pane host and find bar,
// language detection, the replacement rules shared with the other searches, the
// search history, the line and selection tools, and the editor's command set.

export * from './state';
export { editor, EditorManager, mirroredChange, loadedAppend, decorationSlots, minimalChange } from './manager';
export type { EditorHooks, DocListener, LspDiagnostic, PaneIndex } from './manager';
export { EditorHost, editorLabel, setEditorPathBar, type EditorPathBar } from './EditorHost';
export { FindBar, closeFindBar, toggleFindInSelection } from './FindBar';
export { HistoryMenu } from './HistoryMenu';
export { languageForPath, languageByName, languageNames, sniffLanguage, PLAIN_TEXT } from './languages';
export type { LanguageChoice } from './languages';
export { preserveCaseText, expandReplacement } from './preserveCase';
export type { ReplacementMode } from './preserveCase';
export { searchHistory } from './searchHistory';
export {
  buildEditorExtensions,
  editorCompartments,
  settingsReconfigureEffects,
  columnModeEffects,
} from './extensions';
export { columnCommands } from './column';
export { selectAllOccurrences, selectAllMatches, SELECTION_CAP } from './selectAll';
export { scopeFromSelection, findScopes, insideFindScope, setFindScopes } from './findScope';
export { seedFindQuery, findBarQuery, MATCH_COUNT_CAP } from './findQuery';
export { setResultHighlight } from './resultHighlight';
export { setLineFlash } from './lineFlash';
export {
  lineTransforms,
  transformLines,
  visualIndentWidth,
  titleCaseText,
  clipboardCopyText,
  cutSpec,
  pasteSpec,
} from './transforms';
export { foldTargetAtLine, foldAtLine, foldTreeAtLine } from './folding';
export { EditorContextMenu } from './EditorContextMenu';
export { editorCommands, registerEditorCommands } from './commands';
export type { EditorCommand } from './commands';
export { gotoTarget } from './gotoTarget';
export { editCommands, registerEditCommands, mapSelections } from './editCommands';
export { editorCommand, editingCommand, editorFocused, withCommentSyntax, textTabOnly } from './guards';
