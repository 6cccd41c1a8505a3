// The Scripts commands, the panel's registration and the start-up move of the older store.

import { registerCommand } from '../app/commands';
import { registerPanel, showPanel } from '../app/panels';
import { appStore } from '../core/store';
import { isTextTab } from '../documents';
import { requestNewScript } from './newScript';
import { editScript, openScriptReference } from './open';
import { runScriptFile, scriptName } from './run';
import { lazyView } from '../app/ui/lazyView';

const s = () => appStore.getState();

let panelRegistered = false;

export function registerScriptsPanel(): void {
  if (panelRegistered) return;
  panelRegistered = true;
  registerPanel('scripts', lazyView(() => import('./ScriptsPanel').then((m) => m.ScriptsPanel), 'Scripts panel'));
}

export function registerScriptCommands(): void {
  registerCommand({
    id: 'script.runActive',
    title: 'Script: Run Current Script',
    category: 'Scripts',
    keys: 'Ctrl+Shift+Enter',
    enabled: isTextTab,
    dynamicTitle: () => {
      const id = s().activeScriptId;
      return id ? `Run Script "${scriptName(id)}"` : 'Script: Run Current Script';
    },
    run: () => {
      const id = s().activeScriptId;
      if (!id) {
        s().toast('No script selected. Select one in the Scripts panel.', 'info');
        return false;
      }
      return runScriptFile(id, 'once');
    },
  });
  registerCommand({ id: 'script.panel', title: 'Script: Show Scripts', category: 'Scripts', run: () => showPanel('scripts') });
  registerCommand({ id: 'help.scriptApi', title: 'Script API Reference', category: 'Help', run: () => openScriptReference() });
  registerCommand({
    id: 'script.new',
    title: 'Script: New Script',
    category: 'Scripts',
    run: () => {
      showPanel('scripts');
      requestNewScript();
    },
  });
  registerCommand({
    id: 'script.edit',
    title: 'Script: Edit Script by Path',
    category: 'Scripts',
    hidden: true,
    run: (arg) => (typeof arg === 'string' && arg !== '' ? editScript(arg) : false),
  });
  registerCommand({
    id: 'script.run',
    title: 'Script: Run Script by Path',
    category: 'Scripts',
    hidden: true,
    enabled: isTextTab,
    run: (arg) => (typeof arg === 'string' && arg !== '' ? runScriptFile(arg, 'once') : false),
  });
}
