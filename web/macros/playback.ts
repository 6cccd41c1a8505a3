// Playback: the steps fed back into the editor that was active at the start, with a history
// of its own for the undo and redo steps inside the macro, and the whole run turned into one
// step of the editor's undo history at the end. Runs nest by a counter; only the outermost
// one starts and ends. Playback yields to the page every 20 steps (and every 5 repetitions
// of play-to-end), where pause and stop are noticed.

import { isolateHistory } from '@codemirror/commands';
import { Annotation, ChangeSet, EditorSelection, EditorState, StateEffect, StateField, Transaction, type Text } from '@codemirror/state';
import { EditorView, runScopeHandlers } from '@codemirror/view';
import { commandsForKeys, eventKeys, handleKeydown, runCommand } from '../app/commands';
import { appStore } from '../core/store';
import { editor } from '../editor';
import type { MacroStep } from './state';
import { historyStep, playableCommand } from './steps';

export const YIELD_EVERY_STEPS = 20;
export const YIELD_EVERY_REPETITIONS = 5;
export const PAUSE_POLL_MS = 60;
export const PLAY_TO_END_LIMIT = 10_000;

/** Thrown at the pause point when the user stopped the playback. */
export class StopSignal extends Error {
  constructor() {
    super('Macro stopped');
  }
}

interface Entry {
  changes: ChangeSet;
  inverse: ChangeSet;
  before: EditorSelection;
  after: EditorSelection;
}

/** The playback's own undo history: done and undone entries, the last done one open for more changes. */
export class PlaybackHistory {
  done: Entry[] = [];
  undone: Entry[] = [];
  private open = false;

  record(tr: Transaction): void {
    const inverse = tr.changes.invert(tr.startState.doc);
    const last = this.done[this.done.length - 1];
    if (this.open && last) {
      last.changes = last.changes.compose(tr.changes);
      last.inverse = inverse.compose(last.inverse);
      last.after = tr.state.selection;
    } else {
      this.done.push({ changes: tr.changes, inverse, before: tr.startState.selection, after: tr.state.selection });
      this.open = true;
    }
    this.undone = [];
  }

  close(): void {
    this.open = false;
  }

  undo(view: EditorView): void {
    const entry = this.done.pop();
    if (!entry) return;
    this.undone.push(entry);
    view.dispatch({ changes: entry.inverse, selection: entry.before, annotations: fromHistory.of(true), scrollIntoView: true });
  }

  redo(view: EditorView): void {
    const entry = this.undone.pop();
    if (!entry) return;
    this.done.push(entry);
    view.dispatch({ changes: entry.changes, selection: entry.after, annotations: fromHistory.of(true), scrollIntoView: true });
  }
}

// Marks the playback history's own undo and redo, which it does not record again.
const fromHistory = Annotation.define<boolean>();

interface Run {
  view: EditorView | null;
  docId: string | null;
  noted: Text | null;
  history: PlaybackHistory;
  /** Every change of the noted document during the run, composed. */
  total: ChangeSet | null;
}

let depth = 0;
let run: Run | null = null;
let stopFlag = false;

/** Whether a playback run is going on (recording is suspended meanwhile). */
export function isPlaybackRunning(): boolean {
  return depth > 0;
}

function onTransactions(view: EditorView, trs: readonly Transaction[]): void {
  const r = run;
  if (!r || r.view !== view || editor.currentDocId !== r.docId) return;
  for (const tr of trs) {
    if (!tr.docChanged) continue;
    // A change made while another document was shown breaks the chain: no merged step then.
    if (r.total && r.total.newLength !== tr.changes.length) r.noted = null;
    if (r.noted) r.total = r.total ? r.total.compose(tr.changes) : tr.changes;
    if (!tr.annotation(fromHistory)) r.history.record(tr);
  }
}

// Installed once per editor state. While playback is active every transaction stays out of
// the editor's own history, and the changes of the noted document go to the playback's.
const installed = StateField.define<boolean>({ create: () => true, update: (v) => v });
const playbackExtension = [
  installed,
  EditorState.transactionExtender.of(() => (run ? { annotations: Transaction.addToHistory.of(false) } : null)),
  EditorView.updateListener.of((update) => onTransactions(update.view, update.transactions)),
];

function install(view: EditorView): void {
  if (view.state.field(installed, false) !== undefined) return;
  view.dispatch({ effects: StateEffect.appendConfig.of(playbackExtension) });
}

