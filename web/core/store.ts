// The interface's one shared state object. Every update replaces the keys it
// changes with new values (lists, records and sets included) and keeps the
// others, so subscribers and selectors find changes by comparing references.

import { create } from 'zustand';
import type { BigInfo, Eol, SearchMatch, SearchQuery, UndoEntry } from './types';

// ---------------------------------------------------------------------------
// Constants

// The shared defaults are handed out by reference (the initial `settings` is
// `DEFAULT_SETTINGS` itself); freezing them turns an accidental in-place edit
// into an error instead of a silent change of every later default.
function deepFreeze<T extends object>(value: T): T {
  for (const member of Object.values(value)) {
    if (member !== null && typeof member === 'object') deepFreeze(member as object);
  }
  return Object.freeze(value);
}

export const ENCODINGS = [
  'UTF-8',
  'UTF-16LE',
  'UTF-16BE',
  'windows-1252',
  'ISO-8859-1',
  'ISO-8859-2',
  'windows-1251',
  'Shift_JIS',
  'GBK',
  'EUC-KR',
] as const;

export type ThemeId = 'system' | 'light' | 'grey' | 'dark';

export const THEMES: ReadonlyArray<{ id: ThemeId; name: string }> = [
  { id: 'system', name: 'System' },
  { id: 'light', name: 'Light' },
  { id: 'grey', name: 'Grey' },
  { id: 'dark', name: 'Dark' },
];

export const THEME_COMMANDS: Readonly<Record<ThemeId, string>> = {
  system: 'view.themeSystem',
  light: 'view.themeLight',
  grey: 'view.themeGrey',
  dark: 'view.themeDark',
};

export const PANEL_IDS = ['search', 'explorer', 'git', 'json', 'scripts', 'macros', 'api', 'settings'] as const;
export type PanelId = (typeof PANEL_IDS)[number];

export const DEFAULT_SEARCH_QUERY: Readonly<SearchQuery> = deepFreeze({
  pattern: '',
  isRegex: false,
  caseSensitive: false,
  wholeWord: false,
  multiline: false,
  dotAll: false,
  include: [],
  exclude: [],
  respectGitignore: true,
  maxResults: 20000,
  preserveCase: false,
});

export const PREV_SETTINGS_KEY = 'ombrix.prevSettings';

export const TOAST_LIMIT = 5;
export const TOAST_MS = 3500;
export const TOAST_ERROR_MS = 8000;
export const CONSOLE_LIMIT = 2000;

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

// ---------------------------------------------------------------------------
// Records

export type DocKind = 'text' | 'big' | 'diff' | 'merge' | 'terminal' | 'graph' | 'shortcuts';

export interface DocumentRecord {
  id: string;
  kind: DocKind;
  path: string | null;
  name: string;
  dirty: boolean;
  encoding: string;
  bom: boolean;
  eol: Eol;
  language: string;
  readonly: boolean;
  modifiedMs: number;
  size?: number;
  preview?: boolean;
  loading?: true;
  decodeErrors?: true;
  bigId?: number;
  bigInfo?: BigInfo;
  indexProgress?: { indexedBytes: number; totalBytes: number };
  bigTiming?: { label: string; ms: number; bytes?: number };
  terminal?: { cwd: string; shell?: string; command?: string };
  graph?: { root: string };
  merge?: { path: string };
}

export interface SplitState {
  /** The document shown in the pane without focus. */
  otherId: string;
  /** The pane with focus, which shows `activeId`. */
  focused: 0 | 1;
  /** Pane 0's share of the editor area's width, 0.15 to 0.85. */
  ratio: number;
}

export type ToastKind = 'info' | 'success' | 'warning' | 'error';

export interface ToastRecord {
  id: number;
  kind: ToastKind;
  message: string;
}

export interface ConsoleLine {
  id: number;
  kind: string;
  text: string;
  ts: number;
}

export interface FindBarState {
  open: boolean;
  replace: boolean;
  preserveCase: boolean;
  inSelection: boolean;
  query: string;
  replaceText: string;
  regex: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
  count: { current: number; total: number } | null;
}

