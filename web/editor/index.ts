// The editor's public surface: the editor manager, the pane host and find bar,
// language detection, the replacement rules shared with the other searches, the
// search history, the line and selection tools, and the editor's command set.

export {
  // The one editor manager of the page
  editor,
} from './manager';
export {
  // The empty places in every text's extensions that features above the editor fill with their marks
  decorationSlots,
} from './decorationSlots';
export {
  // The editor of one pane
  EditorHost,
  // Hands in the bar the pane hosts show above text editors (the JSON tools' path bar)
  setEditorPathBar,
} from './EditorHost';
export {
  // The history button, and the menu while it is open
  HistoryMenu,
} from './HistoryMenu';
export {
  // Which side of a conflict is taken
  type ConflictChoice,
  // One conflict block by its marker lines
  type ConflictBlock,
  // "Current" or "Incoming" with the block's label
  conflictSideLabel,
  // The lines of a block's side, or of both
  conflictSideLines,
  // The conflict blocks of a list of lines
  readConflictBlocks,
} from './conflictBlocks';
export {
  // The language for a file
  languageForPath,
  // "Plain Text" first, then every language of the list in the user's alphabetical order
  languageNames,
} from './languages';
export {
  // The replacement in the letter case of the matched text
  preserveCaseText,
} from './preserveCase';
export {
  // The operations on the history
  searchHistory,
} from './searchHistory';
export {
  // The extension list for the settings, with the caller's extras appended
  buildEditorExtensions,
  // The editor's reconfigurable parts (language, line numbers, ...)
  editorCompartments,
  // The effects that bring a state to the settings
  settingsReconfigureEffects,
} from './extensions';
export {
  // Sets the scope ranges, or removes them with null
  setFindScopes,
} from './findScope';
export {
  // Registers the editor's command set with the application's registry
  registerEditorCommands,
} from './commands';
export {
  // The focused view's Go to Line target, or null without a view
  gotoTarget,
} from './gotoTarget';
export {
  // Registers the set with the application's registry
  registerEditCommands,
} from './editCommands';
export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerEditorSlice,
} from './state';
export {
  // The change markers and inline blame, as every editor state holds them
  gitDecorations,
} from './gitDecorations';
export {
  // The change of the document at a 1-based line, or null
  changeAtLine,
  // The document's changes against its committed text, in order
  lineChangesOf,
  // The document lines a change marks
  markedLines,
  // Puts back the committed text of a change
  revertChange,
  // Sets the committed text the change markers compare with (null: none)
  setChangeBase,
  // Opens the change peek at a line (null: closes it)
  setChangePeek,
  // A change of the document against its committed text
  type LineChange,
} from './gitChanges';
export {
  // How long ago a time was, in words
  blameAge,
  // Sets the inline blame of the document (null: none)
  setLineBlame,
  // The blame of a text: its commits and each line's commit
  type BlameResult,
} from './gitBlame';
export {
  // The conflict block at or after the cursor, else the first
  conflictAtCursor,
  // The document's conflict blocks
  conflictsOf,
  // Moves to the next or previous conflict block
  gotoConflict,
  // Replaces every block by the lines of one side
  resolveAllConflicts,
  // Replaces one block by the lines of a side
  resolveConflict,
  // Merges hooks (note, compare, cleared) into the conflict bars
  setConflictHooks,
} from './conflicts';
