// The large-file viewer's public surface: its command wrapper and records, the view
// of a large-document tab, its commands, and the controller the panels beside it use.

export * from './api';
export * from './controller';
export { LargeFileViewer } from './LargeFileViewer';
export { registerBigCommands } from './commands';
