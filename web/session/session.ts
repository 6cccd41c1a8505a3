// "session.json": written 500 ms after the last change and at once when the
// window closes; restored at start. It keeps the unsaved text of text tabs, so
// that the program can close without asking about them (hot exit).
//
// A stored file that cannot be read is copied to "session.json.bak" before the
// first write, because every kept text would be lost with it. Kept texts longer
// than INLINE_TEXT_MAX characters live in side files that are written only when
// their text changed; a side file is reused for another tab only after a
// written session stopped naming it, so that a crash between the two writes
// can never hand one tab's text to another.

import type { Text } from '@codemirror/state';
import { bus } from '../core/bus';
import { baseName, samePath } from '../core/paths';
import { appStore, type AppState } from '../core/store';
import { clampBottomHeight, clampSplitRatio, PANEL_IDS } from '../app/panels';
import { editor } from '../editor';
import { appData } from '../settings';
import { fs, sys, SESSION_SAVE_EVENT } from '../files';
import { keepBackup } from '../files';
import { loadTrust, SESSION_EXPANDED_MAX, sessionExpanded } from '../workspace';
import { openFolder } from '../workspace';
import { newDocument, openPath } from '../documents';
import {
  emptySession,
  INLINE_TEXT_MAX,
  isGap,
  parseSession,
  referencedTextFiles,
  SESSION_FILE,
  SESSION_TEXT_MAX,
  sessionKeepsText,
  sessionText,
  storedEntries,
  textFileName,
  UnreadableSession,
  type SessionDoc,
  type SessionFile,
  type StoredSession,
} from './sessionFile';
import { rootFolders, type DocumentRecord } from '../files';
import { installTabTracking, tabById } from '../documents';

export const SESSION_DELAY_MS = 500;
const MIN_PANEL_WIDTH = 200;

export const UNREADABLE_SESSION = 'Session file was unreadable; the old file was kept as session.json.bak.';
export const UNCOPIED_SESSION =
  'Session file was unreadable and could not be copied; the session will not be saved until Ombrix restarts.';

const state = {
  /** Writes are off until the stored session has been restored. */
  restored: false,
  /** The stored session, read once: its layout is put in place before the rest. */
  stored: null as Promise<StoredSession> | null,
  layoutRestored: false,
  /** The stored file could be neither read nor copied: it is never written over. */
  blocked: false,
  timer: null as ReturnType<typeof setTimeout> | null,
  /** Members of a newer version's file, written back unchanged. */
  extra: {} as Record<string, unknown>,
  /** Untitled tabs already warned about as too large to keep. */
  warnedTooLarge: new Set<string>(),
  queue: Promise.resolve(true) as Promise<boolean>,
  /** Side files that the session on disk names. */
  confirmed: new Set<string>(),
  /** The side file of each tab that has one. */
  slotOf: new Map<string, string>(),
  /** The text each side file holds, as last written. */
  written: new Map<string, Text>(),
};

function freeSlot(): string {
  const taken = new Set([...state.confirmed, ...state.slotOf.values()]);
  for (let n = 1; ; n++) if (!taken.has(textFileName(n))) return textFileName(n);
}

let registered = false;

/** Hooks the session to the requests of the floors below it; called once by the frame at start. */
export function registerSession(): void {
  if (registered) return;
  registered = true;
  bus.on(SESSION_SAVE_EVENT, () => saveSession());
}

/** Schedules a session write 500 ms from now; a later call restarts the wait. */
export function saveSession(): void {
  if (!state.restored || state.blocked) return;
  if (state.timer !== null) clearTimeout(state.timer);
  state.timer = setTimeout(() => {
    state.timer = null;
    void flushSession();
  }, SESSION_DELAY_MS);
}

export interface FlushOptions {
  /** Tabs whose unsaved text the user chose to discard: not kept. */
  discarded?: ReadonlySet<string>;
}

/** Writes the session now; true when written. */
export function flushSession(options: FlushOptions = {}): Promise<boolean> {
  if (!state.restored || state.blocked) return Promise.resolve(false);
  if (state.timer !== null) {
    clearTimeout(state.timer);
    state.timer = null;
  }
  const run = state.queue.then(() => writeSession(options.discarded ?? new Set()));
  state.queue = run.catch(() => false);
  return run;
}

interface Kept {
  entry: SessionDoc;
  tabId: string;
  doc: Text;
}

