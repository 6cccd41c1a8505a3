// The Settings page and the Keyboard Shortcuts tab.

export {
  // Hands the Settings page to the frame, with the menus' Alt letters
  registerPreferences,
  // Registers the command that opens the Keyboard Shortcuts tab
  registerPreferenceCommands,
} from './register';
export {
  // The Keyboard Shortcuts tab's body
  ShortcutsEditor,
} from './views';
export {
  // Opens, or brings forward, the Keyboard Shortcuts tab
  openShortcutsTab,
} from './shortcutsTab';
