// The files' public surface: the file and system command wrappers, the tab
// records and the rules of the active tab, the texts about sizes and timings,
// and the backup of an application-data file.

export {
  // One entry of a folder listing
  type DirListEntry,
  // A line ending as the back end names it
  type Eol,
  // The file commands
  fs,
  // The paths this start was given, and external formatters
  sys,
  // What `fs.readText` resolves with
  type TextFile,
  // Unpacks the text reply (header length, JSON header, UTF-8 text) into a TextFile
  unpackTextFile,
} from './api';
export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerFilesSlice,
  // The active tab's record
  activeDoc,
  // The summary of one open large document, as the large-file commands answer it and its tab keeps it
  type BigInfo,
  // The id of the document shown in a pane, or null for an empty pane
  docInPane,
  // What a tab shows
  type DocKind,
  // One tab
  type DocumentRecord,
  // The encodings offered for reopening and saving, most used first
  ENCODINGS,
  // A tab id that is never reused within a page
  newDocId,
  // The most entries a recent list (files, folders) keeps
  RECENT_MAX,
  // The open folders, the first one first
  rootFolders,
  // Component hook
  useActiveDoc,
} from './state';
export {
  // "1 tab", "2 tabs", with the number in the user's format
  countText,
  // A byte count as B, KB, MB or GB
  formatBytes,
  // "indexed in 1.20 s (8 threads, 2.00 GB/s)", or null before the index is complete
  indexTimingText,
  // The smallest n from 1 such that no open tab is named "Untitled-{n}"
  nextUntitledNumber,
  // "Save in 1.23 s (512 MB/s)"
  timingText,
} from './format';
export {
  // Copies the file `name` to `name` + ".bak"
  keepBackup,
} from './backup';
export {
  // Asks the session to write itself soon
  requestSessionSave,
  // The bus event that asks the session to write itself soon
  SESSION_SAVE_EVENT,
} from './sessionRequest';
