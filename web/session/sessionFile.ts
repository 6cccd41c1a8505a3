// The format of "session.json": what it holds, which tabs and texts go into it,
// and how a stored file of any age or shape is read back into values of the
// right types. Reading never throws: a member of the wrong type reads as its
// default, an entry that cannot be a tab is left out unless it carries kept
// text (which is never dropped), and keys this version does not know are kept
// so that a newer version's file loses nothing when this one writes it again.
//
// A kept text longer than INLINE_TEXT_MAX characters is stored in a file of its
// own ("session-text-{n}.txt") that is written only when its text changed, so
// that a session write while the user types costs the changed text, not every
// unsaved text of every tab.

import { RECENT_MAX } from '../files';

export const SESSION_FILE = 'session.json';
export const SESSION_TEXT_MAX = 2_097_152;
export const INLINE_TEXT_MAX = 65_536;

const TEXT_FILE = /^session-text-[1-9][0-9]{0,8}\.txt$/;

/** The name of the n-th side file of kept text. */
export function textFileName(n: number): string {
  return `session-text-${n}.txt`;
}

/** Only names of the session's own side files are read or written through a session. */
export function isTextFileName(name: unknown): name is string {
  return typeof name === 'string' && TEXT_FILE.test(name);
}

export interface SessionDoc {
  path: string | null;
  cursor?: number;
  scrollTop?: number;
  /** Kept unsaved text. */
  text?: string;
  /** Kept unsaved text in a side file of the application data folder. */
  textFile?: string;
  /** With kept text of a file tab: the tab's `modifiedMs` the text was based on. */
  baseMs?: number;
  /** With kept text of an untitled tab: its name. */
  name?: string;
}

export interface SessionSplit {
  otherIndex: number;
  focused: 0 | 1;
  ratio: number;
}

export interface SessionFile {
  folder: string | null;
  folders: string[];
  explorerExpanded: string[];
  openFiles: string[];
  activePath: string | null;
  docs: SessionDoc[];
  activeIndex: number | null;
  split: SessionSplit | null;
  recentFiles: string[];
  recentFolders: string[];
  sidebarVisible: boolean;
  sidebarPanel: string;
  sidebarWidth: number;
  pinnedPanels: string[];
  panelWidths: Record<string, number>;
  bottomHeight: number;
  terminalPinned: boolean;
}

/** A stored session as read: the known members, whether `docs` was there, and every other key. */
export interface StoredSession {
  session: SessionFile;
  /** False for an older file that lists only `openFiles`. */
  hasDocs: boolean;
  /** Members this version does not know, in their order. */
  extra: Record<string, unknown>;
}

export function emptySession(): SessionFile {
  return {
    folder: null,
    folders: [],
    explorerExpanded: [],
    openFiles: [],
    activePath: null,
    docs: [],
    activeIndex: null,
    split: null,
    recentFiles: [],
    recentFolders: [],
    sidebarVisible: true,
    sidebarPanel: 'explorer',
    sidebarWidth: 300,
    pinnedPanels: [],
    panelWidths: {},
    bottomHeight: 220,
    terminalPinned: false,
  };
}

const KNOWN_KEYS = new Set(Object.keys(emptySession()));

/** What the session keeps of a tab: its text only for a text tab of at most 2,097,152 characters. */
export interface KeepableTab {
  kind: string;
  path: string | null;
  dirty: boolean;
}

export function sessionKeepsText(tab: KeepableTab, length: number): boolean {
  if (tab.kind !== 'text' || length > SESSION_TEXT_MAX) return false;
  return tab.path !== null ? tab.dirty : length > 0;
}


// -- Reading ----------------------------------------------------------------

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function text(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

function texts(value: unknown, most = Infinity): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((v): v is string => typeof v === 'string').slice(0, most);
}

