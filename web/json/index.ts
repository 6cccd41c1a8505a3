// The JSON tools' public surface: their command wrapper, the commands and the JSON
// panel. Loading it hands the panel and the editor's path bar to the frame.

import { registerPanel } from '../app/panels';
import { setEditorPathBar } from '../editor';
import { JsonBreadcrumb } from './JsonBreadcrumb';
import { JsonToolsPanel } from './views';

export {
  // Validation, formatting and minifying of JSON texts.
  json,
} from './api';
export {
  // Registers the JSON commands.
  registerJsonCommands,
} from './commands';
export {
  // The JSON Tools panel.
  JsonToolsPanel,
} from './views';

registerPanel('json', JsonToolsPanel);
setEditorPathBar(JsonBreadcrumb);
