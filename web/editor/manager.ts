// The editor manager: the one way the interface reaches text documents. It keeps
// one CodeMirror state per open text document, shows them in at most two views
// (the panes of the split editor), parks the whole state of every document no
// pane shows (so a tab switch is a state swap, undo history and folds included),
// and lets any feature read or change any open document by its id.
//
// Two panes on one document: each pane's view holds its own copy of the state;
// every text change made in one is replayed in the other, and one of them, the
// owner, keeps the undo history. Undo and redo always run in the owner, whose
// changes are mirrored back.

import { redo, undo } from '@codemirror/commands';
import {
  Annotation,
  Compartment,
  countColumn,
  EditorSelection,
  EditorState,
  Prec,
  Transaction,
  type Extension,
  type StateEffect,
  type Text,
  type TransactionSpec,
} from '@codemirror/state';
import { EditorView, keymap, type ViewUpdate } from '@codemirror/view';
import { appStore } from '../core/store';
import { docInPane } from '../files';
import { type MarkedProblem, problemsSpec } from './diagnosticWindow';
import { findScopes, hasFindScopes, setFindScopes } from './findScope';
import {
  buildEditorExtensions,
  columnModeEffects,
  editorCompartments,
  readOnlyEffect,
  settingsReconfigureEffects,
  type EditorSettings,
} from './extensions';
import { languageByName, languageForPath, PLAIN_TEXT, sniffLanguage } from './languages';
import { conflictMarks } from './conflicts';
import { gitDecorations } from './gitDecorations';
import { setLineFlash } from './lineFlash';
import { resultHighlight, resultHighlightField, setResultHighlight } from './resultHighlight';

export type PaneIndex = 0 | 1;

/** Marks a change copied from one pane into the other pane showing the same document. */
export const mirroredChange = Annotation.define<boolean>();
/** Marks the rest of a file appended after it was read in two parts. */
export const loadedAppend = Annotation.define<boolean>();

/** Callbacks of the macro recorder; neither consumes the event. */
export interface EditorHooks {
  onKeydown?: (event: KeyboardEvent) => void;
  onInput?: (text: string) => void;
}

export type DocListener = (docId: string, update: ViewUpdate) => void;

/** Slots the git decorations and conflict marks fill in when they are built. */
export const decorationSlots = { git: new Compartment(), conflicts: new Compartment() };

export const FLASH_MS = 1_200;
export const KEEP_FOCUS_MS = 1_500;
export const SNIFF_CREATE_CHARS = 200;
export const SNIFF_CHARS = 400;
const SNIFF_SMALL = 40;

interface Pane {
  view: EditorView | null;
  docId: string | null;
}

export type LspDiagnostic = MarkedProblem;

function clamp(n: number, lo: number, hi: number): number {
  return Math.min(Math.max(n, lo), hi);
}

function isMirrored(update: ViewUpdate): boolean {
  return update.transactions.length > 0 && update.transactions.every((tr) => tr.annotation(mirroredChange));
}

/** Offsets of the common prefix and suffix of two texts, never splitting a surrogate pair. */
export function minimalChange(before: string, after: string): { from: number; to: number; insert: string } | null {
  if (before === after) return null;
  const max = Math.min(before.length, after.length);
  let p = 0;
  while (p < max && before.charCodeAt(p) === after.charCodeAt(p)) p++;
  if (p > 0 && isHighSurrogate(before.charCodeAt(p - 1))) p--;
  let s = 0;
  while (s < max - p && before.charCodeAt(before.length - 1 - s) === after.charCodeAt(after.length - 1 - s)) s++;
  if (s > 0 && isLowSurrogate(before.charCodeAt(before.length - s))) s--;
  return { from: p, to: before.length - s, insert: after.slice(p, after.length - s) };
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code < 0xdc00;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code < 0xe000;
}

export class EditorManager {
  hooks: EditorHooks = {};

