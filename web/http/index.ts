// The HTTP request tool's public surface: its command wrappers and records, the API
// Requests panel with its commands, and the request rules.

export * from './api';
export { registerHttpPanel, registerHttpCommands } from './commands';
export {
  looksSecret,
  validateRequest,
  buildHttpRequest,
  statusLine,
  responseTabName,
  requestFileName,
  type Draft,
  type HeaderRow,
  type SavedRequest,
} from './request';
