// The Settings page's model: its sections, every setting row with its control and
// texts, and the rules that decide which rows show, which count as modified, how a
// value reads in a button's tooltip and what a number field commits.

import { DEFAULT_SETTINGS, type Settings } from '../settings';

export type SectionId =
  | 'appearance'
  | 'editor'
  | 'files'
  | 'find'
  | 'languages'
  | 'terminal'
  | 'git'
  | 'scripts'
  | 'shortcuts'
  | 'app';

export interface Section {
  id: SectionId;
  title: string;
  /** The chip's text. */
  short: string;
}

export const SECTIONS: readonly Section[] = [
  { id: 'appearance', title: 'Appearance', short: 'Appearance' },
  { id: 'editor', title: 'Editor', short: 'Editor' },
  { id: 'files', title: 'Files & tabs', short: 'Files' },
  { id: 'find', title: 'Find', short: 'Find' },
  { id: 'languages', title: 'Languages', short: 'Languages' },
  { id: 'terminal', title: 'Terminal', short: 'Terminal' },
  { id: 'git', title: 'Git', short: 'Git' },
  { id: 'scripts', title: 'Scripts & macros', short: 'Scripts' },
  { id: 'shortcuts', title: 'Keyboard shortcuts', short: 'Shortcuts' },
  { id: 'app', title: 'App', short: 'App' },
];

export type SettingKey = keyof Settings;

export interface ChoiceOption {
  value: string;
  label: string;
}

/** How a row edits its setting, or what an action row offers. */
export type Control =
  | { kind: 'switch' }
  | { kind: 'choice'; options: readonly ChoiceOption[] }
  | { kind: 'number'; min: number; max: number }
  | { kind: 'font' }
  | { kind: 'folder'; folder: 'scripts' | 'macros' }
  | { kind: 'shell' }
  | { kind: 'text' }
  | { kind: 'history' }
  | { kind: 'servers' }
  | { kind: 'shortcuts' }
  | { kind: 'action'; action: ActionId };

export type ActionId = 'trusted' | 'clearHistory' | 'restartServers' | 'openFolder' | 'resetAll';

/** A text that may depend on the current settings. */
export type Text = string | ((s: Settings) => string);

export interface Row {
  /** Unique on the page; the setting's key for setting rows. */
  id: string;
  section: SectionId;
  group?: string;
  label: string;
  /** The setting the row edits; none for action rows. */
  key?: SettingKey;
  control: Control;
  hint?: Text;
  explanation?: Text;
  /** Words the filter matches that the page does not show. */
  keywords?: string;
  /** Shown only while this holds. */
  when?: (s: Settings) => boolean;
}

const choice = (...options: Array<[string, string]>): Control => ({
  kind: 'choice',
  options: options.map(([label, value]) => ({ label, value })),
});

