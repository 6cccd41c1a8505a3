// The HTTP request tool's public surface: its command wrappers and records, the API
// Requests panel with its commands, and the request rules.

export {
  // Registers the API request commands
  registerHttpCommands,
  // Hands the API Requests panel to the frame
  registerHttpPanel,
} from './commands';
