// The large-file viewer's public surface: its command wrapper and records, the view
// of a large-document tab, its commands, the controller the panels beside it use,
// and the find bar and filter list that sit in its panel slot.

export * from './api';
export * from './controller';
export * from './timing';
export * from './events';
export { BigSummary } from './BigSummary';
export { LargeFileViewer } from './LargeFileViewer';
export { registerBigCommands } from './commands';
export { BigPanel } from './panel';