  private panes: [Pane, Pane] = [
    { view: null, docId: null },
    { view: null, docId: null },
  ];
  private focusedPane: PaneIndex = 0;
  private owner = new Map<string, PaneIndex>();
  private states = new Map<string, EditorState>();
  private scroll = new Map<string, number>();
  private languages = new Map<string, string>();
  // Documents whose state `create` built; a pane can name a document before that.
  private created = new Set<string>();
  private docListeners = new Set<DocListener>();
  private pendingEffects = new Map<string, StateEffect<unknown>[]>();
  private focusers = new Map<string, () => void>();
  private keepFocusUntil = 0;
  private cursorRaf = 0;
  private flashTimer: ReturnType<typeof setTimeout> | null = null;
  private subscribed = false;
  private appliedSettings: EditorSettings | null = null;

  // ---------------------------------------------------------------- reading

  get view(): EditorView | null {
    return this.panes[this.focusedPane].view;
  }

  paneView(pane: PaneIndex): EditorView | null {
    return this.panes[pane].view;
  }

  get currentDocId(): string | null {
    return this.panes[this.focusedPane].docId;
  }

  get focusedPaneIndex(): PaneIndex {
    return this.focusedPane;
  }

  /** Pane numbers that show the document, the focused pane first. */
  panesOf(docId: string): PaneIndex[] {
    const other: PaneIndex = this.focusedPane === 0 ? 1 : 0;
    return [this.focusedPane, other].filter((p) => this.panes[p].view && this.panes[p].docId === docId) as PaneIndex[];
  }

  viewsOf(docId: string): EditorView[] {
    return this.panesOf(docId).map((p) => this.panes[p].view!);
  }

  viewOf(docId: string): EditorView | null {
    return this.viewsOf(docId)[0] ?? null;
  }

  paneOf(view: EditorView): PaneIndex | -1 {
    if (this.panes[0].view === view) return 0;
    if (this.panes[1].view === view) return 1;
    return -1;
  }

  stateOf(docId: string): EditorState | null {
    return this.viewOf(docId)?.state ?? this.states.get(docId) ?? null;
  }

  docOf(docId: string): Text | null {
    return this.stateOf(docId)?.doc ?? null;
  }

  textOf(docId: string): string {
    return this.docOf(docId)?.toString() ?? '';
  }

  scrollTopOf(docId: string): number {
    const view = this.viewOf(docId);
    return view ? view.scrollDOM.scrollTop : (this.scroll.get(docId) ?? 0);
  }

  has(docId: string): boolean {
    return this.created.has(docId);
  }

  languageOf(docId: string): string {
    return this.languages.get(docId) ?? PLAIN_TEXT;
  }

  /** The view whose undo history serves what `view` shows: the owner pane's when both panes show it. */
  historyView(view: EditorView): EditorView {
    const pane = this.paneOf(view);
    if (pane === -1) return view;
    const docId = this.panes[pane].docId;
    const other: PaneIndex = pane === 0 ? 1 : 0;
    const otherView = this.panes[other].view;
    if (docId !== null && otherView && this.panes[other].docId === docId && this.owner.get(docId) === other) {
      return otherView;
    }
    return view;
  }

  // ------------------------------------------------------ life of a document

  /** Builds the document's state, gives it to the panes that show it (or parks it) and picks its language. */
  async create(docId: string, text: string, path: string | null, language?: string): Promise<string> {
    let state = EditorState.create({ doc: text, extensions: this.extensions() });
    const pending = this.pendingEffects.get(docId);
    if (pending) {
      this.pendingEffects.delete(docId);
      state = state.update({ effects: pending }).state;
    }
    this.created.add(docId);
    const panes = this.panesOf(docId);
    if (panes.length === 0) this.states.set(docId, state);
    for (const pane of panes) {
      const view = this.panes[pane].view!;
      view.setState(state);
      view.dispatch({ effects: columnModeEffects(appStore.getState().columnMode) });
    }
    if (panes.length === 2) this.owner.set(docId, panes[0]);
    if (panes.includes(this.focusedPane)) this.publishCursor();

    const choice = language !== undefined ? languageByName(language) : languageForPath(path, text.slice(0, SNIFF_CREATE_CHARS));
    this.languages.set(docId, choice.name);
    try {
      const support = await choice.load();
      if (support && this.has(docId) && this.languages.get(docId) === choice.name) {
        this.effectsTo(docId, [editorCompartments.language.reconfigure(support)]);
      }
    } catch (error) {
      appStore.getState().log(`Could not load the ${choice.name} language: ${String(error)}`, 'error');
    }
    return choice.name;
  }

