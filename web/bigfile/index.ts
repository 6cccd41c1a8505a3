// The large-file viewer's public surface: its command wrapper and records, the view
// of a large-document tab, its commands, the controller the panels beside it use,
// and the find bar and filter list that sit in its panel slot.

export {
  // The commands of open large documents
  big,
  // The summary of one open large document (its record lives with the tab records)
  type BigInfo,
  // The payload of "bigfile:progress"
  type BigProgress,
} from './api';
export {
  // Hands in the panel (find bar, filter list) drawn beside the viewer
  registerBigPanel,
} from './controller';
export {
  // Runs a large document's operation and keeps its duration on the tab, labelled from its result
  timeBigOperation,
} from './timing';
export {
  // The viewer found its file rewritten (a rotated log)
  BIG_RELOAD_EVENT,
} from './events';
export {
  // The view of a large-document tab
  LargeFileViewer,
} from './LargeFileViewer';
export {
  // Registers the large-file commands
  registerBigCommands,
} from './commands';
export {
  // The find bar and the filter list of the viewer's panel slot
  BigPanel,
} from './panel';
