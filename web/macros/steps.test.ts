import { describe, expect, it } from 'vitest';
import type { MacroStep } from './state';
import { historyStep, keyStepOf, keyText, macroFileText, parseMacroFile, stepText, withInput } from './steps';

const key = (k: string, code: string, mods: Partial<Record<'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey', boolean>> = {}) => ({
  key: k,
  code,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});

describe('which key presses become steps', () => {
  it.each([
    [key('ArrowLeft', 'ArrowLeft'), true],
    [key('Enter', 'Enter'), true],
    [key('Backspace', 'Backspace'), true],
    [key('a', 'KeyA'), false],
    [key('A', 'KeyA', { shiftKey: true }), false],
    [key('é', 'KeyE'), false],
    [key('a', 'KeyA', { ctrlKey: true }), true],
    [key('a', 'KeyA', { altKey: true }), true],
    [key('Shift', 'ShiftLeft', { shiftKey: true }), false],
    [key('Control', 'ControlLeft', { ctrlKey: true }), false],
    [key('Dead', 'Quote'), false],
    [key('Process', 'KeyA'), false],
    [key('CapsLock', 'CapsLock'), false],
  ])('%j → %s', (event, recorded) => {
    expect(keyStepOf(event) !== null).toBe(recorded);
  });

  it('keeps key, code and the four modifiers', () => {
    expect(keyStepOf(key('ArrowLeft', 'ArrowLeft', { shiftKey: true, metaKey: true }))).toEqual({
      type: 'key', key: 'ArrowLeft', code: 'ArrowLeft', ctrl: false, shift: true, alt: false, meta: true,
    });
  });

  it('joins typing into the last step only when that is typing', () => {
    let steps: MacroStep[] = [];
    steps = withInput(steps, 'a');
    steps = withInput(steps, 'bc');
    steps = [...steps, { type: 'key', key: 'ArrowLeft', code: 'ArrowLeft', ctrl: false, shift: false, alt: false, meta: false }];
    steps = withInput(steps, 'd');
    expect(steps.map(stepText)).toEqual(['Type "abc"', 'Left', 'Type "d"']);
  });
});

describe('step texts', () => {
  const k = (over: Partial<Extract<MacroStep, { type: 'key' }>>): Extract<MacroStep, { type: 'key' }> => ({
    type: 'key', key: 'x', code: 'KeyX', ctrl: false, shift: false, alt: false, meta: false, ...over,
  });
  it.each([
    [{ type: 'input', text: 'say "hi"\n' } as MacroStep, 'Type "say \\"hi\\"\\n"'],
    [{ type: 'command', id: 'edit.duplicateLine' } as MacroStep, 'Command edit.duplicateLine'],
    [k({ key: ' ', code: 'Space' }), 'Space'],
    [k({ key: 's', ctrl: true }), 'Ctrl+S'],
    [k({ key: 'ArrowDown', shift: true, alt: true, ctrl: true }), 'Ctrl+Alt+Shift+Down'],
    [k({ key: 'Enter' }), 'Enter'],
    [k({ key: 'PageUp' }), 'PageUp'],
  ])('%j → %s', (step, text) => {
    expect(stepText(step)).toBe(text);
  });

  it('leaves the modifiers out of a key step\'s own key text order', () => {
    expect(keyText(k({ key: 'Tab', shift: true }))).toBe('Shift+Tab');
  });
});

describe('undo and redo steps', () => {
  const k = (keyName: string, ctrl: boolean, shift = false, alt = false, meta = false): MacroStep => ({
    type: 'key', key: keyName, code: '', ctrl, shift, alt, meta,
  });
  it.each([
    [{ type: 'command', id: 'edit.undo' } as MacroStep, 'undo'],
    [{ type: 'command', id: 'edit.redo' } as MacroStep, 'redo'],
    [{ type: 'command', id: 'edit.redoAlt' } as MacroStep, 'redo'],
    [{ type: 'command', id: 'edit.copy' } as MacroStep, null],
    [k('z', true), 'undo'],
    [k('Z', true, true), 'redo'],
    [k('z', false, false, false, true), 'undo'],
    [k('y', true), 'redo'],
    [k('y', true, true), null],
    [k('z', true, false, true), null],
    [k('z', false), null],
    [{ type: 'input', text: 'z' } as MacroStep, null],
  ])('%j → %s', (step, kind) => {
    expect(historyStep(step)).toBe(kind);
  });
});

describe('macro files', () => {
  it('writes {steps, createdAt} with two spaces and reads it back', () => {
    const steps: MacroStep[] = [{ type: 'input', text: 'x' }, { type: 'command', id: 'a.b', args: { n: 1 } }];
    const text = macroFileText({ steps, createdAt: 5 });
    expect(text).toBe(JSON.stringify({ steps, createdAt: 5 }, null, 2));
    expect(parseMacroFile(text, '/m/My.macro.json', 'My', 9)).toEqual({ id: '/m/My.macro.json', name: 'My', steps, createdAt: 5, path: '/m/My.macro.json', unsaved: false });
  });

  it.each([
    ['not JSON', '{steps'],
    ['no steps', '{"createdAt": 1}'],
    ['steps not a list', '{"steps": {}}'],
    ['a list', '[]'],
    ['null', 'null'],
  ])('skips a file that is %s', (_name, text) => {
    expect(parseMacroFile(text, '/m/x.macro.json', 'x', 1)).toBeNull();
  });

  it('falls back to the file time without a creation time', () => {
    expect(parseMacroFile('{"steps": []}', '/m/x.macro.json', 'x', 1234)?.createdAt).toBe(1234);
  });
});