  /** Appends the rest of a file read in two parts: one change, outside the undo history, the tab kept clean. */
  appendLoaded(docId: string, text: string): void {
    if (text === '') return;
    const state = this.stateOf(docId);
    if (!state) return;
    const spec: TransactionSpec = {
      changes: { from: state.doc.length, insert: text },
      annotations: [loadedAppend.of(true), Transaction.addToHistory.of(false)],
    };
    const view = this.ownerView(docId);
    if (view) view.dispatch(spec);
    else this.states.set(docId, state.update(spec).state);
  }

  /** Forgets a closed document everywhere. */
  dispose(docId: string): void {
    // Clearing the panes first: a pane that lets go of a document parks its state.
    for (const pane of [0, 1] as const) if (this.panes[pane].docId === docId) this.show(pane, null);
    this.created.delete(docId);
    this.pendingEffects.delete(docId);
    this.states.delete(docId);
    this.scroll.delete(docId);
    this.languages.delete(docId);
    this.owner.delete(docId);
  }

  /** Puts a cursor offset (clamped) and a scroll offset back. */
  restoreViewState(docId: string, cursor: number, scrollTop: number): void {
    const view = this.viewOf(docId);
    const state = this.stateOf(docId);
    if (!state) return;
    const selection = EditorSelection.cursor(clamp(cursor, 0, state.doc.length));
    if (view) {
      view.dispatch({ selection });
      requestAnimationFrame(() => {
        if (this.viewOf(docId) === view) view.scrollDOM.scrollTop = scrollTop;
      });
    } else {
      this.states.set(docId, state.update({ selection }).state);
      this.scroll.set(docId, scrollTop);
    }
  }

  // ----------------------------------------------------- changing documents

  /** Applies a spec to the document (shown or parked); a text change makes its tab dirty. */
  dispatchTo(docId: string, spec: TransactionSpec): void {
    const view = this.viewOf(docId);
    const before = this.docOf(docId);
    if (view) view.dispatch(spec);
    else {
      const state = this.states.get(docId);
      if (!state) return;
      this.states.set(docId, state.update(spec).state);
    }
    if (before !== null && this.docOf(docId) !== before) this.markDirty(docId);
  }

  /** Replaces the whole text, changing only what differs between the common start and end. */
  replaceAll(docId: string, text: string, selectAll = false): void {
    const doc = this.docOf(docId);
    if (!doc) return;
    const change = minimalChange(doc.toString(), text);
    if (!change) return;
    const spec: TransactionSpec = { changes: change, userEvent: 'input.replaceall' };
    if (selectAll) spec.selection = EditorSelection.range(0, text.length);
    this.dispatchTo(docId, spec);
  }

  /** Dispatches effects to every view of the document, or to its parked state. */
  effectsTo(docId: string, effects: readonly StateEffect<unknown>[]): void {
    this.specTo(docId, () => ({ effects }));
  }

  /** Dispatches a spec computed per state to every view of the document, or to its parked state. */
  specTo(docId: string, fn: (state: EditorState) => TransactionSpec | null | undefined): void {
    const views = this.viewsOf(docId);
    for (const view of views) {
      const spec = fn(view.state);
      if (spec) view.dispatch(spec);
    }
    if (views.length) return;
    const state = this.states.get(docId);
    if (!state) return;
    const spec = fn(state);
    if (spec) this.states.set(docId, state.update(spec).state);
  }

  /** Effects for a document whose state may not exist yet; they wait for `create`. */
  reconfigureDoc(docId: string, effects: readonly StateEffect<unknown>[]): void {
    if (this.has(docId)) {
      this.effectsTo(docId, effects);
      return;
    }
    this.pendingEffects.set(docId, [...(this.pendingEffects.get(docId) ?? []), ...effects]);
  }

  async setLanguage(docId: string, name: string): Promise<string> {
    const choice = languageByName(name);
    let support = null;
    try {
      support = await choice.load();
    } catch (error) {
      appStore.getState().log(`Could not load the ${choice.name} language: ${String(error)}`, 'error');
    }
    this.languages.set(docId, choice.name);
    this.effectsTo(docId, [editorCompartments.language.reconfigure(support ?? [])]);
    return choice.name;
  }

