// The settings: their defaults, the store's `settings` record, and the record of
// each changed setting's previous value that local storage keeps across starts.

import { addSlice, deepFreeze } from '../core/store';

/** A colour theme; "system" follows the system's colour scheme. */
export type ThemeId = 'system' | 'light' | 'grey' | 'dark';

/** The themes in the order the interface offers them. */
export const THEMES: ReadonlyArray<{ id: ThemeId; name: string }> = [
  { id: 'system', name: 'System' },
  { id: 'light', name: 'Light' },
  { id: 'grey', name: 'Grey' },
  { id: 'dark', name: 'Dark' },
];

/** The command that picks each theme. */
export const THEME_COMMANDS: Readonly<Record<ThemeId, string>> = {
  system: 'view.themeSystem',
  light: 'view.themeLight',
  grey: 'view.themeGrey',
  dark: 'view.themeDark',
};

/** The local-storage key of the previous-settings record. */
export const PREV_SETTINGS_KEY = 'ombrix.prevSettings';

/** Every setting, as "settings.json" holds them. */
export interface Settings {
  theme: ThemeId;
  fontFamily: string;
  fontSize: number;
  wheelZoom: boolean;
  tabSize: number;
  insertSpaces: boolean;
  wordWrap: boolean;
  lineNumbers: boolean;
  highlightActiveLine: boolean;
  bracketMatching: boolean;
  autoCloseBrackets: boolean;
  renderWhitespace: boolean;
  defaultEol: 'CRLF' | 'LF';
  largeFileThresholdMb: number;
  restoreSession: boolean;
  jsonIndent: number;
  mica: boolean;
  menuPosition: 'titlebar' | 'top' | 'hidden';
  confirmRuns: boolean;
  trustAllFolders: boolean;
  autoUpdateCheck: boolean;
  scriptsDir: string;
  macrosDir: string;
  searchHistoryLimit: number;
  maxOpenTabs: number;
  bigHighlight: boolean;
  gitMergeWithChanges: boolean;
  gitCompareBranch: 'tips' | 'split';
  lspEnabled: boolean;
  lspDisabled: string[];
  lspCommands: Record<string, string>;
  keybindings: Record<string, string>;
  terminalShell: string;
  terminalCustom: string;
}

/** The settings of a first start; the store's initial `settings` is this very record. */
export const DEFAULT_SETTINGS: Readonly<Settings> = deepFreeze({
  theme: 'system',
  fontFamily: '"Cascadia Code", "Cascadia Mono", Consolas, "Courier New", monospace',
  fontSize: 14,
  wheelZoom: true,
  tabSize: 4,
  insertSpaces: true,
  wordWrap: false,
  lineNumbers: true,
  highlightActiveLine: true,
  bracketMatching: true,
  autoCloseBrackets: true,
  renderWhitespace: false,
  defaultEol: 'CRLF',
  largeFileThresholdMb: 128,
  restoreSession: true,
  jsonIndent: 2,
  mica: true,
  menuPosition: 'titlebar',
  confirmRuns: true,
  trustAllFolders: false,
  autoUpdateCheck: true,
  scriptsDir: '',
  macrosDir: '',
  searchHistoryLimit: 0,
  maxOpenTabs: 50,
  bigHighlight: true,
  gitMergeWithChanges: false,
  gitCompareBranch: 'tips',
  lspEnabled: true,
  lspDisabled: [],
  lspCommands: {},
  keybindings: {},
  terminalShell: '',
  terminalCustom: '',
});

/** Each changed setting's value before its last change. */
export type PrevSettings = Partial<Record<keyof Settings, unknown>>;

/** The settings keys and actions of the store. */
export interface SettingsSlice {
  settings: Settings;
  prevSettings: PrevSettings;
  /** Set by the settings loader once "settings.json" has been read. */
  settingsLoaded: boolean;
  /** Changes settings, records the old value of each changed one and keeps that record in local storage. */
  updateSettings: (change: Partial<Settings>) => void;
}

declare module '../core/store' {
  interface AppState extends SettingsSlice {}
}

const THEME_IDS = new Set<string>(THEMES.map((t) => t.id));

/** "dim" (an older name) reads as "grey"; a known theme stays; anything else gives the fallback. */
export function normalizeTheme(value: unknown, fallback: ThemeId): ThemeId {
  if (value === 'dim') return 'grey';
  if (typeof value === 'string' && THEME_IDS.has(value)) return value as ThemeId;
  return fallback;
}

/** The previous-settings record from local storage; any failure gives an empty record. */
export function loadPrevSettings(): PrevSettings {
  try {
    const text = window.localStorage.getItem(PREV_SETTINGS_KEY);
    if (text === null) return {};
    const parsed: unknown = JSON.parse(text);
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const record = { ...(parsed as Record<string, unknown>) };
    if ('theme' in record) record.theme = normalizeTheme(record.theme, 'system');
    return record as PrevSettings;
  } catch {
    return {};
  }
}

function savePrevSettings(record: PrevSettings): void {
  try {
    window.localStorage.setItem(PREV_SETTINGS_KEY, JSON.stringify(record));
  } catch {
    // Storage unavailable or full: the record simply is not kept.
  }
}

/** Adds the store keys of the settings; app/slices.ts calls it once at start. */
export function registerSettingsSlice(): void {
  addSlice<SettingsSlice>('settings', (set, get) => ({
    settings: DEFAULT_SETTINGS as Settings,
    prevSettings: loadPrevSettings(),
    settingsLoaded: false,

    updateSettings: (change) => {
      set((s) => {
        const prev: PrevSettings = { ...s.prevSettings };
        for (const key of Object.keys(change) as Array<keyof Settings>) {
          if (change[key] !== s.settings[key]) prev[key] = s.settings[key];
        }
        return { settings: { ...s.settings, ...change }, prevSettings: prev };
      });
      savePrevSettings(get().prevSettings);
    },
  }));
}

