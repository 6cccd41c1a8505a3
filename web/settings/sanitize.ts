// The rules that turn whatever "settings.json" holds into a settings record the
// rest of the interface can trust: each known key keeps its value only when it
// has the right type and lies in its range, else it gets its default. Keys this
// version does not know are kept as they are, so a file written by a newer
// version loses nothing when this one saves it again.

import { DEFAULT_SETTINGS, normalizeTheme, type Settings } from './state';

/** The boolean keys; a value that is not a boolean gives the default. */
export const BOOLEAN_SETTINGS = [
  'wheelZoom',
  'insertSpaces',
  'wordWrap',
  'lineNumbers',
  'highlightActiveLine',
  'bracketMatching',
  'autoCloseBrackets',
  'renderWhitespace',
  'restoreSession',
  'mica',
  'confirmRuns',
  'trustAllFolders',
  'autoUpdateCheck',
  'bigHighlight',
  'gitMergeWithChanges',
  'lspEnabled',
] as const satisfies ReadonlyArray<keyof Settings>;

/** Keys of a feature that no longer exists; a load drops them. */
export const REMOVED_SETTINGS = [
  'claudeEnabled',
  'claudePath',
  'claudeModel',
  'claudePermissionMode',
  'claudeGitModel',
  'claudeGitConfirm',
] as const;

/** A finite number clamped to low..high and rounded; anything else gives the default. */
export function clampSetting(value: unknown, low: number, high: number, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.round(Math.min(high, Math.max(low, value)));
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A key text split into its strokes ("Ctrl+K M" gives two). */
export function splitStrokes(keys: string): string[] {
  return keys.split(/\s+/).filter((s) => s !== '');
}

/** Entries whose value is a text of at most two strokes, trimmed; "" (no keys) is kept. */
export function sanitizeKeybindings(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (!isPlainObject(value)) return out;
  for (const [id, keys] of Object.entries(value)) {
    if (typeof keys !== 'string') continue;
    const trimmed = keys.trim();
    if (splitStrokes(trimmed).length <= 2) out[id] = trimmed;
  }
  return out;
}

function oneLine(value: unknown, lineBreaks: string): string {
  if (typeof value !== 'string') return '';
  return value.replace(/[\r\n]/g, lineBreaks).trim();
}

function fontFamily(value: unknown): string {
  return typeof value === 'string' && value.trim() !== '' ? value : DEFAULT_SETTINGS.fontFamily;
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function textMap(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (!isPlainObject(value)) return out;
  for (const [k, v] of Object.entries(value)) if (typeof v === 'string') out[k] = v;
  return out;
}

const D = DEFAULT_SETTINGS;

/** The rule of each key that is not a plain boolean. */
const RULES: { [K in keyof Settings]?: (value: unknown) => Settings[K] } = {
  theme: (v) => normalizeTheme(v, D.theme),
  fontFamily,
  fontSize: (v) => clampSetting(v, 8, 40, D.fontSize),
  tabSize: (v) => clampSetting(v, 1, 16, D.tabSize),
  defaultEol: (v) => oneOf(v, ['CRLF', 'LF'] as const, D.defaultEol),
  largeFileThresholdMb: (v) => clampSetting(v, 1, 256, D.largeFileThresholdMb),
  jsonIndent: (v) => clampSetting(v, 1, 8, D.jsonIndent),
  menuPosition: (v) => oneOf(v, ['top', 'titlebar', 'hidden'] as const, D.menuPosition),
  scriptsDir: (v) => oneLine(v, ''),
  macrosDir: (v) => oneLine(v, ''),
  searchHistoryLimit: (v) => clampSetting(v, 0, 1_000_000, D.searchHistoryLimit),
  maxOpenTabs: (v) => clampSetting(v, 1, 1000, D.maxOpenTabs),
  gitCompareBranch: (v) => (v === 'split' ? 'split' : 'tips'),
  lspDisabled: textList,
  lspCommands: textMap,
  keybindings: sanitizeKeybindings,
  terminalShell: (v) => (typeof v === 'string' ? v.trim() : ''),
  terminalCustom: (v) => oneLine(v, ' '),
};

for (const key of BOOLEAN_SETTINGS) {
  (RULES as Record<string, (v: unknown) => unknown>)[key] = (v) =>
    typeof v === 'boolean' ? v : DEFAULT_SETTINGS[key];
}

/** The value a known key may hold, given any value; unknown keys are answered unchanged. */
export function sanitizeSetting(key: string, value: unknown): unknown {
  const rule = (RULES as Record<string, (v: unknown) => unknown>)[key];
  return rule ? rule(value) : value;
}

/**
 * The cleaned record: the known keys in their fixed order, each by its rule,
 * then every other key as it was, without the removed ones.
 */
export function sanitizeSettings(object: Record<string, unknown>): Settings & Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(DEFAULT_SETTINGS)) out[key] = sanitizeSetting(key, object[key]);
  const removed = new Set<string>(REMOVED_SETTINGS);
  for (const [key, value] of Object.entries(object)) {
    if (Object.hasOwn(out, key) || removed.has(key)) continue;
    // defineProperty, so that a key such as "__proto__" stays a plain key.
    Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
  }
  return out as Settings & Record<string, unknown>;
}
