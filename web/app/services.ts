// What the frame needs of the features, as named slots. The entry module hands each
// feature's functions in (`provideServices`) when the feature is part of the build;
// an empty slot means the feature is not there, and the frame leaves out what
// depends on it (a start-up step is skipped, a dropped file is not opened, a tab body
// is not drawn). The frame itself imports no feature's code.

import type { ComponentType } from 'react';
import type { DocumentRecord } from '../files';

/** The active text editor as Go to Line sees it: taken when the picker opens, it remembers that moment's place. */
export interface GotoTarget {
  lines: number;
  cursorLine: number;
  /** Shows the line (column) without leaving the picker. */
  preview: (line: number, col: number) => void;
  /** Moves there for good and focuses the editor. */
  jump: (line: number, col: number) => void;
  /** Puts the cursor and the scroll position back as they were. */
  restore: () => void;
}

/** A step of the start-up sequence that a feature owns. */
export type StartupTask = () => unknown;

export interface FrameServices {
  // Start-up steps, in the order the root runs them.
  loadSettings: StartupTask;
  /** Puts the last session's panels and sizes in place; the frame is drawn in them. */
  restoreLayout: StartupTask;
  registerCommands: StartupTask;
  installLanguageClient: StartupTask;
  installGit: StartupTask;
  installMacroHooks: StartupTask;
  loadMacros: StartupTask;
  migrateLegacyScripts: StartupTask;
  /** Restores the last session, then opens the start-up paths one after another. */
  restoreSession: StartupTask;
  installCloseGuard: StartupTask;
  restoreReplaceUndo: StartupTask;
  /** Installs the documents' external-change checks; answers the function that removes them. */
  installExternalChangeWatch: () => () => void;

  // Documents and session.
  openPath: (path: string) => Promise<unknown>;
  saveSession: () => void;
  flushSession: () => Promise<boolean>;
  sessionKeepsText: (doc: DocumentRecord, length: number) => boolean;
  needsSavePromptOnExit: (doc: DocumentRecord, length: number, restoreSession: boolean) => boolean;
  persistSettings: () => void;

  // Editor.
  /** Calls back for every editor change of a document's text, with the text's new length. */
  onDocUpdate: (listener: (docId: string, length: number) => void) => () => void;
  /** The length of a text document's current text; 0 without an editor state. */
  textLength: (docId: string) => number;
  focusEditor: () => void;
  /** The active text editor for Go to Line, or null without one. */
  gotoTarget: () => GotoTarget | null;
  clearResultHighlights: () => void;
  applyEditorSettings: () => void;
  /** The language modes the status bar offers: "Plain Text" first. */
  languageNames: () => string[];
  /** The path selected for a later compare, if any. */
  compareCandidate: () => string | null;

  // Terminals and language servers.
  killAllTerminals: () => Promise<unknown>;
  /** The shells a new terminal can start; the Tools menu offers a choice when there is more than one. */
  availableShells: () => Promise<Array<{ id: string; name: string }>>;
  stopAllLanguageServers: () => Promise<unknown>;

  // Git.
  /** The root of the known repository that holds the path, or null. */
  repoOf: (path: string) => string | null;
  /** The git status letter of a path in its repository ("?" untracked), or null. */
  fileStatus: (path: string) => string | null;
}

/** Components the frame draws in its regions. */
export interface FrameViews {
  /** The editor of one pane; pane 1 shows text documents only. */
  EditorHost: ComponentType<{ pane: 0 | 1 }>;
  LargeFileViewer: ComponentType<{ doc: DocumentRecord }>;
  TerminalTab: ComponentType<{ doc: DocumentRecord; visible: boolean }>;
  CompareView: ComponentType<{ doc: DocumentRecord; visible: boolean }>;
  CommitGraphView: ComponentType<{ doc: DocumentRecord; visible: boolean }>;
  MergeView: ComponentType<{ doc: DocumentRecord; visible: boolean }>;
  ShortcutsEditor: ComponentType<{ doc: DocumentRecord; visible: boolean }>;
  BottomPanel: ComponentType;
  CommandPalette: ComponentType;
  MenuBar: ComponentType<{ inline?: boolean; overlay?: boolean }>;
  BranchStatusItem: ComponentType;
  ScriptStatusItem: ComponentType;
  LanguageServerStatusItem: ComponentType<{ doc: DocumentRecord }>;
}

const services: Partial<FrameServices> = {};
const views: Partial<FrameViews> = {};

/** Fills slots; a later call replaces what it names. */
export function provideServices(part: Partial<FrameServices>): void {
  Object.assign(services, part);
}

export function provideViews(part: Partial<FrameViews>): void {
  Object.assign(views, part);
}

/** The slot's function, or undefined while no feature fills it. */
export function service<K extends keyof FrameServices>(name: K): FrameServices[K] | undefined {
  return services[name];
}

export function view<K extends keyof FrameViews>(name: K): FrameViews[K] | undefined {
  return views[name];
}
