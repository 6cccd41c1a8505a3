// Formatting documents: Format Document with the formatter tables, and its command.

export {
  // Registers the formatting commands
  registerFormatCommands,
} from './commands';