/** The session's record of the tabs and layout, with the kept texts still to be placed. */
function buildSession(discarded: ReadonlySet<string>): { session: SessionFile; kept: Kept[] } {
  const s = appStore.getState();
  const session = emptySession();
  const roots = rootFolders(s);
  session.folder = roots[0] ?? null;
  session.folders = roots;
  session.explorerExpanded = roots.flatMap((r) => sessionExpanded(r, s.explorerExpanded)).slice(0, SESSION_EXPANDED_MAX);
  session.openFiles = s.docs.flatMap((d) => (d.path ? [d.path] : []));
  const kept: Kept[] = [];
  const indexOf = new Map<string, number>();
  for (const tab of s.docs) {
    const entry = sessionDoc(tab, discarded, kept);
    if (!entry) continue;
    indexOf.set(tab.id, session.docs.length);
    session.docs.push(entry);
  }
  const active = s.docs.find((d) => d.id === s.activeId);
  session.activePath = active?.path ?? null;
  session.activeIndex = s.activeId !== null ? (indexOf.get(s.activeId) ?? null) : null;
  if (s.split && session.activeIndex !== null && indexOf.has(s.split.otherId)) {
    session.split = { otherIndex: indexOf.get(s.split.otherId)!, focused: s.split.focused, ratio: s.split.ratio };
  }
  session.recentFiles = s.recentFiles;
  session.recentFolders = s.recentFolders;
  session.sidebarVisible = s.sidebarVisible ?? true;
  session.sidebarPanel = s.sidebarPanel ?? 'explorer';
  session.sidebarWidth = s.sidebarWidth ?? 300;
  session.pinnedPanels = [...(s.pinnedPanels ?? [])];
  const widths: Record<string, number> = {};
  for (const [id, w] of Object.entries(s.panelWidths ?? {})) if (id !== 'settings' && typeof w === 'number') widths[id] = w;
  session.panelWidths = widths;
  session.bottomHeight = s.bottomHeight ?? 220;
  session.terminalPinned = s.terminalPinned ?? false;
  return { session, kept };
}

function sessionDoc(tab: DocumentRecord, discarded: ReadonlySet<string>, kept: Kept[]): SessionDoc | null {
  if (tab.kind !== 'text') return tab.path ? { path: tab.path } : null;
  const editorState = editor.stateOf(tab.id);
  const doc = editorState?.doc ?? null;
  const length = doc?.length ?? 0;
  if (tab.path === null) {
    if (length === 0 || discarded.has(tab.id)) return null;
    if (length > SESSION_TEXT_MAX) {
      if (!state.warnedTooLarge.has(tab.id)) {
        state.warnedTooLarge.add(tab.id);
        appStore
          .getState()
          .toast(`${tab.name} is too large to keep in the session; save it to a file or it will be lost on exit.`, 'warning', 8000);
      }
      return null;
    }
  }
  const entry: SessionDoc = { path: tab.path };
  if (editorState) {
    entry.cursor = editorState.selection.main.head;
    entry.scrollTop = editor.scrollTopOf(tab.id);
  }
  if (doc && !discarded.has(tab.id) && sessionKeepsText(tab, length)) {
    if (tab.path !== null) entry.baseMs = tab.modifiedMs;
    else entry.name = tab.name;
    kept.push({ entry, tabId: tab.id, doc });
  }
  return entry;
}

/** Puts each kept text into its entry, or into its side file when it is long and changed. */
async function placeKeptTexts(kept: readonly Kept[]): Promise<void> {
  const stillSided = new Set<string>();
  for (const k of kept) {
    if (k.doc.length <= INLINE_TEXT_MAX) {
      k.entry.text = k.doc.toString();
      continue;
    }
    const slot = state.slotOf.get(k.tabId) ?? freeSlot();
    state.slotOf.set(k.tabId, slot);
    stillSided.add(k.tabId);
    if (state.written.get(slot) !== k.doc) {
      try {
        await appData.write(slot, k.doc.toString());
        state.written.set(slot, k.doc);
      } catch {
        // The side file may hold an older text now: this session keeps the text itself.
        state.written.delete(slot);
        k.entry.text = k.doc.toString();
        continue;
      }
    }
    k.entry.textFile = slot;
  }
  for (const tabId of [...state.slotOf.keys()]) if (!stillSided.has(tabId)) state.slotOf.delete(tabId);
}

