// Playback and recording against the real editor manager and command registry: one undo
// step for the whole playback, undo inside the macro, play-to-end, pausing, and what the
// recorder keeps.

import { undo } from '@codemirror/commands';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { registerCommand, runCommand } from '../app/commands';
import { appStore } from '../core/store';
import { newDocId, type DocumentRecord } from '../files';
import { editor } from '../editor';
import { playMacro, playToEnd, stopPlayback, StopSignal } from './playback';
import { installMacroHooks, pickerOpened, pickerPicked, startRecording, stopRecording } from './recorder';
import type { MacroStep } from './state';

// jsdom lays nothing out; the editor's measuring asks text ranges for their boxes.
Range.prototype.getClientRects = function () {
  return Object.assign([], { item: () => null }) as unknown as DOMRectList;
};
Range.prototype.getBoundingClientRect = () => new DOMRect();

const s = () => appStore.getState();
const view = () => editor.view!;
const text = () => view().state.doc.toString();

async function openText(content: string): Promise<void> {
  const id = newDocId();
  const record: DocumentRecord = {
    id, kind: 'text', path: null, name: 't.txt', dirty: false, encoding: 'UTF-8', bom: false, eol: 'LF', language: 'Plain Text', readonly: false, modifiedMs: 0,
  };
  s().addDoc(record, false);
  await editor.create(id, content, null);
  s().setActive(id);
  editor.syncPanes();
  view().dispatch({ selection: { anchor: 0 } });
}

const type = (t: string): MacroStep => ({ type: 'input', text: t });
const keyStep = (k: string, code = k, over: Partial<Extract<MacroStep, { type: 'key' }>> = {}): MacroStep => ({
  type: 'key', key: k, code, ctrl: false, shift: false, alt: false, meta: false, ...over,
});

beforeAll(() => {
  const host = document.createElement('div');
  document.body.appendChild(host);
  editor.mount(host, 0);
  installMacroHooks();
  // Moves the cursor to the start of the next line (the browser suite plays the real arrow key).
  registerCommand({
    id: 'test.down',
    title: 'Down',
    category: 'Test',
    run: () => {
      const state = view().state;
      const line = state.doc.lineAt(state.selection.main.head);
      if (line.number < state.doc.lines) view().dispatch({ selection: { anchor: state.doc.line(line.number + 1).from } });
    },
  });
  registerCommand({ id: 'test.upper', title: 'Upper', category: 'Test', run: () => view().dispatch(view().state.replaceSelection('UP')) });
});

afterEach(() => s().set({ macroPaused: false, recording: false }));

describe('playback', () => {
  it('is one undo step of the editor, however many steps it played', async () => {
    await openText('start');
    view().dispatch(view().state.replaceSelection('>'), { userEvent: 'input.type' });
    const steps: MacroStep[] = Array.from({ length: 100 }, (_v, i) => (i % 2 === 0 ? type('ab') : keyStep('ArrowLeft')));
    await playMacro(steps);
    expect(text().length).toBe('>start'.length + 100);
    undo(view());
    expect(text()).toBe('>start');
    undo(view());
    expect(text()).toBe('start');
  });

  it('undoes the macro\'s own last step for a Ctrl+Z inside it, not the edits before', async () => {
    await openText('');
    view().dispatch(view().state.replaceSelection('user '), { userEvent: 'input.type' });
    await playMacro([type('one'), type(' two'), keyStep('z', 'KeyZ', { ctrl: true }), type(' three'), { type: 'command', id: 'edit.undo' }, { type: 'command', id: 'edit.redo' }]);
    expect(text()).toBe('user one three');
    undo(view());
    expect(text()).toBe('user ');
  });

  it('never runs script, macro or api commands, whatever the macro holds', async () => {
    const ran: string[] = [];
    for (const id of ['script.fromFile', 'macro.fromFile', 'api.fromFile', 'test.allowed'])
      registerCommand({ id, title: id, category: 'Test', run: () => void ran.push(id) });
    await openText('');
    await playMacro(['script.fromFile', 'macro.fromFile', 'api.fromFile', 'test.allowed'].map((id) => ({ type: 'command', id }) as MacroStep));
    expect(ran).toEqual(['test.allowed']);
    // Nor through a key bound to one.
    registerCommand({ id: 'script.byKey', title: 'by key', category: 'Test', keys: 'Ctrl+Alt+F9', run: () => void ran.push('script.byKey') });
    await playMacro([keyStep('F9', 'F9', { ctrl: true, alt: true })]);
    expect(ran).toEqual(['test.allowed']);
  });

  it('plays times in a row and feeds key steps to the editor\'s bindings', async () => {
    await openText('x');
    view().dispatch({ selection: { anchor: 1 } });
    await playMacro([type('-'), keyStep('Enter')], 3);
    expect(text()).toBe('x-\n-\n-\n');
  });

  it.each([
    ['moves down one line per run over 50 lines: runs once per line, the last included', [{ type: 'command', id: 'test.down' } as MacroStep], 50],
    ['does not move the cursor: runs once', [type('')], 1],
  ])('play to end %s', async (_name, steps, runs) => {
    await openText(Array.from({ length: 50 }, (_v, i) => `line ${i + 1}`).join('\n'));
    expect(await playToEnd(steps)).toBe(runs);
  });

  it('stops at the safety limit', async () => {
    await openText(Array.from({ length: 30 }, () => '').join('\n'));
    expect(await playToEnd([{ type: 'command', id: 'test.down' }], 7)).toBe(7);
    expect(s().toasts.some((t) => t.message === 'Stopped after 7 repetitions (safety limit).')).toBe(true);
  });

  it('waits while paused and ends with the stop signal, keeping what was played as one step', async () => {
    await openText('');
    const steps = Array.from({ length: 45 }, () => type('k'));
    const playing = playMacro(steps);
    // The first step waits at the first pause point, after the page had its turn.
    s().set({ macroPaused: true });
    await new Promise((r) => setTimeout(r, 150));
    expect(text()).toBe('');
    expect(s().macroPlaying).toBe(true);
    s().set({ macroPaused: false });
    // The first pause point passed: 20 steps run before the next one, where the stop is seen.
    await new Promise((r) => setTimeout(r, 0));
    stopPlayback();
    await expect(playing).rejects.toBeInstanceOf(StopSignal);
    expect(s().macroPlaying).toBe(false);
    expect(text().length % 20).toBe(0);
    undo(view());
    expect(text()).toBe('');
  });
});