  /** JSON validation errors as lint diagnostics; an empty list clears them. */
  setDiagnostics(docId: string, list: ReadonlyArray<{ from: number; to: number; message: string }>): void {
    const problems = list.map((d) => ({ from: d.from, to: d.to, message: d.message, severity: 'error' as const }));
    this.specTo(docId, (state) => problemsSpec(state, problems));
  }

  /** A language server's problems, sorted or not; the list is kept, not copied. */
  setLspDiagnostics(docId: string, list: readonly LspDiagnostic[]): void {
    this.specTo(docId, (state) => problemsSpec(state, list));
  }

  /** Marks the matches of a folder search's pattern; dispatches only when the pattern changes. */
  setResultHighlight(docId: string, pattern: RegExp | null): void {
    this.specTo(docId, (state) => {
      const present = state.field(resultHighlightField, false) ?? null;
      const same = present === pattern || (present && pattern && present.source === pattern.source && present.flags === pattern.flags);
      return same ? null : { effects: setResultHighlight.of(pattern) };
    });
  }

  clearResultHighlights(): void {
    for (const docId of this.knownDocs()) this.setResultHighlight(docId, null);
  }

  clearFindScopes(): void {
    for (const docId of this.knownDocs()) {
      this.specTo(docId, (state) => (hasFindScopes(state) ? { effects: setFindScopes.of(null) } : null));
    }
  }

  /** Sets the find scopes of a document (null removes them). */
  setFindScopes(docId: string, ranges: readonly { from: number; to: number }[] | null): void {
    this.effectsTo(docId, [setFindScopes.of(ranges)]);
  }

  findScopesOf(docId: string): { from: number; to: number }[] {
    const state = this.stateOf(docId);
    return state ? findScopes(state) : [];
  }

  // ------------------------------------------------------ settings and modes

  /** Brings both views and every parked state to the settings, in place. */
  applySettings(settings: EditorSettings): void {
    this.appliedSettings = settings;
    const effects = settingsReconfigureEffects(settings);
    for (const pane of this.panes) pane.view?.dispatch({ effects });
    for (const [docId, state] of this.states) this.states.set(docId, state.update({ effects }).state);
  }

  columnModeEffects(on: boolean): StateEffect<unknown>[] {
    return columnModeEffects(on);
  }

  /** Column mode for both views; a parked document gets it when it is shown again. */
  applyColumnMode(on: boolean): void {
    const effects = columnModeEffects(on);
    for (const pane of this.panes) pane.view?.dispatch({ effects });
  }

  setReadOnly(on: boolean, pane: PaneIndex = this.focusedPane): void {
    const view = this.panes[pane].view;
    if (!view || view.state.readOnly === on) return;
    view.dispatch({ effects: readOnlyEffect(on) });
  }

  /** Tab moves the focus instead of indenting, in both views. */
  applyTabFocus(on: boolean): void {
    for (const pane of this.panes) pane.view?.setTabFocusMode(on);
  }

  // ------------------------------------------------------------------- panes

  /** Puts the pane's view into the element, creating it on first use. */
  mount(element: HTMLElement, pane: PaneIndex = 0): EditorView {
    let view = this.panes[pane].view;
    if (view) element.appendChild(view.dom);
    else {
      view = new EditorView({
        state: this.emptyState(),
        parent: element,
        dispatchTransactions: (trs, v) => this.paneDispatch(pane, trs, v),
      });
      this.panes[pane].view = view;
      if (appStore.getState().tabMovesFocus) view.setTabFocusMode(true);
    }
    if (!this.subscribed) {
      this.subscribed = true;
      appStore.subscribe((s, old) => {
        if (s.activeId !== old.activeId || s.docs !== old.docs || s.split !== old.split) this.syncPanes();
      });
    }
    this.syncPanes();
    return view;
  }

  /** Ends pane 1 (the split closed); pane 0 lives for the whole run. */
  unmount(pane: PaneIndex): void {
    if (pane !== 1) return;
    const view = this.panes[1].view;
    if (!view) return;
    this.show(1, null);
    view.destroy();
    this.panes[1].view = null;
    this.focusedPane = 0;
  }