async function writeSession(discarded: ReadonlySet<string>): Promise<boolean> {
  if (state.blocked) return false;
  const { session, kept } = buildSession(discarded);
  await placeKeptTexts(kept);
  try {
    await appData.write(SESSION_FILE, sessionText(session, state.extra));
  } catch {
    return false;
  }
  // Side files the written session no longer names are emptied (they held unsaved text)
  // and become free for other tabs.
  const named = new Set(referencedTextFiles(session.docs));
  for (const slot of state.confirmed) {
    if (named.has(slot)) continue;
    state.written.delete(slot);
    await appData.write(slot, '').catch(() => undefined);
  }
  state.confirmed = named;
  return true;
}

// -- Restoring ----------------------------------------------------------------

/** Reads the stored session; an unreadable one is copied aside first and counts as empty. */
async function readStored(): Promise<StoredSession> {
  const empty: StoredSession = { session: emptySession(), hasDocs: false, extra: {} };
  let text: string | null = null;
  try {
    text = await appData.read(SESSION_FILE);
    if (text === null || text === '') return empty;
    return parseSession(text);
  } catch (error) {
    const readFailed = !(error instanceof UnreadableSession);
    const kept = await keepBackup(SESSION_FILE, readFailed ? null : text);
    state.blocked = !kept;
    appStore.getState().toast(kept ? UNREADABLE_SESSION : UNCOPIED_SESSION, 'warning', 10_000);
    return empty;
  }
}

function restoreLayout(session: SessionFile): void {
  const known = (id: string): id is AppState['sidebarPanel'] => (PANEL_IDS as readonly string[]).includes(id);
  const pinned = session.pinnedPanels.filter(known);
  const panel = known(session.sidebarPanel) ? session.sidebarPanel : 'explorer';
  const widths: Partial<Record<AppState['sidebarPanel'], number>> = {};
  for (const [id, w] of Object.entries(session.panelWidths)) if (known(id) && w >= MIN_PANEL_WIDTH) widths[id] = w;
  appStore.getState().set({
    pinnedPanels: pinned,
    sidebarPanel: panel,
    sidebarVisible: session.sidebarVisible && pinned.includes(panel),
    sidebarWidth: session.sidebarWidth,
    panelWidths: widths,
    bottomHeight: clampBottomHeight(session.bottomHeight, window.innerHeight),
    terminalPinned: session.terminalPinned,
  });
}

function storedSession(): Promise<StoredSession> {
  state.stored ??= readStored();
  return state.stored;
}

/**
 * Puts the stored panels, their sizes and the pinned terminal in place. The frame calls it
 * before it is first drawn, so that it is drawn in them and nothing the user opens once it is
 * shown is taken back by the rest of the restore.
 */
export async function restoreSessionLayout(): Promise<void> {
  if (state.layoutRestored) return;
  const { session } = await storedSession();
  if (state.layoutRestored) return;
  state.layoutRestored = true;
  restoreLayout(session);
}

async function existing(paths: readonly string[]): Promise<string[]> {
  const out: string[] = [];
  for (const p of paths) if (await fs.exists(p).catch(() => false)) out.push(p);
  return out;
}

/** Puts kept unsaved text back into its tab, or into an untitled tab when the file cannot take it. */
export async function restoreKeptText(
  tab: DocumentRecord | null,
  path: string,
  text: string,
  baseMs?: number,
): Promise<DocumentRecord> {
  const name = baseName(path);
  if (!tab || tab.kind !== 'text') {
    appStore
      .getState()
      .toast(
        tab
          ? `${name} now opens in large-file mode; your unsaved changes to it are in an untitled tab.`
          : `${name} no longer exists; your unsaved changes to it are in an untitled tab.`,
        'warning',
        10_000,
      );
    return newDocument(text, name);
  }
  if (editor.textOf(tab.id) === text) return tab;
  editor.replaceAll(tab.id, text);
  const patch: Partial<DocumentRecord> = { dirty: true, preview: false };
  if (typeof baseMs === 'number') patch.modifiedMs = baseMs;
  appStore.getState().updateDoc(tab.id, patch);
  return tabById(tab.id) ?? tab;
}

async function keptTextOf(entry: SessionDoc): Promise<string | null> {
  if (entry.text !== undefined) return entry.text;
  if (entry.textFile === undefined) return null;
  const text = await appData.read(entry.textFile).catch(() => null);
  if (text === null || text === '') {
    const name = entry.path ? baseName(entry.path) : (entry.name ?? 'an untitled tab');
    appStore.getState().toast(`The unsaved changes to ${name} could not be read back from ${entry.textFile}.`, 'warning', 10_000);
    return null;
  }
  return text;
}

