// The JSON tools' public surface: their command wrapper and records, the tolerant
// parser with the cursor paths, the conversions, the commands and the JSON panel.

import { registerPanel } from '../app/panels';
import { setEditorPathBar } from '../editor';
import { JsonBreadcrumb } from './JsonBreadcrumb';
import { JsonToolsPanel } from './JsonToolsPanel';

export * from './api';
export * from './parser';
export { jsonParseCache, jsonAtCursor, copyPathAtCursor, copyValueAtCursor } from './cursor';
export { jsonToCsv, parseCsv, detectDelimiter, csvToJson, topLevelKeys } from './csv';
export {
  jsonCommands,
  registerJsonCommands,
  jsonDialectOf,
  isLargeJson,
  formatOrMinifyJson,
  validateJsonDocument,
} from './commands';
export { JsonToolsPanel } from './JsonToolsPanel';
export { JsonBreadcrumb } from './JsonBreadcrumb';

registerPanel('json', JsonToolsPanel);
setEditorPathBar(JsonBreadcrumb);
