// The documents' public surface: opening, saving and closing tabs, the external-
// change check with its texts, the tab-kind hooks, the command guards and the
// file and split commands.

export {
  // Closes every tab, asking once about the unsaved ones
  closeAll,
  // Closes one tab, asking first when it holds unsaved changes
  closeDocument,
  // Opens the most recently closed file tab again
  reopenClosedTab,
} from './close';
export {
  // Answers the external-change question ahead for paths an action rewrites; answers the undo
  answerAhead,
  // Compares the open file tabs (or one, with `only`) with their files
  checkExternalChanges,
  // Checks on window focus and page visibility, and the newly active tab
  installExternalChangeWatch,
} from './external';
export {
  // The notice of changed files whose tabs keep the unsaved text
  keptChangedText,
  // The files that are gone
  missingFilesText,
  // "a", "a and b", "a, b and c", or "a, b, c and 2 more" past `most` items
  nameList,
  // The notice of changed files that were reloaded
  reloadedText,
} from './externalTexts';
export {
  // A compare tab's sides, as the documents see them
  type CompareSession,
  // The services the features above hand to the documents
  documentServices,
  // Registers services
  registerDocumentServices,
  // Registers how the documents treat tabs of `kind`
  registerTabKind,
  // The hooks of a tab kind (save, close, dispose)
  tabKindHooks,
} from './hooks';
export {
  // The size from which a file opens as a large document
  largeFileThreshold,
  // Opens a new untitled text tab
  newDocument,
  // Opens the paths in order, as many as the tab limit lets in
  openFiles,
  // Asks for a folder and opens it as a root
  openFolderDialog,
  // Opens a file in a tab (a text, large or binary one), or shows the tab that has it
  openPath,
} from './open';
export {
  // Asks before moving a file to the Trash
  confirmDelete,
  // Replaces a tab's unsaved changes with the file on disk
  revertDocument,
  // Saves a tab, asking for a path when it has none
  saveDocument,
  // Asks to save, discard or cancel
  saveQuestion,
} from './save';
export {
  // How many of the files may open (0 to all), after closing tabs when the user agrees
  enforceTabLimit,
} from './tabLimit';
export {
  // Command guard: a tab is active
  hasActiveDoc,
  // Command guard: the active tab holds JSON
  isJsonTab,
  // Command guard: the active tab is a text or a large document
  isTextOrBigTab,
  // Command guard: the active tab is a text
  isTextTab,
} from './commandGuards';
export {
  // Registers the File set
  registerFileCommands,
} from './fileCommands';
export {
  // Registers the split editor's commands
  registerSplitCommands,
} from './splitCommands';
export {
  // Hooks the documents to the viewer's events
  registerDocuments,
} from './register';
export {
  // Starts the bookkeeping that follows the store and the editor
  installTabTracking,
  // The tab is dirty only because its file vanished
  missingOnly,
  // The record of a tab by its id
  tabById,
} from './tabs';
