// Formatting documents: Format Document with the formatter tables, and its command.

export { formatDocument, folderOf, capText, CHANGED_MEANWHILE, ERROR_TEXT_MAX } from './formatDocument';
export { prettierTable, formatterTable, clangFormatStyle } from './tables';
export type { PrettierRow, FormatterRow, ExternalFormatter, BuiltinFormatter, FormatSettings } from './tables';
export { formatCommands, registerFormatCommands } from './commands';