function begin(): void {
  depth += 1;
  if (depth > 1) return;
  stopFlag = false;
  appStore.getState().set({ macroPlaying: true, macroPaused: false });
  const view = editor.view;
  if (view) install(view);
  run = {
    view,
    docId: editor.currentDocId,
    noted: view ? view.state.doc : null,
    history: new PlaybackHistory(),
    total: null,
  };
}

function end(): void {
  depth -= 1;
  if (depth > 0) return;
  const r = run;
  run = null;
  appStore.getState().set({ macroPlaying: false, macroPaused: false });
  const view = r?.view;
  if (!r || !view || !r.noted || !r.total || r.total.empty || editor.currentDocId !== r.docId) {
    view?.focus();
    return;
  }
  // Back to the text of the start outside the history, then the final text as one step in it.
  const selection = view.state.selection;
  view.dispatch({ changes: r.total.invert(r.noted), annotations: Transaction.addToHistory.of(false) });
  view.dispatch({ changes: r.total, selection, userEvent: 'input.macro', annotations: isolateHistory.of('full'), scrollIntoView: true });
  view.focus();
}

/** Runs `body` inside a playback run. */
async function inRun<T>(body: (view: EditorView) => Promise<T>, fallback: T): Promise<T> {
  const view = run?.view ?? editor.view;
  if (!view) return fallback;
  begin();
  try {
    return await body(run?.view ?? view);
  } finally {
    end();
  }
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// One turn of the page's event loop: a message to itself, which timers' minimum delay
// does not hold back, so yielding every 20 steps costs next to nothing.
function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

async function pausePoint(): Promise<void> {
  await yieldToPage();
  while (appStore.getState().macroPaused && !stopFlag) await sleep(PAUSE_POLL_MS);
  if (stopFlag) throw new StopSignal();
}

async function playStep(view: EditorView, step: MacroStep): Promise<void> {
  const r = run;
  const kind = historyStep(step);
  if (kind && r && editor.currentDocId === r.docId) {
    if (kind === 'undo') r.history.undo(view);
    else r.history.redo(view);
    return;
  }
  if (step.type === 'input') {
    view.dispatch(view.state.replaceSelection(step.text), { userEvent: 'input.type', scrollIntoView: true });
    return;
  }
  if (step.type === 'key') {
    const event = new KeyboardEvent('keydown', {
      key: step.key,
      code: step.code,
      ctrlKey: step.ctrl,
      shiftKey: step.shift,
      altKey: step.alt,
      metaKey: step.meta,
      bubbles: true,
      cancelable: true,
    });
    if (runScopeHandlers(view, event, 'editor')) return;
    // A key bound to a command that playback never runs goes nowhere.
    const stroke = eventKeys(event);
    if (stroke !== null && commandsForKeys(stroke).some((c) => !playableCommand(c.id))) return;
    await handleKeydown(event);
    return;
  }
  if (playableCommand(step.id)) await runCommand(step.id, step.args);
}

async function playOnce(view: EditorView, steps: readonly MacroStep[]): Promise<void> {
  for (let i = 0; i < steps.length; i++) {
    if (i % YIELD_EVERY_STEPS === 0) await pausePoint();
    run?.history.close();
    await playStep(view, steps[i]);
  }
}

/** Plays the steps `times` times into the active editor. */
export function playMacro(steps: readonly MacroStep[], times = 1): Promise<void> {
  return inRun(async (view) => {
    for (let t = 0; t < times; t++) await playOnce(view, steps);
  }, undefined);
}

/** Plays the steps until the cursor stops moving down or reaches the last line; answers the count. */
export function playToEnd(steps: readonly MacroStep[], limit = PLAY_TO_END_LIMIT): Promise<number> {
  return inRun(async (view) => {
    let count = 0;
    while (count < limit) {
      const doc = view.state.doc;
      const line = doc.lineAt(view.state.selection.main.head).number;
      const wasLast = line >= doc.lines;
      await playOnce(view, steps);
      count += 1;
      const now = view.state.doc.lineAt(view.state.selection.main.head).number;
      if (now <= line || wasLast) return count;
      if (count % YIELD_EVERY_REPETITIONS === 0) await pausePoint();
    }
    appStore.getState().toast(`Stopped after ${limit.toLocaleString()} repetitions (safety limit).`, 'warning');
    return count;
  }, 0);
}

/** Stops the playback at its next pause point. */
export function stopPlayback(): void {
  stopFlag = true;
  appStore.getState().set({ macroPaused: false });
}

/** Pauses or resumes the playback. */
export function togglePause(): void {
  const s = appStore.getState();
  if (s.macroPlaying) s.set({ macroPaused: !s.macroPaused });
}
