// The API Requests panel in the frame and its commands; the saved requests are read again
// whenever the panel comes into view and whenever the window regains focus while it shows.

import { registerCommand } from '../app/commands';
import { isPanelShown, registerPanel, showPanel, togglePanel } from '../app/panels';
import { appStore } from '../core/store';
import { lazyView } from '../app/ui/lazyView';
import {
  cancelRequest,
  jsonResponseTab,
  loadSavedRequests,
  newRequest,
  saveRequest,
  sendRequest,
  showResponseInJson,
} from './actions';
import { apiState } from './store';

let installed = false;

export function registerHttpPanel(): void {
  if (installed) return;
  installed = true;
  registerPanel('api', lazyView(() => import('./ApiPanel').then((m) => m.ApiPanel), 'API Requests panel'));
  let shown = isPanelShown(appStore.getState(), 'api');
  if (shown) void loadSavedRequests();
  appStore.subscribe((s) => {
    const now = isPanelShown(s, 'api');
    if (now && !shown) void loadSavedRequests();
    shown = now;
  });
  window.addEventListener('focus', () => {
    if (isPanelShown(appStore.getState(), 'api')) void loadSavedRequests();
  });
}

export function registerHttpCommands(): void {
  const idle = () => apiState().running === null;
  registerCommand({ id: 'view.api', title: 'Show API Requests', category: 'View', run: () => togglePanel('api') });
  registerCommand({
    id: 'api.send',
    title: 'API: Send Request',
    category: 'API',
    enabled: idle,
    run: () => {
      showPanel('api');
      return sendRequest();
    },
  });
  registerCommand({ id: 'api.cancel', title: 'API: Cancel Request', category: 'API', enabled: () => !idle(), run: cancelRequest });
  registerCommand({
    id: 'api.new',
    title: 'API: New Request',
    category: 'API',
    run: () => {
      showPanel('api');
      return newRequest();
    },
  });
  registerCommand({
    id: 'api.save',
    title: 'API: Save Request',
    category: 'API',
    run: () => {
      showPanel('api');
      return saveRequest(false);
    },
  });
  registerCommand({
    id: 'api.saveAsNew',
    title: 'API: Save Request as New',
    category: 'API',
    run: () => {
      showPanel('api');
      return saveRequest(true);
    },
  });
  registerCommand({
    id: 'api.showInJson',
    title: 'API: Show Response in JSON Tools',
    category: 'API',
    enabled: () => jsonResponseTab() !== undefined,
    run: showResponseInJson,
  });
}
