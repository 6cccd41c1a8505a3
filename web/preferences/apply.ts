// Every change the Settings page and the shortcuts tab make goes through here:
// the store records the previous value, the editors take the new record, the file
// is written, and the settings that something else follows tell it.

import { appStore } from '../core/store';
import { editor, searchHistory } from '../editor';
import { restartLanguageServers } from '../lsp';
import { resolveFolder } from '../scripts';
import { DEFAULT_SETTINGS, persistSettings, type Settings } from '../settings';

const SERVER_KEYS: ReadonlyArray<keyof Settings> = ['lspEnabled', 'lspDisabled', 'lspCommands'];

export function applySettings(change: Partial<Settings>): void {
  const before = appStore.getState().settings;
  appStore.getState().updateSettings(change);
  const after = appStore.getState().settings;
  editor.applySettings(after);
  persistSettings();
  if (before.searchHistoryLimit !== after.searchHistoryLimit) searchHistory.applyLimit();
  if (SERVER_KEYS.some((k) => before[k] !== after[k])) void restartLanguageServers();
  // The macros reload by themselves (mode "switch") when their folder setting changes.
  if (before.scriptsDir !== after.scriptsDir) void resolveFolder('Scripts');
}

/** Every setting back to its default, with the same follow-ups as any change. */
export function resetAllSettings(): void {
  applySettings(structuredClone(DEFAULT_SETTINGS) as Settings);
}