  /** Shows in each pane the document the store assigns to it. */
  syncPanes(): void {
    const s = appStore.getState();
    const before = this.focusedPane;
    this.focusedPane = s.split ? s.split.focused : 0;
    for (const pane of [0, 1] as const) {
      if (!this.panes[pane].view) continue;
      let docId = docInPane(s, pane);
      if (docId !== null && s.docs.find((d) => d.id === docId)?.kind !== 'text') docId = null;
      if (docId !== this.panes[pane].docId) this.show(pane, docId);
    }
    if (this.focusedPane !== before) this.publishCursor();
  }

  /** Swaps a document into a pane, parking what it showed. */
  show(pane: PaneIndex, docId: string | null): void {
    const here = this.panes[pane];
    const view = here.view;
    if (!view || here.docId === docId) return;
    const otherPane: PaneIndex = pane === 0 ? 1 : 0;
    const other = this.panes[otherPane];
    const shown = here.docId;

    if (shown !== null) {
      if (other.view && other.docId === shown) {
        if (this.owner.get(shown) === pane) {
          // The other pane keeps the document with this pane's undo history.
          const top = other.view.scrollDOM.scrollTop;
          const selection = other.view.state.selection;
          other.view.setState(view.state.update({ selection }).state);
          this.restoreScroll(other.view, otherPane, shown, top);
        }
      } else {
        this.states.set(shown, view.state);
        this.scroll.set(shown, view.scrollDOM.scrollTop);
      }
      this.owner.delete(shown);
    }

    here.docId = docId;
    if (docId === null) {
      view.setState(this.emptyState());
      return;
    }

    let top: number;
    if (other.view && other.docId === docId) {
      view.setState(other.view.state);
      this.owner.set(docId, otherPane);
      top = other.view.scrollDOM.scrollTop;
    } else {
      view.setState(this.states.get(docId) ?? this.emptyState());
      this.states.delete(docId);
      top = this.scroll.get(docId) ?? 0;
      this.scroll.delete(docId);
    }
    this.restoreScroll(view, pane, docId, top);
    view.dispatch({ effects: columnModeEffects(appStore.getState().columnMode) });
    if (pane === this.focusedPane) this.publishCursor();
  }

  // ---------------------------------------------------- focus and navigation

  /** A tab of another kind registers how it takes the focus; answers the removal. */
  registerFocus(docId: string, fn: () => void): () => void {
    this.focusers.set(docId, fn);
    return () => {
      if (this.focusers.get(docId) === fn) this.focusers.delete(docId);
    };
  }

  /** Focuses the active tab: its registered focuser, else the focused pane's editor. */
  focus(): void {
    const s = appStore.getState();
    const active = s.docs.find((d) => d.id === s.activeId);
    const focuser = s.activeId !== null ? this.focusers.get(s.activeId) : undefined;
    if (focuser) focuser();
    else if (!active || active.kind === 'text') this.view?.focus();
  }

  keepFocusOnNextOpen(): void {
    this.keepFocusUntil = Date.now() + KEEP_FOCUS_MS;
  }

  takeKeepFocus(): boolean {
    const keep = Date.now() < this.keepFocusUntil;
    this.keepFocusUntil = 0;
    return keep;
  }

  /** Cursor to a 1-based line and column (optionally selecting `to` characters), scrolled so it is readable. */
  goTo(line: number, col = 1, sel?: { to: number }): void {
    const view = this.view;
    if (!view) return;
    const { doc } = view.state;
    const l = doc.line(clamp(Math.floor(line), 1, doc.lines));
    const pos = Math.min(l.to, l.from + Math.max(0, Math.floor(col) - 1));
    const head = sel ? Math.min(doc.length, pos + sel.to) : pos;
    const target = pos - l.from <= 20 ? l.from : pos - 10;

    const w = view.defaultCharacterWidth;
    const tabSize = view.state.tabSize;
    const xOf = (p: number) => countColumn(l.text.slice(0, p - l.from), tabSize) * w;
    const gutter = (view.dom.querySelector('.cm-gutters') as HTMLElement | null)?.offsetWidth ?? 0;
    const left = view.scrollDOM.scrollLeft;
    const right = left + view.scrollDOM.clientWidth - gutter - 2 * w;
    const xTarget = xOf(target);
    const xHead = head >= l.from && head <= l.to ? xOf(head) : xTarget;
    const inside = (x: number) => x >= left && x <= right;
    const effect =
      inside(xTarget) && inside(xHead)
        ? EditorView.scrollIntoView(pos, { y: 'center', x: 'nearest' })
        : EditorView.scrollIntoView(target, { y: 'center', x: 'start', xMargin: target === l.from ? 1000 : 0 });
    view.dispatch({ selection: EditorSelection.range(pos, head), effects: effect });
    view.focus();
  }

