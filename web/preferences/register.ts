// Hands the Settings page to the frame and registers the Keyboard Shortcuts command.

import { registerCommand } from '../app/commands';
import { registerPanel } from '../app/panels';
import { setMenuLetters } from './menuLetters';
import { SettingsPage } from './views';
import { openShortcutsTab } from './shortcutsTab';
import './preferences.css';

let registered = false;

/** `menuLetters` maps each menu's name to its Alt letter, for the shortcut check. */
export function registerPreferences(menuLetters: Readonly<Record<string, string>>): void {
  setMenuLetters(menuLetters);
  if (registered) return;
  registered = true;
  registerPanel('settings', SettingsPage);
}

export function registerPreferenceCommands(): void {
  registerCommand({
    id: 'view.shortcuts',
    title: 'Keyboard Shortcuts…',
    category: 'View',
    run: (arg?: unknown) => openShortcutsTab(typeof arg === 'string' ? arg : undefined),
  });
}
