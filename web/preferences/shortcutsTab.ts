// The Keyboard Shortcuts tab: one read-only document of kind "shortcuts"; opening
// it again brings it forward, and a search text reaches it as "shortcuts.query".

import { bus } from '../core/bus';
import { appStore } from '../core/store';
import { newDocId, type DocumentRecord } from '../files';

export const SHORTCUTS_TAB_NAME = 'Keyboard Shortcuts';
export const SHORTCUTS_QUERY = 'shortcuts.query';

// The search a newly opened tab starts with, taken by the tab when it mounts.
let openingQuery = '';

export function takeOpeningQuery(): string {
  const query = openingQuery;
  openingQuery = '';
  return query;
}

function shortcutsRecord(): DocumentRecord {
  return {
    id: newDocId(),
    kind: 'shortcuts',
    path: null,
    name: SHORTCUTS_TAB_NAME,
    dirty: false,
    encoding: '',
    bom: false,
    eol: 'CRLF',
    language: SHORTCUTS_TAB_NAME,
    readonly: true,
    modifiedMs: 0,
  };
}

export function openShortcutsTab(query?: string): void {
  const state = appStore.getState();
  const open = state.docs.find((d) => d.kind === 'shortcuts');
  if (open) {
    state.setActive(open.id);
    if (query !== undefined && query !== '') bus.emit(SHORTCUTS_QUERY, query);
    return;
  }
  openingQuery = query ?? '';
  state.addDoc(shortcutsRecord());
}