export interface SearchState {
  query: SearchQuery;
  replacement: string;
  scope: 'doc' | 'open' | 'folder' | 'custom';
  customRoots: string[];
  treeTargets: Array<{ path: string; isDir: boolean }>;
  inMemory: boolean;
  running: boolean;
  searchId: number;
  files: Array<{ path: string; matches: SearchMatch[] }>;
  totalMatches: number;
  filesSearched: number;
  truncated: boolean;
  error: string | null;
  collapsed: Set<string>;
  showReplace: boolean;
  cancelled: boolean;
  cappedPaths: string[];
  fileErrors: Record<string, string>;
  activeKey: string | null;
  excluded: Record<string, string[]>;
  leftOut: number;
  showFilters: boolean;
}

export interface CursorState {
  line: number;
  col: number;
  selections: number;
  selectedChars: number;
}

export interface BigViewPlace {
  topLine: number;
  cursorLine: number;
  anchorLine: number | null;
  find?: unknown;
}

/** One action of the dialog being shown (Part of the dialog queue's view). */
export interface DialogAction {
  label: string;
  kind?: 'primary' | 'danger';
  default?: boolean;
  cancel?: boolean;
  run: () => void;
}

export interface DialogView {
  /** Distinguishes one shown dialog from the next, also when their texts are equal. */
  id: number;
  title: string;
  message: string;
  check?: string;
  actions: DialogAction[];
}

export type BottomTab = 'console' | 'problems' | 'terminal';
export type PaletteMode = 'commands' | 'files' | 'goto' | 'language' | 'encoding' | 'branch';

export interface AppData {
  docs: DocumentRecord[];
  activeId: string | null;
  split: SplitState | null;
  folder: string | null;
  extraFolders: string[];
  recentFiles: string[];
  recentFolders: string[];
  settings: Settings;
  prevSettings: Partial<Record<keyof Settings, unknown>>;
  sidebarVisible: boolean;
  sidebarPanel: PanelId;
  sidebarWidth: number;
  pinnedPanels: PanelId[];
  pinnedHidden: boolean;
  searchDocked: boolean;
  panelWidths: Partial<Record<PanelId, number>>;
  bottomVisible: boolean;
  terminalPinned: boolean;
  bottomTab: BottomTab;
  bottomHeight: number;
  palette: PaletteMode | null;
  findBar: FindBarState;
  columnMode: boolean;
  tabMovesFocus: boolean;
  replaceUndo: { summary: string; entries: UndoEntry[] } | null;
  graphCompare: {
    root: string;
    first: string;
    second: string;
    names: { first: string; second: string };
    result: unknown;
  } | null;
  cursor: CursorState;
  bigViewState: Record<string, BigViewPlace>;
  recording: boolean;
  recordingSteps: number;
  recordTargetId: string | null;
  macroPlaying: boolean;
  macroPaused: boolean;
  macros: unknown[];
  activeScriptId: string | null;
  scriptsExpanded: Set<string>;
  activeMacroId: string | null;
  search: SearchState;
  toasts: ToastRecord[];
  consoleLines: ConsoleLine[];
  explorerExpanded: Set<string>;
  fileListCache: string[] | null;
  dialog: DialogView | null;
  /** Set by the settings loader once "settings.json" has been read. */
  settingsLoaded: boolean;
}

type Patch = Partial<AppState> | ((state: AppState) => Partial<AppState>);

export interface AppActions {
  set: (patch: Patch) => void;
  addDoc: (doc: DocumentRecord, activate?: boolean) => void;
  updateDoc: (id: string, patch: Partial<DocumentRecord>) => void;
  removeDoc: (id: string) => void;
  setActive: (id: string | null) => void;
  focusPane: (pane: 0 | 1) => void;
  toast: (message: string, kind?: ToastKind, timeout?: number) => void;
  dismissToast: (id: number) => void;
  log: (text: string, kind?: string) => void;
  clearConsole: () => void;
  setSearch: (patch: Partial<SearchState>) => void;
  setFindBar: (patch: Partial<FindBarState>) => void;
  updateSettings: (change: Partial<Settings>) => void;
}

export type AppState = AppData & AppActions;

// ---------------------------------------------------------------------------
// Helpers

const THEME_IDS = new Set<string>(THEMES.map((t) => t.id));

/** "dim" (an older name) reads as "grey"; a known theme stays; anything else gives the fallback. */
export function normalizeTheme(value: unknown, fallback: ThemeId): ThemeId {
  if (value === 'dim') return 'grey';
  if (typeof value === 'string' && THEME_IDS.has(value)) return value as ThemeId;
  return fallback;
}

let docCounter = 0;