export const ROWS: readonly Row[] = [
  {
    id: 'theme',
    section: 'appearance',
    label: 'Theme',
    key: 'theme',
    control: choice(['System', 'system'], ['Light', 'light'], ['Grey', 'grey'], ['Dark', 'dark']),
    keywords: 'dark light grey gray neutral mid mode colour color',
  },
  {
    id: 'menuPosition',
    section: 'appearance',
    label: 'Menu bar',
    key: 'menuPosition',
    control: choice(['Top', 'top'], ['Title bar', 'titlebar'], ['Hidden', 'hidden']),
    hint: 'Where the File / Edit / View menus sit',
    explanation: 'Title bar: next to the Ombrix mark. Top: a row of their own. Hidden: Alt or F10 shows them.',
    keywords: 'menu menus alt f10',
  },
  {
    id: 'mica',
    section: 'appearance',
    label: 'Mica material',
    key: 'mica',
    control: { kind: 'switch' },
    hint: 'Translucent window background (Windows 11)',
    keywords: 'translucent transparent background',
  },
  {
    id: 'fontFamily',
    section: 'appearance',
    group: 'Editor font',
    label: 'Font family',
    key: 'fontFamily',
    control: { kind: 'font' },
    hint: 'An installed monospaced font, or Custom…',
    explanation: 'Custom… takes a comma-separated CSS font list; the first installed family is used.',
    keywords: 'typeface monospace',
  },
  {
    id: 'fontSize',
    section: 'appearance',
    group: 'Editor font',
    label: 'Font size',
    key: 'fontSize',
    control: { kind: 'number', min: 8, max: 40 },
    hint: 'Ctrl+= / Ctrl+- / Ctrl+0',
    keywords: 'zoom text size',
  },
  {
    id: 'wheelZoom',
    section: 'appearance',
    group: 'Editor font',
    label: 'Zoom with Ctrl + mouse wheel',
    key: 'wheelZoom',
    control: { kind: 'switch' },
    hint: (s) => (s.wheelZoom ? 'Ctrl + wheel over an editor changes the font size' : 'Ctrl + wheel scrolls as usual'),
    keywords: 'scroll',
  },
  {
    id: 'tabSize',
    section: 'editor',
    group: 'Typing',
    label: 'Tab size',
    key: 'tabSize',
    control: { kind: 'number', min: 1, max: 16 },
    hint: 'Width of a tab and of one indent level',
    keywords: 'indent indentation',
  },
  {
    id: 'insertSpaces',
    section: 'editor',
    group: 'Typing',
    label: 'Insert spaces',
    key: 'insertSpaces',
    control: { kind: 'switch' },
    hint: 'Indent with spaces instead of tab characters',
    keywords: 'indent tabs',
  },
  {
    id: 'autoCloseBrackets',
    section: 'editor',
    group: 'Typing',
    label: 'Auto-close brackets and quotes',
    key: 'autoCloseBrackets',
    control: { kind: 'switch' },
    keywords: 'parentheses pairs',
  },
  { id: 'wordWrap', section: 'editor', group: 'Display', label: 'Word wrap', key: 'wordWrap', control: { kind: 'switch' }, hint: 'Alt+Z', keywords: 'lines long' },
  { id: 'lineNumbers', section: 'editor', group: 'Display', label: 'Line numbers', key: 'lineNumbers', control: { kind: 'switch' }, keywords: 'gutter' },
  {
    id: 'highlightActiveLine',
    section: 'editor',
    group: 'Display',
    label: 'Highlight active line',
    key: 'highlightActiveLine',
    control: { kind: 'switch' },
    keywords: 'cursor current',
  },
  {
    id: 'bracketMatching',
    section: 'editor',
    group: 'Display',
    label: 'Bracket matching',
    key: 'bracketMatching',
    control: { kind: 'switch' },
    hint: 'Highlight the bracket matching the one at the cursor',
    keywords: 'parentheses',
  },
  {
    id: 'renderWhitespace',
    section: 'editor',
    group: 'Display',
    label: 'Render whitespace',
    key: 'renderWhitespace',
    control: { kind: 'switch' },
    hint: 'Show spaces, tabs and trailing whitespace',
    keywords: 'invisible characters',
  },
  {
    id: 'restoreSession',
    section: 'files',
    label: 'Restore session on start',
    key: 'restoreSession',
    control: { kind: 'switch' },
    hint: 'Reopen the folder and files from last time',
    keywords: 'startup reopen',
  },
  {
    id: 'maxOpenTabs',
    section: 'files',
    label: 'Maximum open tabs',
    key: 'maxOpenTabs',
    control: { kind: 'number', min: 1, max: 1000 },
    hint: 'Least recently used clean tabs close first',
    explanation: 'Opening more closes the least recently used tabs without unsaved changes, after asking.',
    keywords: 'tab limit',
  },
  {
    id: 'defaultEol',
    section: 'files',
    label: 'Default line endings',
    key: 'defaultEol',
    control: choice(['CRLF', 'CRLF'], ['LF', 'LF']),
    hint: 'For new files',
    keywords: 'eol newline crlf lf',
  },
  {
    id: 'largeFileThresholdMb',
    section: 'files',
    group: 'Large files',
    label: 'Large-file threshold (MB)',
    key: 'largeFileThresholdMb',
    control: { kind: 'number', min: 1, max: 256 },
    hint: 'Files this size or larger open in disk-backed mode',
    explanation:
      'Smaller files open as normal tabs with every feature, and their whole text is held in memory: a 128 MB file takes 2 to 3 seconds to open, a 256 MB file 4 to 5. Larger files cannot be loaded that way, so 256 is the highest value.',
    keywords: 'big huge megabytes',
  },
  {
    id: 'bigHighlight',
    section: 'files',
    group: 'Large files',
    label: 'Colours in large-file mode',
    key: 'bigHighlight',
    control: { kind: 'switch' },
    hint: 'Syntax colours for JSON, logs, CSV / TSV, XML and SQL',
    explanation: 'Only the lines on screen are coloured, so it stays fast at any size.',
    keywords: 'syntax highlighting colors big',
  },
  {
    id: 'trustAllFolders',
    section: 'files',
    group: 'Trusted folders',
    label: 'Trust every folder I open',
    key: 'trustAllFolders',
    control: { kind: 'switch' },
    hint: (s) =>
      s.trustAllFolders
        ? 'Git and language servers run in any folder, and Ombrix never asks'
        : 'Ombrix asks the first time you open a folder',
    explanation:
      'Git and language servers can run programs that a folder\'s own files name. Leave this off if you open folders whose contents you do not know, such as downloads or other people\'s repositories.',
    keywords: 'trust security',
  },
  {
    id: 'trustedFolders',
    section: 'files',
    group: 'Trusted folders',
    label: 'Trusted folders',
    control: { kind: 'action', action: 'trusted' },
    keywords: 'trust security remove',
  },
  {
    id: 'searchHistoryLimit',
    section: 'find',
    label: 'Find & replace history',
    key: 'searchHistoryLimit',
    control: { kind: 'history' },
    hint: (s) =>
      s.searchHistoryLimit === 0 ? 'Every distinct find and replace entry is kept' : 'Entries kept for find, and as many for replace',
    explanation: 'With a limit, the oldest entries are dropped.',
    keywords: 'search history limit unlimited',
  },
  {
    id: 'clearHistory',
    section: 'find',
    label: 'Clear find & replace history',
    control: { kind: 'action', action: 'clearHistory' },
    hint: 'Asks first',
    keywords: 'search history',
  },
  {
    id: 'jsonIndent',
    section: 'languages',
    group: 'JSON',
    label: 'Pretty-print indent',
    key: 'jsonIndent',
    control: { kind: 'number', min: 1, max: 8 },
    hint: 'Spaces, used by Format and CSV → JSON',
    keywords: 'json format indent',
  },
  {
    id: 'lspEnabled',
    section: 'languages',
    group: 'Code intelligence',
    label: 'Code intelligence',
    key: 'lspEnabled',
    control: { kind: 'switch' },
    hint: 'Suggestions, hover info, Go to Definition and problems',
    explanation:
      'Suggestions while typing, hover info, Go to Definition (F12), Find References (Shift+F12), Rename (F2) and problems, from the language server installed for each language',
    keywords: 'language server lsp completion',
  },
  {
    id: 'restartServers',
    section: 'languages',
    group: 'Code intelligence',
    label: 'Restart language servers',
    control: { kind: 'action', action: 'restartServers' },
    hint: 'Stop every server and connect the open files again',
    keywords: 'language server lsp',
    when: (s) => s.lspEnabled,
  },
  {
    id: 'terminalShell',
    section: 'terminal',
    label: 'Shell',
    key: 'terminalShell',
    control: { kind: 'shell' },
    keywords: 'bash zsh fish sh console',
  },
  {
    id: 'terminalCustom',
    section: 'terminal',
    label: 'Custom shell command',
    key: 'terminalCustom',
    control: { kind: 'text' },
    hint: 'The program and its arguments; put a path with spaces in "quotes"',
    keywords: 'shell command line',
    when: (s) => s.terminalShell === 'custom',
  },
  {
    id: 'gitMergeWithChanges',
    section: 'git',
    label: 'Allow merging with uncommitted changes',
    key: 'gitMergeWithChanges',
    control: { kind: 'switch' },
    hint: (s) =>
      s.gitMergeWithChanges
        ? 'A merge may start while tracked files have changes'
        : 'A merge only starts when every tracked file is committed',
    explanation: (s) =>
      s.gitMergeWithChanges
        ? 'Git refuses a merge that would change those files, and if it stops on a conflict Abort may not bring them back exactly.'
        : 'So Abort can always bring everything back as it was.',
    keywords: 'merge dirty',
  },
  {
    id: 'gitCompareBranch',
    section: 'git',
    label: 'Compare with Branch shows',
    key: 'gitCompareBranch',
    control: choice(['The two tips', 'tips'], ['Changes since split', 'split']),
    hint: (s) =>
      s.gitCompareBranch === 'split'
        ? 'Only what the picked branch changed since it split off'
        : 'How the two branches differ right now, tip against tip',
    explanation: (s) => (s.gitCompareBranch === 'split' ? 'As a pull request shows it.' : ''),
    keywords: 'diff compare branch merge base',
  },
  {
    id: 'confirmRuns',
    section: 'scripts',
    label: 'Confirm script & macro runs',
    key: 'confirmRuns',
    control: { kind: 'switch' },
    hint: 'Ask before one started from a menu or shortcut runs',
    keywords: 'ask confirmation',
  },
  {
    id: 'scriptsDir',
    section: 'scripts',
    label: 'Scripts folder',
    key: 'scriptsDir',
    control: { kind: 'folder', folder: 'scripts' },
    hint: (s) => `.js files here and in its subfolders${s.scriptsDir === '' ? ' · default folder' : ''}`,
    keywords: 'directory path',
  },
  {
    id: 'macrosDir',
    section: 'scripts',
    label: 'Macros folder',
    key: 'macrosDir',
    control: { kind: 'folder', folder: 'macros' },
    hint: (s) => `Each macro is a .macro.json file here${s.macrosDir === '' ? ' · default folder' : ''}`,
    keywords: 'directory path',
  },
  {
    id: 'keybindings',
    section: 'shortcuts',
    label: 'Keyboard shortcuts',
    key: 'keybindings',
    control: { kind: 'shortcuts' },
    keywords: 'keys keybindings hotkeys change remove restore',
  },
  {
    id: 'autoUpdateCheck',
    section: 'app',
    label: 'Check for updates on start',
    key: 'autoUpdateCheck',
    control: { kind: 'switch' },
    hint: 'Look for a new Ombrix release after launch',
    explanation: 'Help › Check for Updates works either way.',
    keywords: 'update release version',
  },
  {
    id: 'openFolder',
    section: 'app',
    label: 'Open settings folder',
    control: { kind: 'action', action: 'openFolder' },
    hint: 'settings.json and the session, in File Explorer',
    keywords: 'app data folder',
  },
  {
    id: 'resetAll',
    section: 'app',
    label: 'Reset all to defaults',
    control: { kind: 'action', action: 'resetAll' },
    hint: 'Every setting goes back to its default, after asking',
    keywords: 'reset defaults',
  },
];