  /** Selects from..to near the top of the view and flashes its lines. */
  reveal(from: number, to: number, options: { linesFromTop?: number; focus?: boolean } = {}): void {
    const view = this.view;
    if (!view) return;
    const linesFromTop = options.linesFromTop ?? 3;
    const length = view.state.doc.length;
    const a = clamp(from, 0, length);
    const b = clamp(to, 0, length);
    const scrollEffect = () =>
      EditorView.scrollIntoView(a, { y: 'start', yMargin: linesFromTop * view.defaultLineHeight });
    view.dispatch({
      selection: EditorSelection.range(a, b),
      effects: [scrollEffect(), setLineFlash.of({ from: Math.min(a, b), to: Math.max(a, b) })],
    });
    // The first scroll can land short while line heights are still being measured.
    const again = (frames: number) =>
      requestAnimationFrame(() => {
        if (this.view !== view) return;
        view.dispatch({ effects: scrollEffect() });
        if (frames > 1) again(frames - 1);
      });
    again(2);
    if (this.flashTimer !== null) clearTimeout(this.flashTimer);
    this.flashTimer = setTimeout(() => {
      this.flashTimer = null;
      view.dispatch({ effects: setLineFlash.of(null) });
    }, FLASH_MS);
    if (options.focus !== false) view.focus();
  }

  /** Selects from..to (clamped), scrolled to the vertical centre, and focuses. */
  selectRange(from: number, to: number): void {
    const view = this.view;
    if (!view) return;
    const length = view.state.doc.length;
    const a = clamp(from, 0, length);
    view.dispatch({
      selection: EditorSelection.range(a, clamp(to, 0, length)),
      effects: EditorView.scrollIntoView(a, { y: 'center' }),
    });
    view.focus();
  }

  /** Writes the focused view's cursor into the store's `cursor`. */
  publishCursor(): void {
    const view = this.view;
    if (!view || this.currentDocId === null) return;
    const { selection, doc } = view.state;
    const head = selection.main.head;
    const line = doc.lineAt(head);
    let selectedChars = 0;
    for (const r of selection.ranges) selectedChars += r.to - r.from;
    appStore.getState().set({
      cursor: { line: line.number, col: head - line.from + 1, selections: selection.ranges.length, selectedChars },
    });
  }

  // --------------------------------------------------------------- listening

  onDocUpdate(listener: DocListener): () => void {
    this.docListeners.add(listener);
    return () => {
      this.docListeners.delete(listener);
    };
  }

  /** An untitled Plain Text tab that receives a paste into its almost empty text gets the language the paste looks like. */
  maybeSniffAfterInsert(docId: string, update: ViewUpdate): void {
    if (this.languageOf(docId) !== PLAIN_TEXT) return;
    if (update.startState.doc.length > SNIFF_SMALL) return;
    let inserted = 0;
    for (const tr of update.transactions) tr.changes.iterChanges((_a, _b, _c, _d, text) => (inserted += text.length));
    if (inserted <= SNIFF_SMALL) return;
    const record = appStore.getState().docs.find((d) => d.id === docId);
    if (!record || record.kind !== 'text' || record.path !== null || record.language !== PLAIN_TEXT) return;
    const name = sniffLanguage(update.state.sliceDoc(0, SNIFF_CHARS));
    if (name === null || name === PLAIN_TEXT) return;
    void this.setLanguage(docId, name).then((resolved) => appStore.getState().updateDoc(docId, { language: resolved }));
  }

  // --------------------------------------------------------------- internals

  private settings(): EditorSettings {
    return this.appliedSettings ?? appStore.getState().settings;
  }

