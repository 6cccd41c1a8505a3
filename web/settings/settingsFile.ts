// "settings.json": read once at start, written 300 ms after the last change. A
// file that cannot be read or parsed is copied to "settings.json.bak" before the
// defaults take over, so the user's text survives the next write.

import { appStore } from '../core/store';
import { appData } from './api';
import { sanitizeSetting, sanitizeSettings } from './sanitize';
import { DEFAULT_SETTINGS, type Settings } from './state';

export const SETTINGS_FILE = 'settings.json';
export const SETTINGS_BACKUP = 'settings.json.bak';
export const PERSIST_DELAY_MS = 300;
const WARNING_DELAY_MS = 500;
export const UNREADABLE_WARNING =
  'Settings file was unreadable; using defaults. The old file was kept as settings.json.bak.';
export const UNCOPIED_WARNING =
  'Settings file was unreadable and could not be copied; using defaults. It will not be written over until Ombrix restarts.';

/** Parses a stored JSON object; another editor may have put a byte-order mark in front. */
export function parseStoredObject(text: string): Record<string, unknown> {
  const parsed: unknown = JSON.parse(text.startsWith('\uFEFF') ? text.slice(1) : text);
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) {
    throw new TypeError('the file does not hold a JSON object');
  }
  return parsed as Record<string, unknown>;
}

/** The settings that a file's text gives: the defaults overlaid with its keys, cleaned. */
export function settingsFromText(text: string): Settings & Record<string, unknown> {
  return sanitizeSettings({ ...DEFAULT_SETTINGS, ...parseStoredObject(text) });
}

// Set when the file could be neither used nor copied: writing over it would lose it.
let fileProtected = false;

/** What reading the settings file needs from the floors above: the copy of an unusable file. */
export interface SettingsFileNeeds {
  /** Copies the application-data file `name` beside itself; answers whether the copy was made. */
  keepBackup: (name: string, text: string | null) => Promise<boolean>;
}

/** Reads "settings.json" into the store; an unusable file is copied aside and the defaults take over. */
export async function loadSettings({ keepBackup }: SettingsFileNeeds): Promise<Settings> {
  let settings: Settings = DEFAULT_SETTINGS as Settings;
  let text: string | null = null;
  let unusable = false;
  fileProtected = false;
  try {
    text = await appData.read(SETTINGS_FILE);
    if (text !== null && text !== '') settings = settingsFromText(text);
  } catch {
    unusable = true;
  }
  if (unusable) {
    settings = DEFAULT_SETTINGS as Settings;
    const kept = await keepBackup(SETTINGS_FILE, text);
    fileProtected = !kept;
    const warning = kept ? UNREADABLE_WARNING : UNCOPIED_WARNING;
    setTimeout(() => appStore.getState().toast(warning, 'warning', 10_000), WARNING_DELAY_MS);
  }
  // The previous values came from local storage, which any older version may have
  // filled: each is held to the same rules, and the removed keys go.
  const prev: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(appStore.getState().prevSettings)) {
    if (key in DEFAULT_SETTINGS) prev[key] = sanitizeSetting(key, value);
  }
  appStore.getState().set({ settings, settingsLoaded: true, prevSettings: prev });
  return settings;
}

let persistTimer: ReturnType<typeof setTimeout> | null = null;

/** Writes the current settings 300 ms after the last call; a failed write waits for the next change. */
export function persistSettings(): void {
  if (persistTimer !== null) clearTimeout(persistTimer);
  persistTimer = setTimeout(() => {
    persistTimer = null;
    if (fileProtected) return;
    const text = JSON.stringify(appStore.getState().settings, null, 2);
    appData.write(SETTINGS_FILE, text).catch(() => undefined);
  }, PERSIST_DELAY_MS);
}