/** A text of a row as it reads for these settings. */
export function textOf(text: Text | undefined, s: Settings): string {
  if (text === undefined) return '';
  return typeof text === 'string' ? text : text(s);
}

export function sectionOf(id: SectionId): Section {
  return SECTIONS.find((x) => x.id === id) as Section;
}

/** Structural equality of two setting values (plain JSON values). */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

export function isDefault(s: Settings, key: SettingKey): boolean {
  return sameValue(s[key], DEFAULT_SETTINGS[key]);
}

/** The settings that count for "Modified ({n})". */
export function modifiedCount(s: Settings): number {
  let n = 0;
  for (const key of Object.keys(DEFAULT_SETTINGS) as SettingKey[]) {
    if (isDefault(s, key)) continue;
    if (key === 'terminalCustom' && s.terminalShell !== 'custom') continue;
    if ((key === 'lspDisabled' || key === 'lspCommands') && !s.lspEnabled) continue;
    n++;
  }
  return n;
}

/** The lower-case text the filter searches in a row. */
export function searchText(row: Row, s: Settings): string {
  return [sectionOf(row.section).title, row.group ?? '', row.label, textOf(row.hint, s), textOf(row.explanation, s), row.keywords ?? '']
    .join(' ')
    .toLowerCase();
}

export function normalFilter(filter: string): string {
  return filter.trim().toLowerCase();
}

