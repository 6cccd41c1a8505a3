// Installs the command registry at start-up: the features' command sets, the
// frame's own, the Escape command, the enablement rules by id, and the user's key
// bindings, which are applied again whenever the setting changes.

import { bus } from '../core/bus';
import { appStore } from '../core/store';
// The find bar is the editor's.
import type {} from '../editor';
import { hasActiveDoc, isJsonTab, isTextOrBigTab, isTextTab } from '../documents';
import '../settings';
import { applyKeybindings, commandEnablement, registerCommand } from './commands';
import { registerFrameCommands } from './frameCommands';
import { service } from './services';

const TEXT_TAB_IDS = new Set(['view.toggleWrap', 'view.toggleWhitespace']);
const TEXT_OR_BIG_IDS = new Set(['find.open', 'find.replace', 'find.next', 'find.prev', 'goto.line', 'file.save', 'file.saveAs', 'file.revert']);
const ACTIVE_DOC_IDS = new Set([
  'file.close',
  'file.closeF4',
  'file.closeOthers',
  'file.closeAll',
  'file.saveAll',
  'file.nextTab',
  'file.prevTab',
]);

/** The `enabled` test a command without its own gets by its id; the first matching rule wins. */
export function enablementRule(id: string): (() => boolean) | undefined {
  if (id.startsWith('json.')) return isJsonTab;
  if (/^(edit|code|selection)\./.test(id) || TEXT_TAB_IDS.has(id)) return isTextTab;
  if (TEXT_OR_BIG_IDS.has(id)) return isTextOrBigTab;
  if (ACTIVE_DOC_IDS.has(id)) return hasActiveDoc;
  return undefined;
}

function escape(): boolean {
  const s = appStore.getState();
  if (s.palette !== null) {
    bus.emit('palette.cancel');
    return true;
  }
  if (s.dialog) return false;
  if (s.findBar.open) {
    s.setFindBar({ open: false });
    service('focusEditor')?.();
    return true;
  }
  return false;
}

let subscribed = false;

/** Registers every command set and applies the key bindings; run once at start-up. */
export async function installCommands(): Promise<void> {
  await service('registerCommands')?.();
  registerFrameCommands();
  registerCommand({ id: 'ui.escape', title: 'Escape', category: 'View', keys: 'Escape', hidden: true, run: escape });
  commandEnablement(enablementRule);
  applyKeybindings(appStore.getState().settings.keybindings ?? {});
  if (subscribed) return;
  subscribed = true;
  appStore.subscribe((s, old) => {
    if (s.settings.keybindings !== old.settings.keybindings) applyKeybindings(s.settings.keybindings ?? {});
  });
}