  private extensions(): Extension {
    return buildEditorExtensions(this.settings(), this.extras());
  }

  private emptyState(): EditorState {
    return EditorState.create({ doc: '', extensions: this.extensions() });
  }

  private extras(): Extension {
    return [
      resultHighlight,
      decorationSlots.git.of(gitDecorations),
      decorationSlots.conflicts.of(conflictMarks),
      EditorView.updateListener.of((update) => this.onViewUpdate(update)),
      Prec.highest(
        EditorView.domEventHandlers({
          keydown: (event) => {
            this.hooks.onKeydown?.(event);
            return false;
          },
        }),
      ),
      Prec.high(
        keymap.of([
          { key: 'Mod-z', run: (v) => undo(this.historyView(v)), preventDefault: true },
          { key: 'Mod-y', run: (v) => redo(this.historyView(v)), preventDefault: true },
          { key: 'Mod-Shift-z', run: (v) => redo(this.historyView(v)), preventDefault: true },
        ]),
      ),
      EditorView.inputHandler.of((_view, _from, _to, text) => {
        this.hooks.onInput?.(text);
        return false;
      }),
    ];
  }

  private ownerView(docId: string): EditorView | null {
    const owner = this.owner.get(docId);
    if (owner !== undefined && this.panes[owner].docId === docId) return this.panes[owner].view;
    return this.viewOf(docId);
  }

  private knownDocs(): Set<string> {
    const ids = new Set(this.states.keys());
    for (const pane of this.panes) if (pane.view && pane.docId !== null) ids.add(pane.docId);
    return ids;
  }

  private markDirty(docId: string): void {
    const s = appStore.getState();
    const record = s.docs.find((d) => d.id === docId);
    if (record && !record.dirty) s.updateDoc(docId, { dirty: true });
  }

  private restoreScroll(view: EditorView, pane: PaneIndex, docId: string, top: number): void {
    requestAnimationFrame(() => {
      if (this.panes[pane].view === view && this.panes[pane].docId === docId) view.scrollDOM.scrollTop = top;
    });
  }

  /** Every transaction of a pane lands in its view first, then text changes are replayed in the other pane. */
  private paneDispatch(pane: PaneIndex, trs: readonly Transaction[], view: EditorView): void {
    view.update(trs);
    const docId = this.panes[pane].docId;
    const otherPane: PaneIndex = pane === 0 ? 1 : 0;
    const other = this.panes[otherPane];
    if (docId === null || other.docId !== docId || !other.view) return;
    const fromOwner = this.owner.get(docId) === pane;
    for (const tr of trs) {
      if (!tr.docChanged || tr.annotation(mirroredChange)) continue;
      const toHistory = !fromOwner && tr.annotation(Transaction.addToHistory) !== false;
      const annotations: Annotation<unknown>[] = [mirroredChange.of(true), Transaction.addToHistory.of(toHistory)];
      const userEvent = tr.annotation(Transaction.userEvent);
      if (userEvent !== undefined) annotations.push(Transaction.userEvent.of(userEvent));
      other.view.dispatch({ changes: tr.changes, annotations });
    }
  }

  private onViewUpdate(update: ViewUpdate): void {
    const pane = this.paneOf(update.view);
    if (pane === -1) return;
    const docId = this.panes[pane].docId;
    if (docId === null) return;
    const s = appStore.getState();
    if (update.focusChanged && update.view.hasFocus && s.split && s.split.focused !== pane) s.focusPane(pane);
    const mirrored = isMirrored(update);
    if (update.docChanged && !update.transactions.some((tr) => tr.annotation(mirroredChange) || tr.annotation(loadedAppend))) {
      this.markDirty(docId);
    }
    if (pane === this.focusedPane && (update.selectionSet || update.docChanged || update.focusChanged)) {
      cancelAnimationFrame(this.cursorRaf);
      this.cursorRaf = requestAnimationFrame(() => this.publishCursor());
    }
    if (mirrored) return;
    if (update.docChanged) this.maybeSniffAfterInsert(docId, update);
    for (const listener of this.docListeners) listener(docId, update);
  }
}

/** The one editor manager of the page. */
export const editor = new EditorManager();