export function matchesFilter(row: Row, s: Settings, filter: string): boolean {
  const wanted = normalFilter(filter);
  return wanted === '' || searchText(row, s).includes(wanted);
}

/** Whether a setting row counts as modified; action rows never do. */
export function rowModified(row: Row, s: Settings): boolean {
  return row.key !== undefined && !isDefault(s, row.key);
}

export interface Visibility {
  filter: string;
  modifiedOnly: boolean;
}

/** Whether a plain row shows (rows with their own rule, the servers and shortcuts, decide apart). */
export function rowVisible(row: Row, s: Settings, v: Visibility): boolean {
  if (row.when && !row.when(s)) return false;
  if (!matchesFilter(row, s, v.filter)) return false;
  return !v.modifiedOnly || rowModified(row, s);
}

export const VALUE_TEXT_MAX = 48;

/** A value as the tooltips of "Use previous setting" and "Restore default" name it. */
export function valueText(value: unknown): string {
  let text: string;
  if (value === true) text = 'On';
  else if (value === false) text = 'Off';
  else if (value === undefined || value === null || value === '') text = 'empty';
  else if (Array.isArray(value)) text = value.length === 0 ? 'empty' : value.join(', ');
  else if (typeof value === 'object') text = Object.keys(value).length === 0 ? 'empty' : JSON.stringify(value);
  else text = String(value);
  return text.length > VALUE_TEXT_MAX ? `${text.slice(0, VALUE_TEXT_MAX - 1)}…` : text;
}