describe('recording', () => {
  it('keeps typing, keys that are not text, and commands without their docId; never macro. or script.run', async () => {
    await openText('');
    expect(startRecording()).toBe(true);
    editor.hooks.onInput?.('a');
    editor.hooks.onInput?.('bc');
    editor.hooks.onKeydown?.(new KeyboardEvent('keydown', { key: 'ArrowLeft', code: 'ArrowLeft' }));
    editor.hooks.onKeydown?.(new KeyboardEvent('keydown', { key: 'd', code: 'KeyD' }));
    editor.hooks.onKeydown?.(new KeyboardEvent('keydown', { key: 'Shift', code: 'ShiftLeft', shiftKey: true }));
    await runCommand('test.upper', { docId: 'x', n: 2 });
    await runCommand('test.upper', { docId: 'x' });
    await runCommand('macro.panel');
    await runCommand('script.run', '/s/a.js');
    expect(s().recordingSteps).toBe(4);
    stopRecording();
    const macro = s().macros[0];
    expect(macro.steps).toEqual([
      { type: 'input', text: 'abc' },
      { type: 'key', key: 'ArrowLeft', code: 'ArrowLeft', ctrl: false, shift: false, alt: false, meta: false },
      { type: 'command', id: 'test.upper', args: { n: 2 } },
      { type: 'command', id: 'test.upper' },
    ]);
    expect(macro).toMatchObject({ name: 'Macro 1', unsaved: true });
    expect(s().activeMacroId).toBe(macro.id);
  });

  it('replaces the step that only opened the branch picker with the command the picker ran', async () => {
    registerCommand({ id: 'test.opener', title: 'Opener', category: 'Test', run: () => pickerOpened() });
    registerCommand({ id: 'test.picked', title: 'Picked', category: 'Test', run: () => undefined });
    await openText('');
    startRecording();
    await runCommand('test.upper');
    await runCommand('test.opener');
    // Later, in another turn, the user picks a row.
    await new Promise((r) => setTimeout(r, 5));
    pickerPicked();
    await runCommand('test.picked', { name: 'main' });
    // An opener in one turn, the picker opened in a later one: the step stays.
    await runCommand('test.upper', { docId: 'x', n: 1 });
    await new Promise((r) => setTimeout(r, 5));
    pickerOpened();
    pickerPicked();
    await runCommand('test.picked', { name: 'dev' });
    stopRecording();
    expect(s().macros[0].steps).toEqual([
      { type: 'command', id: 'test.upper' },
      { type: 'command', id: 'test.picked', args: { name: 'main' } },
      { type: 'command', id: 'test.upper', args: { n: 1 } },
      { type: 'command', id: 'test.picked', args: { name: 'dev' } },
    ]);
  });

  it('records nothing while a playback runs', async () => {
    await openText('');
    startRecording();
    await playMacro([type('q')]);
    editor.hooks.onInput?.('typed');
    expect(s().recordingSteps).toBe(1);
    stopRecording();
  });

  it('appends into a target macro and says so', async () => {
    await openText('');
    const target = s().macros[0];
    const before = target.steps.length;
    startRecording(target.id);
    editor.hooks.onInput?.('more');
    stopRecording();
    expect(s().macros.find((m) => m.id === target.id)?.steps.length).toBe(before + 1);
    expect(s().toasts.some((t) => t.message === `Added 1 step to "${target.name}". Save it to keep the change.`)).toBe(true);
  });

  it('says so when nothing was recorded', async () => {
    await openText('');
    startRecording();
    stopRecording();
    expect(s().toasts.at(-1)?.message).toBe('Nothing was recorded.');
  });
});