/** A tab id that is never reused within a page: time in base 36 plus a running counter. */
export function newDocId(): string {
  docCounter += 1;
  return `doc-${Date.now().toString(36)}-${docCounter}`;
}

export function activeDoc(state: Pick<AppData, 'docs' | 'activeId'>): DocumentRecord | undefined {
  return state.docs.find((d) => d.id === state.activeId);
}

export function rootFolders(state: Pick<AppData, 'folder' | 'extraFolders'>): string[] {
  return state.folder === null ? [] : [state.folder, ...state.extraFolders];
}

export function docInPane(state: Pick<AppData, 'activeId' | 'split'>, pane: 0 | 1): string | null {
  if (state.split) return pane === state.split.focused ? state.activeId : state.split.otherId;
  return pane === 0 ? state.activeId : null;
}

/** The state change that makes a tab active, keeping the split's rule that only text shows in pane 1. */
export function activationPatch(
  state: Pick<AppData, 'docs' | 'activeId' | 'split'>,
  id: string | null,
  kind?: DocKind,
): Partial<AppData> {
  const split = state.split;
  if (!split || id === null || id === state.activeId) return { activeId: id };
  const docKind = kind ?? state.docs.find((d) => d.id === id)?.kind;
  if (id === split.otherId) {
    const other = state.activeId ?? split.otherId;
    return { activeId: id, split: { ...split, focused: split.focused === 0 ? 1 : 0, otherId: other } };
  }
  if (split.focused === 1 && docKind !== 'text') {
    const other = state.activeId ?? split.otherId;
    return { activeId: id, split: { ...split, focused: 0, otherId: other } };
  }
  return { activeId: id };
}

/** The state change that removes a tab and picks the tab that takes its place. */
export function removalPatch(
  state: Pick<AppData, 'docs' | 'activeId' | 'split' | 'bigViewState'>,
  id: string,
): Partial<AppData> {
  const index = state.docs.findIndex((d) => d.id === id);
  if (index < 0) return {};
  const rest = state.docs.filter((d) => d.id !== id);
  let bigViewState = state.bigViewState;
  if (id in bigViewState) {
    bigViewState = { ...bigViewState };
    delete bigViewState[id];
  }
  let split = state.split;
  if (split && (split.otherId === id || rest.length === 0)) split = null;

  if (id !== state.activeId) return { docs: rest, split, bigViewState };

  if (split && split.focused === 1) {
    let next: DocumentRecord | undefined;
    for (let i = index; i < rest.length && !next; i++) if (rest[i].kind === 'text') next = rest[i];
    for (let i = index - 1; i >= 0 && !next; i--) if (rest[i].kind === 'text') next = rest[i];
    if (next) return { docs: rest, split, bigViewState, activeId: next.id };
    return { docs: rest, split: null, bigViewState, activeId: split.otherId };
  }
  const next = rest[index] ?? rest[rest.length - 1];
  return { docs: rest, split, bigViewState, activeId: next ? next.id : null };
}

/** The previous-settings record from local storage; any failure gives an empty record. */
export function loadPrevSettings(): Partial<Record<keyof Settings, unknown>> {
  try {
    const text = window.localStorage.getItem(PREV_SETTINGS_KEY);
    if (text === null) return {};
    const parsed: unknown = JSON.parse(text);
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const record = { ...(parsed as Record<string, unknown>) };
    if ('theme' in record) record.theme = normalizeTheme(record.theme, 'system');
    return record as Partial<Record<keyof Settings, unknown>>;
  } catch {
    return {};
  }
}

function savePrevSettings(record: Partial<Record<keyof Settings, unknown>>): void {
  try {
    window.localStorage.setItem(PREV_SETTINGS_KEY, JSON.stringify(record));
  } catch {
    // Storage unavailable or full: the record simply is not kept.
  }
}

export function initialFindBar(): FindBarState {
  return {
    open: false,
    replace: false,
    preserveCase: false,
    inSelection: false,
    query: '',
    replaceText: '',
    regex: false,
    caseSensitive: false,
    wholeWord: false,
    count: null,
  };
}

export function initialSearch(): SearchState {
  return {
    query: { ...DEFAULT_SEARCH_QUERY, include: [], exclude: [] },
    replacement: '',
    scope: 'doc',
    customRoots: [],
    treeTargets: [],
    inMemory: false,
    running: false,
    searchId: 0,
    files: [],
    totalMatches: 0,
    filesSearched: 0,
    truncated: false,
    error: null,
    collapsed: new Set(),
    showReplace: false,
    cancelled: false,
    cappedPaths: [],
    fileErrors: {},
    activeKey: null,
    excluded: {},
    leftOut: 0,
    showFilters: false,
  };
}

