// Search's public surface: its command wrapper, records and state, the panel and the
// helpers other features use.

export * from './api';
export * from './state';
export { registerSearch } from './register';
export { SearchPanel, InfoTip } from './SearchPanel';
export { searchRegExp, searchTexts } from './query';
export { forgetDeletedPaths } from './run';
export { replaceInText, applyReplacementTemplate } from './replaceText';
export { restoreReplaceUndo, undoReplaceInFiles, parseUndoRecord, undoEntriesOf, reloadOpenDocs, rememberReplaceUndo } from './replaceUndo';
