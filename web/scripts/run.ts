// Running a script over the active text document: the run message from the editor's
// text and selections, one worker in the script frame, exactly one ending (the answer,
// a worker error, the 60-second limit or a cancel), the answer checked, and the change
// applied as one edit, or nothing at all. The run modes repeat runs on top.

import { EditorSelection } from '@codemirror/state';
import { baseName } from '../core/paths';
import { readText, writeText } from '../core/shell';
import { appStore } from '../core/store';
import { activeDoc, fs, type DocumentRecord } from '../files';
import { editor } from '../editor';
import { openPath } from '../documents';
import { changesAnything, checkAnswer, type ScriptAnswer } from './answer';
import { confirmRun } from './confirm';
import { fits, parseWhen, restrictionText, type ScriptWhen } from './header';
import { startInHost, type HostRun } from './host';
import { workerCode, type RunMessage } from './runner';
import { cleanStack, workerErrorText } from './stack';

export const SCRIPT_TIMEOUT_MS = 60_000;
export const TO_END_LIMIT = 10_000;
export const MAX_TIMES = 100_000;

/** A loaded script. */
export interface ScriptFile {
  id: string;
  path: string;
  name: string;
  source: string;
  updatedAt: number;
  when?: ScriptWhen;
}

/** What one run came to. */
export interface RunResult {
  ok: boolean;
  message: string;
}

export type RunMode = 'once' | 'toEnd' | { times: number };

const s = () => appStore.getState();
const log = (text: string, kind = 'log') => s().log(text, kind);
const toast = (text: string, kind: 'info' | 'success' | 'warning' | 'error', ms?: number) => s().toast(text, kind, ms);

/** The script's name: its file name without ".js". */
export function scriptName(path: string): string {
  return baseName(path).replace(/\.js$/i, '');
}

/** The script at `path`, from its open tab when there is one (so unsaved edits run), else from disk. */
export async function loadScript(path: string): Promise<ScriptFile> {
  const tab = s().docs.find((d) => d.kind === 'text' && d.path === path);
  const source = tab && editor.has(tab.id) ? editor.textOf(tab.id) : (await fs.readText(path)).content;
  return { id: path, path, name: scriptName(path), source, updatedAt: Date.now(), when: parseWhen(source) };
}

let current: { cancel: () => void } | null = null;

/** Cancels the running script; nothing while none runs. */
export function cancelScript(): void {
  current?.cancel();
}

function failed(message: string, kind: 'error' | 'warning' = 'error'): RunResult {
  log(message, 'error');
  toast(message, kind, 6000);
  return { ok: false, message };
}

type Ending = { kind: 'answer'; answer: ScriptAnswer } | { kind: 'refused'; reason: string } | { kind: 'timeout' } | { kind: 'cancel' };

function waitForEnding(run: HostRun, text: string, ranges: { from: number; to: number }[]): Promise<Ending> {
  return new Promise<Ending>((resolve) => {
    let over = false;
    const finish = (ending: Ending, endWorker: boolean) => {
      if (over) return;
      over = true;
      clearTimeout(timer);
      current = null;
      if (endWorker) run.end();
      resolve(ending);
    };
    const timer = setTimeout(() => finish({ kind: 'timeout' }, true), SCRIPT_TIMEOUT_MS);
    current = { cancel: () => finish({ kind: 'cancel' }, true) };
    run.answer.then(
      (answer) => {
        if (answer.kind === 'error') {
          finish({ kind: 'answer', answer: { type: 'error', message: workerErrorText(answer.message, answer.line, answer.column), logs: [] } }, false);
          return;
        }
        const checked = checkAnswer(answer.data, text, ranges);
        finish(checked.ok ? { kind: 'answer', answer: checked.answer } : { kind: 'refused', reason: checked.reason }, false);
      },
      (error: unknown) => finish({ kind: 'refused', reason: error instanceof Error ? error.message : String(error) }, true),
    );
  });
}

/** Runs a script once on the active document. */
export async function runScript(source: string, args?: unknown, script?: Pick<ScriptFile, 'name' | 'when'>): Promise<RunResult> {
  const doc = activeDoc(s());
  const view = editor.view;
  if (!doc || doc.kind !== 'text' || !view || editor.currentDocId !== doc.id) {
    const message = 'Scripts run on a regular text document. Open one first.';
    toast(message, 'warning');
    return { ok: false, message };
  }
  if (script?.when && !fits(script.when, doc)) {
    const message = `"${script.name}" is for ${restrictionText(script.when)}; ${doc.name} doesn't match.`;
    toast(message, 'warning');
    return { ok: false, message };
  }
  const before = view.state.doc;
  const text = before.toString();
  const ranges = view.state.selection.ranges.map((r) => ({ from: r.from, to: r.to }));
  const clipboard = await readText().catch(() => '');
  if (s().scriptRun !== null) {
    const message = 'A script is already running. Cancel it first.';
    toast(message, 'warning');
    return { ok: false, message };
  }
  s().set({ bottomVisible: true, bottomTab: 'console' });
  log(`▶ Running script on ${doc.name}`, 'info');

  const { code, offset } = workerCode(source);
  const message: RunMessage = { type: 'run', text, selections: ranges, path: doc.path, name: doc.name, eol: doc.eol, clipboard };
  if (args !== undefined) message.args = args;
  const startedAt = performance.now();
  s().set({ scriptRun: { name: script?.name ?? 'script', startedAt: Date.now() } });
  let ending: Ending;
  try {
    ending = await waitForEnding(startInHost(code, message), text, ranges);
  } finally {
    s().set({ scriptRun: null });
  }

  if (ending.kind === 'timeout') {
    const m = 'Script timed out after 60s and was terminated.';
    log(m, 'error');
    toast(m, 'error', 4000);
    return { ok: false, message: m };
  }
  if (ending.kind === 'cancel') {
    const m = 'Script cancelled.';
    log(m, 'info');
    toast(m, 'info', 4000);
    return { ok: false, message: m };
  }
  if (ending.kind === 'refused') return failed(`Script failed: ${ending.reason}`);

  const answer = ending.answer;
  for (const line of answer.logs) log(line.text, line.kind);
  if (answer.type === 'error') {
    const clean = cleanStack(answer.message, offset);
    log(clean.text, 'error');
    const m = clean.line !== null ? `Script failed at line ${clean.line}: ${clean.message}` : `Script failed: ${clean.message}`;
    toast(m, 'error', 6000);
    return { ok: false, message: m };
  }
  return applyAnswer(answer, doc, before, startedAt);
}

