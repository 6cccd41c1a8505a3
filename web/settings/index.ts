// The settings' public surface: the application-data wrapper, the settings
// record with its defaults, the themes, the rules that clean a stored settings
// record, and the rules of keyboard bindings.

export {
  // Reading and writing named files of the application data folder
  appData,
} from './api';
export {
  // Adds its keys to the store (called once, from app/slices.ts)
  registerSettingsSlice,
  // The settings of a first start
  DEFAULT_SETTINGS,
  // Every setting, as "settings.json" holds them
  type Settings,
  // The command that picks each theme
  THEME_COMMANDS,
  // A colour theme
  type ThemeId,
  // The themes in the order the interface offers them
  THEMES,
} from './state';
export {
  // Whether a command's keys differ from its default
  isCustomized,
  // Whether a command matches the shortcut list's filter text
  matchesShortcutFilter,
  // Whether keys may be a command's shortcut, and which commands have them now
  validateShortcut,
  // The outcome of that check
  type ShortcutCheck,
  // A new bindings map with one command's keys set (and others cleared)
  setKeybinding,
  // A new bindings map with one command's default keys back
  restoreDefaultKeybinding,
  // The next step of recording a shortcut key by key
  recordStroke,
  // The shortcut list sorted by category, name or keys
  sortShortcuts,
} from './shortcuts';
export {
  // Reads "settings.json" into the store
  loadSettings,
  // Writes the current settings 300 ms after the last call
  persistSettings,
} from './settingsFile';
