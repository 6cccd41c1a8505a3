// The editor manager: the one way the interface reaches text documents. It keeps
// one CodeMirror state per open text document, shows them in at most two views
// (the panes of the split editor, panes.ts), parks the whole state of every
// document no pane shows (parkedStates.ts), and lets any feature read or change
// any open document by its id. Features above the editor add their marks
// through the decoration slots (decorationSlots.ts).

import { redo, undo } from '@codemirror/commands';
import {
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
import { cursorStatusOf } from './cursorStatus';
import { decorationSlots } from './decorationSlots';
import { type MarkedProblem, problemsSpec } from './diagnosticWindow';
import {
  buildEditorExtensions,
  columnModeEffects,
  columnModeFlag,
  editorCompartments,
  readOnlyEffect,
  settingsReconfigureEffects,
  type EditorSettings,
} from './extensions';
import { findScopes, hasFindScopes, setFindScopes } from './findScope';
import { FocusRegistry } from './focusRegistry';
import { languageByName, languageForPath, PLAIN_TEXT } from './languages';
import { minimalChange } from './minimalChange';
import { otherPane, PaneSet, type PaneIndex } from './panes';
import { ParkedStates } from './parkedStates';
import { pastedLanguage, SNIFF_CREATE_CHARS } from './pasteLanguage';
import { conflictMarks } from './conflicts';
import { gitDecorations } from './gitDecorations';
import { resultHighlight, resultHighlightField, setResultHighlight } from './resultHighlight';
import { isMirrored, isOwnEdit, loadedAppend } from './transactionMarks';
import { clamp, goToLine, RangeRevealer, selectRangeIn, type RevealOptions } from './viewNavigation';

export type { PaneIndex } from './panes';

/** Callbacks of the macro recorder; neither consumes the event. */
export interface EditorHooks {
  onKeydown?: (event: KeyboardEvent) => void;
  onInput?: (text: string) => void;
}

export type DocListener = (docId: string, update: ViewUpdate) => void;

export type LspDiagnostic = MarkedProblem;

export class EditorManager {
  hooks: EditorHooks = {};

  private p = new PaneSet();
  private parked = new ParkedStates();
  private languages = new Map<string, string>();
  // Documents whose state `create` built; a pane can name a document before that.
  private created = new Set<string>();
  private docListeners = new Set<DocListener>();
  private pendingEffects = new Map<string, StateEffect<unknown>[]>();
  private focusers = new FocusRegistry();
  private revealer = new RangeRevealer();
  private cursorRaf = 0;
  private subscribed = false;
  private appliedSettings: EditorSettings | null = null;

  // ---------------------------------------------------------------- reading

  get view(): EditorView | null {
    return this.p.panes[this.p.focused].view;
  }

  paneView(pane: PaneIndex): EditorView | null {
    return this.p.panes[pane].view;
  }

  get currentDocId(): string | null {
    return this.p.panes[this.p.focused].docId;
  }

  get focusedPaneIndex(): PaneIndex {
    return this.p.focused;
  }

  /** Pane numbers that show the document, the focused pane first. */
  panesOf(docId: string): PaneIndex[] {
    return this.p.panesOf(docId);
  }

  viewsOf(docId: string): EditorView[] {
    return this.p.viewsOf(docId);
  }

  viewOf(docId: string): EditorView | null {
    return this.viewsOf(docId)[0] ?? null;
  }

  paneOf(view: EditorView): PaneIndex | -1 {
    return this.p.paneOf(view);
  }

  stateOf(docId: string): EditorState | null {
    return this.viewOf(docId)?.state ?? this.parked.get(docId) ?? null;
  }

  docOf(docId: string): Text | null {
    return this.stateOf(docId)?.doc ?? null;
  }

  textOf(docId: string): string {
    return this.docOf(docId)?.toString() ?? '';
  }

  scrollTopOf(docId: string): number {
    const view = this.viewOf(docId);
    return view ? view.scrollDOM.scrollTop : this.parked.scrollOf(docId);
  }

  has(docId: string): boolean {
    return this.created.has(docId);
  }

  languageOf(docId: string): string {
    return this.languages.get(docId) ?? PLAIN_TEXT;
  }

  /** The view whose undo history serves what `view` shows: the owner pane's when both panes show it. */
  historyView(view: EditorView): EditorView {
    return this.p.historyView(view);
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
    if (panes.length === 0) this.parked.park(docId, state);
    for (const pane of panes) {
      const view = this.p.panes[pane].view!;
      view.setState(state);
      this.matchColumnMode(view);
    }
    if (panes.length === 2) this.p.owner.set(docId, panes[0]);
    if (panes.includes(this.p.focused)) this.publishCursor();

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
    const view = this.p.ownerView(docId);
    if (view) view.dispatch(spec);
    else this.parked.update(docId, spec);
  }

  /** Forgets a closed document everywhere. */
  dispose(docId: string): void {
    // Clearing the panes first: a pane that lets go of a document parks its state.
    for (const pane of [0, 1] as const) if (this.p.panes[pane].docId === docId) this.show(pane, null);
    this.created.delete(docId);
    this.pendingEffects.delete(docId);
    this.parked.forget(docId);
    this.languages.delete(docId);
    this.p.owner.delete(docId);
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
      this.parked.park(docId, state.update({ selection }).state, scrollTop);
    }
  }

  // ----------------------------------------------------- changing documents

  /** Applies a spec to the document (shown or parked); a text change makes its tab dirty. */
  dispatchTo(docId: string, spec: TransactionSpec): void {
    const view = this.viewOf(docId);
    const before = this.docOf(docId);
    if (view) view.dispatch(spec);
    else if (!this.parked.update(docId, spec)) return;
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
    const state = this.parked.get(docId);
    if (!state) return;
    const spec = fn(state);
    if (spec) this.parked.update(docId, spec);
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

  // --------------------------------------------------------- marks in texts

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
    for (const pane of this.p.panes) pane.view?.dispatch({ effects });
    this.parked.updateAll({ effects });
  }

  columnModeEffects(on: boolean): StateEffect<unknown>[] {
    return columnModeEffects(on);
  }

  /** Column mode for both views; a parked document gets it when it is shown again. */
  applyColumnMode(on: boolean): void {
    const effects = columnModeEffects(on);
    for (const pane of this.p.panes) pane.view?.dispatch({ effects });
  }

  setReadOnly(on: boolean, pane: PaneIndex = this.p.focused): void {
    const view = this.p.panes[pane].view;
    if (!view || view.state.readOnly === on) return;
    view.dispatch({ effects: readOnlyEffect(on) });
  }

  /** Tab moves the focus instead of indenting, in both views. */
  applyTabFocus(on: boolean): void {
    for (const pane of this.p.panes) pane.view?.setTabFocusMode(on);
  }

  // ------------------------------------------------------------------- panes

  /** Puts the pane's view into the element, creating it on first use. */
  mount(element: HTMLElement, pane: PaneIndex = 0): EditorView {
    let view = this.p.panes[pane].view;
    if (view) element.appendChild(view.dom);
    else {
      view = new EditorView({
        state: this.emptyState(),
        parent: element,
        dispatchTransactions: (trs, v) => {
          // Every transaction lands in its own view first, then its text changes in the other pane.
          v.update(trs);
          this.p.mirror(pane, trs);
        },
      });
      this.p.panes[pane].view = view;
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
    const view = this.p.panes[1].view;
    if (!view) return;
    this.show(1, null);
    view.destroy();
    this.p.panes[1].view = null;
    this.p.focused = 0;
  }

  /** Shows in each pane the document the store assigns to it. */
  syncPanes(): void {
    const s = appStore.getState();
    const before = this.p.focused;
    this.p.focused = s.split ? s.split.focused : 0;
    for (const pane of [0, 1] as const) {
      if (!this.p.panes[pane].view) continue;
      let docId = docInPane(s, pane);
      if (docId !== null && s.docs.find((d) => d.id === docId)?.kind !== 'text') docId = null;
      if (docId !== this.p.panes[pane].docId) this.show(pane, docId);
    }
    if (this.p.focused !== before) this.publishCursor();
  }

  /** Swaps a document into a pane, parking what it showed. */
  show(pane: PaneIndex, docId: string | null): void {
    const here = this.p.panes[pane];
    const view = here.view;
    if (!view || here.docId === docId) return;
    const there = otherPane(pane);
    const other = this.p.panes[there];
    const shown = here.docId;

    if (shown !== null) {
      if (other.view && other.docId === shown) {
        if (this.p.owner.get(shown) === pane) {
          // The other pane keeps the document with this pane's undo history.
          const top = other.view.scrollDOM.scrollTop;
          const selection = other.view.state.selection;
          other.view.setState(view.state.update({ selection }).state);
          this.restoreScroll(other.view, there, shown, top);
        }
      } else {
        this.parked.park(shown, view.state, view.scrollDOM.scrollTop);
      }
      this.p.owner.delete(shown);
    }

    here.docId = docId;
    if (docId === null) {
      view.setState(this.emptyState());
      return;
    }

    let top: number;
    if (other.view && other.docId === docId) {
      view.setState(other.view.state);
      this.p.owner.set(docId, there);
      top = other.view.scrollDOM.scrollTop;
    } else {
      const taken = this.parked.take(docId);
      view.setState(taken.state ?? this.emptyState());
      top = taken.scrollTop;
    }
    this.restoreScroll(view, pane, docId, top);
    this.matchColumnMode(view);
    if (pane === this.p.focused) this.publishCursor();
  }

  /** Brings a view's column mode to the window's; a state already in it is left alone (no second update of the view). */
  private matchColumnMode(view: EditorView): void {
    const on = appStore.getState().columnMode;
    if (view.state.field(columnModeFlag, false) !== on) view.dispatch({ effects: columnModeEffects(on) });
  }

  // ---------------------------------------------------- focus and navigation

  /** A tab of another kind registers how it takes the focus; answers the removal. */
  registerFocus(docId: string, fn: () => void): () => void {
    return this.focusers.register(docId, fn);
  }

  /** Focuses the active tab: its registered focuser, else the focused pane's editor. */
  focus(): void {
    const s = appStore.getState();
    const active = s.docs.find((d) => d.id === s.activeId);
    const focuser = this.focusers.focuserOf(s.activeId);
    if (focuser) focuser();
    else if (!active || active.kind === 'text') this.view?.focus();
  }

  /** Openings leave the focus inside `holder` (the focused element when not given) until the user acts elsewhere. */
  keepFocusOnNextOpen(holder?: Element | null): void {
    this.focusers.keepFocusOnNextOpen(holder);
  }

  /** Whether an opening now leaves the focus where it is. */
  takeKeepFocus(): boolean {
    return this.focusers.takeKeepFocus();
  }

  /**
   * Focuses the active tab on the next frame after an opening that promised it (a
   * double-click, Enter), unless the user has pressed a key or a pointer since `mark`
   * (`pressMark`): the keys then belong to what the user went to.
   */
  focusAfterOpen(mark: number): void {
    requestAnimationFrame(() => {
      if (!this.focusers.untouchedSince(mark)) return;
      this.focusers.releaseKeepFocus();
      this.focus();
    });
  }

  /** A mark of the user's key and pointer presses so far, for `focusAfterOpen`. */
  pressMark(): number {
    return this.focusers.pressMark();
  }

  /** Cursor to a 1-based line and column (optionally selecting `to` characters), scrolled so it is readable. */
  goTo(line: number, col = 1, sel?: { to: number }): void {
    if (this.view) goToLine(this.view, line, col, sel);
  }

  /** Selects from..to near the top of the view and flashes its lines. */
  reveal(from: number, to: number, options: RevealOptions = {}): void {
    const view = this.view;
    if (view) this.revealer.reveal(view, from, to, options, () => this.view === view);
  }

  /** Selects from..to (clamped), scrolled to the vertical centre, and focuses. */
  selectRange(from: number, to: number): void {
    if (this.view) selectRangeIn(this.view, from, to);
  }

  /** Writes the focused view's cursor into the store's `cursor`. */
  publishCursor(): void {
    const view = this.view;
    if (!view || this.currentDocId === null) return;
    appStore.getState().set({ cursor: cursorStatusOf(view.state) });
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
    const untitledPlain = () => {
      const record = appStore.getState().docs.find((d) => d.id === docId);
      return !!record && record.kind === 'text' && record.path === null && record.language === PLAIN_TEXT;
    };
    const name = pastedLanguage(update, { language: this.languageOf(docId), untitledPlain });
    if (name === null) return;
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

  private knownDocs(): Set<string> {
    return new Set([...this.parked.ids(), ...this.p.shownDocs()]);
  }

  private markDirty(docId: string): void {
    const s = appStore.getState();
    const record = s.docs.find((d) => d.id === docId);
    if (record && !record.dirty) s.updateDoc(docId, { dirty: true });
  }

  private restoreScroll(view: EditorView, pane: PaneIndex, docId: string, top: number): void {
    requestAnimationFrame(() => {
      if (this.p.panes[pane].view === view && this.p.panes[pane].docId === docId) view.scrollDOM.scrollTop = top;
    });
  }

  private onViewUpdate(update: ViewUpdate): void {
    const pane = this.paneOf(update.view);
    if (pane === -1) return;
    const docId = this.p.panes[pane].docId;
    if (docId === null) return;
    const s = appStore.getState();
    if (update.focusChanged && update.view.hasFocus && s.split && s.split.focused !== pane) s.focusPane(pane);
    if (isOwnEdit(update)) this.markDirty(docId);
    if (pane === this.p.focused && (update.selectionSet || update.docChanged || update.focusChanged)) {
      cancelAnimationFrame(this.cursorRaf);
      this.cursorRaf = requestAnimationFrame(() => this.publishCursor());
    }
    if (isMirrored(update)) return;
    if (update.docChanged) this.maybeSniffAfterInsert(docId, update);
    for (const listener of this.docListeners) listener(docId, update);
  }
}

/** The one editor manager of the page. */
export const editor = new EditorManager();