function applyAnswer(answer: Extract<ScriptAnswer, { type: 'done' }>, doc: DocumentRecord, before: unknown, startedAt: number): RunResult {
  const touched = changesAnything(answer);
  if (answer.text !== null && answer.selectionTexts.some((t) => t !== null))
    return failed('The script changed both the document (doc) and the selection. Use one or the other in a run; nothing was changed.');
  const view = editor.view;
  if (touched && (!view || editor.currentDocId !== doc.id || activeDoc(s())?.id !== doc.id))
    return failed(`The script finished after you switched away from ${doc.name}, so its changes were not applied.`);
  if (touched && view && view.state.doc !== before) return failed(`${doc.name} was edited while the script ran, so its changes were not applied.`);
  if (view) {
    if (answer.selectionTexts.some((t) => t !== null)) {
      const ranges = view.state.selection.ranges;
      const changes = ranges.flatMap((r, i) => (answer.selectionTexts[i] === null ? [] : [{ from: r.from, to: r.to, insert: answer.selectionTexts[i] as string }]));
      view.dispatch({ changes, userEvent: 'input.script', scrollIntoView: true });
    } else if (answer.text !== null) editor.replaceAll(doc.id, answer.text);
    if (answer.newSelection) {
      const length = view.state.doc.length;
      const { from, to } = answer.newSelection;
      view.dispatch({ selection: EditorSelection.single(Math.min(from, length), Math.min(to, length)), scrollIntoView: true });
    }
  }
  if (answer.clipboard !== null) void writeText(answer.clipboard).catch(() => undefined);
  const ms = Math.round(performance.now() - startedAt);
  log(`✓ Done in ${ms} ms`, 'success');
  return { ok: true, message: '' };
}

/** Why scripts can't run now because of a macro, or null. */
export function macroBlock(): string | null {
  const state = s();
  if (state.recording) return "Scripts can't run while a macro is recording. Stop recording first (Ctrl+Shift+R).";
  if (state.macroPlaying) return "Scripts can't run while a macro is playing.";
  return null;
}

/** The text and selection of the active editor, to tell whether a run left them as they were. */
function snapshot(): { doc: unknown; selection: unknown } | null {
  const view = editor.view;
  return view ? { doc: view.state.doc, selection: view.state.selection } : null;
}

function sameSnapshot(a: ReturnType<typeof snapshot>, b: ReturnType<typeof snapshot>): boolean {
  if (!a || !b) return a === b;
  // A run that changed nothing dispatched nothing: the editor still holds the very same text.
  return a.doc === b.doc && (a.selection as EditorSelection).eq(b.selection as EditorSelection);
}

/** Loads, confirms and runs the script at `path`; true when at least one run succeeded. */
export async function runScriptFile(path: string, mode: RunMode = 'once', args?: unknown): Promise<boolean> {
  const blocked = macroBlock();
  if (blocked) {
    toast(blocked, 'warning');
    return false;
  }
  if (activeDoc(s())?.path === path) {
    toast('This tab is the script itself. Go to the document it should change, then run it.', 'warning');
    return false;
  }
  let script: ScriptFile;
  try {
    script = await loadScript(path);
  } catch (error) {
    toast(`Could not read the script: ${error instanceof Error ? error.message : String(error)}`, 'error');
    return false;
  }
  s().set({ activeScriptId: path });
  const note =
    mode === 'toEnd'
      ? 'Repeats until the script stops changing the document or selection.'
      : mode === 'once'
        ? undefined
        : `Runs ${countTimes(mode.times)} in a row.`;
  const review = () => void openPath(path, { preview: false }).then(() => editor.focus());
  if (!(await confirmRun('script', { name: script.name, path, review }, note))) return false;

  if (mode === 'once') return (await runScript(script.source, args, script)).ok;
  let count = 0;
  const limit = mode === 'toEnd' ? TO_END_LIMIT : clampTimes(mode.times);
  for (let i = 0; i < limit; i++) {
    const before = snapshot();
    const result = await runScript(script.source, args, script);
    if (!result.ok) break;
    count += 1;
    if (mode === 'toEnd' && sameSnapshot(before, snapshot())) break;
  }
  toast(`Ran ${countTimes(count)}`, count > 0 ? 'success' : 'info');
  return count > 0;
}

/** "1 time", "3 times". */
export function countTimes(n: number): string {
  return `${n.toLocaleString()} time${n === 1 ? '' : 's'}`;
}

/** A repeat count from a field: 1 to 100,000; anything else becomes 1 or is clamped. */
export function clampTimes(value: unknown): number {
  const n = Math.trunc(Number(value));
  if (!Number.isFinite(n) || n < 1) return 1;
  return Math.min(n, MAX_TIMES);
}
