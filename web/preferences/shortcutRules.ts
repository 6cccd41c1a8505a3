// The shortcuts tab's rules over the registry's command list: the check, the
// stroke of a key press, the capture's next step, the sorting, and the bindings
// each action writes (only the differences from the defaults).

import { eventKeys, type CommandListing } from '../app/commands';
import { recordStroke, restoreDefaultKeybinding, setKeybinding, sortShortcuts, validateShortcut } from '../settings';

export type SortMode = 'category' | 'name' | 'keys';

export const checkShortcut = validateShortcut;

/** The stroke of a key press; null for a lone modifier and for Tab, which is never captured. */
export function keyStroke(e: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): string | null {
  if (e.key === 'Tab') return null;
  if (['Escape', 'Enter', 'Backspace'].includes(e.key) && !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey) return e.key;
  return eventKeys(e);
}

export const nextCapture = recordStroke;

export function sortListing(list: readonly CommandListing[], mode: SortMode): CommandListing[] {
  return sortShortcuts(list, mode) as CommandListing[];
}

/** The keys taken from every conflicting command and given to this one. */
export function assignKeys(
  bindings: Readonly<Record<string, string>>,
  commands: readonly CommandListing[],
  id: string,
  keys: string,
  conflicts: readonly string[],
): Record<string, string> {
  return setKeybinding(bindings, commands, id, keys, conflicts);
}

export function removeKeys(bindings: Readonly<Record<string, string>>, commands: readonly CommandListing[], id: string): Record<string, string> {
  return setKeybinding(bindings, commands, id, '');
}

export function restoreKeys(bindings: Readonly<Record<string, string>>, commands: readonly CommandListing[], id: string): Record<string, string> {
  return restoreDefaultKeybinding(bindings, commands, id);
}
