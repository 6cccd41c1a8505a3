// Git's public surface: its command wrapper and records, the store with its refresh and
// busy wrapper, and the texts of status records, operations and git's errors.

export * from './api';
export * from './state';
export * from './status';
export * from './texts';
export * from './store';
export * from './guards';
export { registerGitCommands } from './commands';