function finite(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function index(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : null;
}

function readDoc(value: unknown): SessionDoc | null {
  if (!isObject(value)) return null;
  const doc: SessionDoc = { path: text(value.path) };
  const kept = text(value.text);
  const file = isTextFileName(value.textFile) ? value.textFile : null;
  // Nothing to open and nothing kept: the entry cannot become a tab.
  if (doc.path === null && kept === null && file === null) return null;
  const cursor = index(value.cursor);
  const scrollTop = finite(value.scrollTop);
  if (cursor !== null) doc.cursor = cursor;
  if (scrollTop !== null) doc.scrollTop = Math.max(0, scrollTop);
  if (kept !== null) doc.text = kept;
  else if (file !== null) doc.textFile = file;
  const baseMs = finite(value.baseMs);
  if (baseMs !== null && doc.path !== null) doc.baseMs = baseMs;
  const name = text(value.name);
  if (name !== null && name !== '' && doc.path === null) doc.name = name;
  return doc;
}

function readSplit(value: unknown): SessionSplit | null {
  if (!isObject(value)) return null;
  const otherIndex = index(value.otherIndex);
  if (otherIndex === null) return null;
  return {
    otherIndex,
    focused: value.focused === 1 ? 1 : 0,
    ratio: finite(value.ratio) ?? 0,
  };
}

function numberMap(value: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (!isObject(value)) return out;
  for (const [k, v] of Object.entries(value)) {
    const n = finite(v);
    if (n !== null) out[k] = n;
  }
  return out;
}

export class UnreadableSession extends Error {}

/**
 * Reads a stored session's text. Throws `UnreadableSession` for a text that is
 * not a JSON object (the caller keeps a copy before anything overwrites it).
 */
export function parseSession(raw: string): StoredSession {
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw.startsWith('\uFEFF') ? raw.slice(1) : raw);
  } catch (e) {
    throw new UnreadableSession(String(e));
  }
  if (!isObject(parsed)) throw new UnreadableSession('the file does not hold a JSON object');
  const s = emptySession();
  s.folder = text(parsed.folder);
  s.folders = texts(parsed.folders);
  s.explorerExpanded = texts(parsed.explorerExpanded);
  s.openFiles = texts(parsed.openFiles);
  s.activePath = text(parsed.activePath);
  const hasDocs = Array.isArray(parsed.docs);
  if (hasDocs) {
    // Positions matter (the active index and the split point into this list), so
    // an entry that cannot be a tab keeps its place as a gap.
    s.docs = (parsed.docs as unknown[]).map((d) => readDoc(d) ?? { path: null });
  }
  s.activeIndex = index(parsed.activeIndex);
  s.split = readSplit(parsed.split);
  s.recentFiles = texts(parsed.recentFiles, RECENT_MAX);
  s.recentFolders = texts(parsed.recentFolders, RECENT_MAX);
  if (typeof parsed.sidebarVisible === 'boolean') s.sidebarVisible = parsed.sidebarVisible;
  s.sidebarPanel = text(parsed.sidebarPanel) ?? s.sidebarPanel;
  s.sidebarWidth = finite(parsed.sidebarWidth) ?? s.sidebarWidth;
  s.pinnedPanels = texts(parsed.pinnedPanels);
  s.panelWidths = numberMap(parsed.panelWidths);
  s.bottomHeight = finite(parsed.bottomHeight) ?? s.bottomHeight;
  s.terminalPinned = parsed.terminalPinned === true;
  const extra: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(parsed)) {
    if (KNOWN_KEYS.has(key)) continue;
    Object.defineProperty(extra, key, { value, enumerable: true, writable: true, configurable: true });
  }
  return { session: s, hasDocs, extra };
}

/** A gap left by an entry that could not be read: nothing to open, nothing kept. */
export function isGap(doc: SessionDoc): boolean {
  return doc.path === null && doc.text === undefined && doc.textFile === undefined;
}

/** The entries to restore: `docs`, or for an older file one entry per path of `openFiles`. */
export function storedEntries(stored: StoredSession): SessionDoc[] {
  if (stored.hasDocs) return stored.session.docs;
  return stored.session.openFiles.map((path) => ({ path }));
}

/** The side files a stored session refers to. */
export function referencedTextFiles(docs: readonly SessionDoc[]): string[] {
  return docs.flatMap((d) => (d.textFile ? [d.textFile] : []));
}

// -- Writing ----------------------------------------------------------------

/** The text of "session.json": the known members in their order, then the kept unknown ones. */
export function sessionText(session: SessionFile, extra: Readonly<Record<string, unknown>> = {}): string {
  const out: Record<string, unknown> = { ...session };
  for (const [key, value] of Object.entries(extra)) {
    if (KNOWN_KEYS.has(key)) continue;
    Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
  }
  return JSON.stringify(out, null, 2);
}
