// Search's public surface: its command wrapper, records and state, the panel and the
// helpers other features use.

export {
  // Folder search, regular-expression checks and Replace in Files with its undo
  search,
} from './api';
export {
  // Hands the Search panel to the frame and registers its commands
  registerSearch,
} from './register';
export {
  // At start
  restoreReplaceUndo,
} from './replaceUndo';
export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerSearchSlice,
} from './state';