/** Restores the stored session at start; session writes are allowed afterwards. */
export async function restoreSession(): Promise<void> {
  installTabTracking();
  try {
    const stored = await storedSession();
    const session = stored.session;
    state.extra = stored.extra;
    const entries = storedEntries(stored);
    state.confirmed = new Set(referencedTextFiles(entries));
    await restoreSessionLayout();
    // The kept texts it holds go to their tabs below; it is not read again.
    state.stored = null;
    appStore.getState().set({ recentFiles: await existing(session.recentFiles), recentFolders: await existing(session.recentFolders) });
    const startup = await sys.startupPaths().catch(() => [] as string[]);
    const folders = session.folders.length > 0 ? session.folders : session.folder !== null ? [session.folder] : [];
    await loadTrust(folders);
    const restoring = appStore.getState().settings.restoreSession;

    if (restoring && folders.length > 0) {
      let opened = 0;
      for (const root of folders) {
        if (!(await fs.exists(root).catch(() => false))) continue;
        await openFolder(root, { show: false, expanded: session.explorerExpanded });
        opened += 1;
      }
      if (opened > 1) bus.emit('folders.restored');
    }
    await restoreTabs(session, entries, restoring && startup.length === 0);
    for (const path of startup) await openPath(path);
  } finally {
    state.restored = true;
    saveSession();
  }
}

/**
 * Reopens the stored tabs. Entries with kept unsaved text always come back
 * (they would be lost otherwise); the others only when `all` (the setting is on
 * and no paths were given on the command line).
 */
async function restoreTabs(session: SessionFile, entries: readonly SessionDoc[], all: boolean): Promise<void> {
  const restoredAt: Array<string | null> = [];
  for (const entry of entries) {
    restoredAt.push(null);
    if (isGap(entry)) continue;
    const hasKept = entry.text !== undefined || entry.textFile !== undefined;
    if (!all && !hasKept) continue;
    const text = hasKept ? await keptTextOf(entry) : null;
    let tab: DocumentRecord | null = null;
    try {
      if (entry.path !== null) {
        if (await fs.exists(entry.path).catch(() => false)) tab = await openPath(entry.path, { activate: false, noLimit: true });
        if (text !== null) tab = await restoreKeptText(tab, entry.path, text, entry.baseMs);
      } else if (text !== null) {
        tab = await newDocument(text, entry.name);
      }
    } catch {
      tab = null;
    }
    if (!tab) continue;
    if (tab.kind === 'text') editor.restoreViewState(tab.id, entry.cursor ?? 0, entry.scrollTop ?? 0);
    if (entry.textFile !== undefined && text !== null && tab.kind === 'text') {
      // The tab goes on writing into the side file its text came from.
      state.slotOf.set(tab.id, entry.textFile);
      const doc = editor.docOf(tab.id);
      if (doc) state.written.set(entry.textFile, doc);
    }
    restoredAt[restoredAt.length - 1] = tab.id;
  }

  const s = appStore.getState();
  const restored = restoredAt.filter((id): id is string => id !== null && tabById(id) !== undefined);
  let active: string | null = session.activeIndex !== null ? (restoredAt[session.activeIndex] ?? null) : null;
  if (active === null && session.activePath !== null) {
    active = s.docs.find((d) => samePath(d.path, session.activePath))?.id ?? null;
  }
  if (active === null) active = restored[restored.length - 1] ?? null;
  if (active !== null && tabById(active)) {
    s.setActive(active);
    const split = session.split;
    const other = split ? (restoredAt[split.otherIndex] ?? null) : null;
    if (split && other !== null && other !== active && tabById(other)) {
      const paneOneTab = split.focused === 1 ? tabById(active) : tabById(other);
      if (paneOneTab?.kind === 'text') {
        const ratio = split.ratio ? clampSplitRatio(split.ratio) : 0.5;
        appStore.getState().set({ split: { otherId: other, focused: split.focused, ratio } });
      }
    }
  }
  const now = appStore.getState();
  if (now.docs.length > 0 && !now.docs.some((d) => d.id === now.activeId)) now.setActive(now.docs[now.docs.length - 1].id);
}