function initialData(): AppData {
  return {
    docs: [],
    activeId: null,
    split: null,
    folder: null,
    extraFolders: [],
    recentFiles: [],
    recentFolders: [],
    settings: DEFAULT_SETTINGS as Settings,
    prevSettings: loadPrevSettings(),
    sidebarVisible: true,
    sidebarPanel: 'explorer',
    sidebarWidth: 300,
    pinnedPanels: [],
    pinnedHidden: false,
    searchDocked: false,
    panelWidths: {},
    bottomVisible: false,
    terminalPinned: false,
    bottomTab: 'console',
    bottomHeight: 220,
    palette: null,
    findBar: initialFindBar(),
    columnMode: false,
    tabMovesFocus: false,
    replaceUndo: null,
    graphCompare: null,
    cursor: { line: 1, col: 1, selections: 1, selectedChars: 0 },
    bigViewState: {},
    recording: false,
    recordingSteps: 0,
    recordTargetId: null,
    macroPlaying: false,
    macroPaused: false,
    macros: [],
    activeScriptId: null,
    scriptsExpanded: new Set(),
    activeMacroId: null,
    search: initialSearch(),
    toasts: [],
    consoleLines: [],
    explorerExpanded: new Set(),
    fileListCache: null,
    dialog: null,
    settingsLoaded: false,
  };
}

let toastCounter = 0;
let consoleCounter = 0;

export const appStore = create<AppState>()((setState, getState) => ({
  ...initialData(),

  set: (patch) => setState(patch),

  addDoc: (doc, activate = true) =>
    setState((s) => {
      const docs = [...s.docs, doc];
      return activate ? { docs, ...activationPatch({ ...s, docs }, doc.id, doc.kind) } : { docs };
    }),

  updateDoc: (id, patch) =>
    setState((s) => ({ docs: s.docs.map((d) => (d.id === id ? { ...d, ...patch } : d)) })),

  // Returning the state itself (rather than an empty patch) tells zustand that
  // nothing changed, so no subscriber is called.
  removeDoc: (id) =>
    setState((s) => (s.docs.some((d) => d.id === id) ? removalPatch(s, id) : s)),

  setActive: (id) => setState((s) => activationPatch(s, id)),

  focusPane: (pane) =>
    setState((s) => {
      const split = s.split;
      if (!split || split.focused === pane) return s;
      return { activeId: split.otherId, split: { ...split, otherId: s.activeId ?? split.otherId, focused: pane } };
    }),

  toast: (message, kind = 'info', timeout) => {
    toastCounter += 1;
    const id = toastCounter;
    setState((s) => ({ toasts: [...s.toasts.slice(-(TOAST_LIMIT - 1)), { id, kind, message }] }));
    const ms = timeout ?? (kind === 'error' ? TOAST_ERROR_MS : TOAST_MS);
    if (ms > 0) setTimeout(() => getState().dismissToast(id), ms);
  },

  dismissToast: (id) =>
    setState((s) => (s.toasts.some((t) => t.id === id) ? { toasts: s.toasts.filter((t) => t.id !== id) } : s)),

  log: (text, kind = 'log') => {
    consoleCounter += 1;
    const line: ConsoleLine = { id: consoleCounter, kind, text, ts: Date.now() };
    setState((s) => ({ consoleLines: [...s.consoleLines.slice(-(CONSOLE_LIMIT - 1)), line] }));
  },

  clearConsole: () => setState({ consoleLines: [] }),

  setSearch: (patch) => setState((s) => ({ search: { ...s.search, ...patch } })),

  setFindBar: (patch) => setState((s) => ({ findBar: { ...s.findBar, ...patch } })),

  updateSettings: (change) =>
    setState((s) => {
      const prev: Partial<Record<keyof Settings, unknown>> = { ...s.prevSettings };
      for (const key of Object.keys(change) as Array<keyof Settings>) {
        if (change[key] !== s.settings[key]) prev[key] = s.settings[key];
      }
      savePrevSettings(prev);
      return { settings: { ...s.settings, ...change }, prevSettings: prev };
    }),
}));

/** Component hook: the active document, redrawing when it changes. */
export function useActiveDoc(): DocumentRecord | undefined {
  return appStore(activeDoc);
}