export type NumberCommit = { kind: 'revert' } | { kind: 'apply'; value: number; clamped: boolean };

/**
 * What a number field commits for its typed text: empty or not a number puts the
 * shown value back; else the value rounded and clamped, marked clamped when it is
 * not the number typed.
 */
export function commitNumber(text: string, min: number, max: number): NumberCommit {
  const trimmed = text.trim();
  if (trimmed === '') return { kind: 'revert' };
  const typed = Number(trimmed);
  if (!Number.isFinite(typed)) return { kind: 'revert' };
  const value = Math.min(max, Math.max(min, Math.round(typed)));
  return { kind: 'apply', value, clamped: value !== typed };
}

/** "(s)" of the page's texts: the word with "s" unless the count is 1. */
export function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

/** The empty text of the list when no row shows. */
export function emptyText(v: Visibility): string {
  const filter = v.filter.trim();
  if (filter === '') return v.modifiedOnly ? 'Every setting has its default value' : 'No settings match';
  return `No settings match “${filter}”${v.modifiedOnly ? ' among the modified ones' : ''}`;
}

/**
 * A chosen or typed folder: trailing slashes removed; the default folder itself is
 * the empty text. Paths compare exactly: on Linux two spellings in another letter
 * case are two folders.
 */
export function folderValue(typed: string, defaultFolder: string): string {
  const trimmed = typed.trim();
  const stripped = trimmed.length > 1 ? trimmed.replace(/[\\/]+$/, '') : trimmed;
  const plainDefault = defaultFolder.replace(/[\\/]+$/, '');
  if (stripped === '' || stripped === plainDefault) return '';
  return stripped;
}

/** The collapsed sections from their stored text; anything unreadable is none. */
export function parseCollapsed(text: string | null): Set<SectionId> {
  if (text === null) return new Set();
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return new Set();
    const known = new Set<string>(SECTIONS.map((x) => x.id));
    return new Set(value.filter((x): x is SectionId => typeof x === 'string' && known.has(x)));
  } catch {
    return new Set();
  }
}

export const COLLAPSED_KEY = 'ombrix.settingsCollapsed';
