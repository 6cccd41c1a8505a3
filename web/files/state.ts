// The open documents: the tab list, the active tab, the split editor, the open
// folders and the recent lists, with the rules that pick the active tab.

import { addSlice, appStore } from '../core/store';
import type { Eol } from './api';

/** The encodings offered for reopening and saving, most used first. */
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

/** The summary of one open large document, as the large-file commands answer it and its tab keeps it. */
export interface BigInfo {
  id: number;
  path: string;
  size: number;
  totalLines: number;
  indexed: boolean;
  dirty: boolean;
  eol: Eol;
  encoding: string;
  indexMs: number | null;
  indexThreads: number;
}

/** What a tab shows. */
export type DocKind = 'text' | 'big' | 'diff' | 'merge' | 'terminal' | 'graph' | 'shortcuts';

/** One tab. */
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
  /** Set while the large-file viewer follows the file's growth. */
  following?: true;
  terminal?: { cwd: string; shell?: string; command?: string };
  graph?: { root: string };
  merge?: { path: string };
}

/** The split editor: two panes side by side. */
export interface SplitState {
  /** The document shown in the pane without focus. */
  otherId: string;
  /** The pane with focus, which shows `activeId`. */
  focused: 0 | 1;
  /** Pane 0's share of the editor area's width, 0.15 to 0.85. */
  ratio: number;
}

/** Where a large document's view stood, kept while its tab is open. */
export interface BigViewPlace {
  topLine: number;
  cursorLine: number;
  anchorLine: number | null;
  find?: unknown;
}

/** The documents' keys of the store. */
export interface DocumentsData {
  docs: DocumentRecord[];
  activeId: string | null;
  split: SplitState | null;
  folder: string | null;
  extraFolders: string[];
  recentFiles: string[];
  recentFolders: string[];
  bigViewState: Record<string, BigViewPlace>;
}

/** The documents' actions. */
export interface DocumentsActions {
  /** Appends a tab and, unless told not to, makes it active. */
  addDoc: (doc: DocumentRecord, activate?: boolean) => void;
  updateDoc: (id: string, patch: Partial<DocumentRecord>) => void;
  removeDoc: (id: string) => void;
  setActive: (id: string | null) => void;
  focusPane: (pane: 0 | 1) => void;
}

/** The documents' slice. */
export type DocumentsSlice = DocumentsData & DocumentsActions;

declare module '../core/store' {
  interface AppState extends DocumentsSlice {}
}

/** The most entries a recent list (files, folders) keeps. */
export const RECENT_MAX = 15;

let docCounter = 0;

/** A tab id that is never reused within a page: time in base 36 plus a running counter. */
export function newDocId(): string {
  docCounter += 1;
  return `doc-${Date.now().toString(36)}-${docCounter}`;
}

/** The active tab's record. */
export function activeDoc(state: Pick<DocumentsData, 'docs' | 'activeId'>): DocumentRecord | undefined {
  return state.docs.find((d) => d.id === state.activeId);
}

/** The open folders, the first one first; none while no folder is open. */
export function rootFolders(state: Pick<DocumentsData, 'folder' | 'extraFolders'>): string[] {
  return state.folder === null ? [] : [state.folder, ...state.extraFolders];
}

/** The id of the document shown in a pane, or null for an empty pane. */
export function docInPane(state: Pick<DocumentsData, 'activeId' | 'split'>, pane: 0 | 1): string | null {
  if (state.split) return pane === state.split.focused ? state.activeId : state.split.otherId;
  return pane === 0 ? state.activeId : null;
}

/** The state change that makes a tab active, keeping the split's rule that only text shows in pane 1. */
export function activationPatch(
  state: Pick<DocumentsData, 'docs' | 'activeId' | 'split'>,
  id: string | null,
  kind?: DocKind,
): Partial<DocumentsData> {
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
  state: Pick<DocumentsData, 'docs' | 'activeId' | 'split' | 'bigViewState'>,
  id: string,
): Partial<DocumentsData> {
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

/** Adds the store keys of the documents; app/slices.ts calls it once at start. */
export function registerFilesSlice(): void {
  addSlice<DocumentsSlice>('documents', (set) => ({
    docs: [],
    activeId: null,
    split: null,
    folder: null,
    extraFolders: [],
    recentFiles: [],
    recentFolders: [],
    bigViewState: {},

    addDoc: (doc, activate = true) =>
      set((s) => {
        const docs = [...s.docs, doc];
        return activate ? { docs, ...activationPatch({ ...s, docs }, doc.id, doc.kind) } : { docs };
      }),

    updateDoc: (id, patch) => set((s) => ({ docs: s.docs.map((d) => (d.id === id ? { ...d, ...patch } : d)) })),

    // Returning the state itself (rather than an empty patch) tells the store that
    // nothing changed, so no subscriber is called.
    removeDoc: (id) => set((s) => (s.docs.some((d) => d.id === id) ? removalPatch(s, id) : s)),

    setActive: (id) => set((s) => activationPatch(s, id)),

    focusPane: (pane) =>
      set((s) => {
        const split = s.split;
        if (!split || split.focused === pane) return s;
        return { activeId: split.otherId, split: { ...split, otherId: s.activeId ?? split.otherId, focused: pane } };
      }),
  }));
}

/** Component hook: the active document, redrawing when it changes. */
export function useActiveDoc(): DocumentRecord | undefined {
  return appStore(activeDoc);
}
