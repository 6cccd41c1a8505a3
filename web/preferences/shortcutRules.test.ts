import { describe, expect, it } from 'vitest';
import type { CommandListing } from '../app/commands';
import { assignKeys, checkShortcut, keyStroke, nextCapture, removeKeys, restoreKeys } from './shortcutRules';

const MENUS = { File: 'f', Edit: 'e', Code: 'o', Selection: 's', Find: 'n', View: 'v', Git: 'g', JSON: 'j', Scripts: 'i', Macros: 'm', Tools: 't', Help: 'h' };

function cmd(id: string, keys: string, defaultKeys = keys): CommandListing {
  return { id, title: id.toUpperCase(), category: 'Test', keys, defaultKeys, hidden: false };
}

const key = (k: string, code: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) => ({
  key: k,
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe('key presses', () => {
  it.each([
    [key('k', 'KeyK', { ctrlKey: true }), 'Ctrl+K'],
    [key('K', 'KeyK', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+K'],
    [key('@', 'Digit2', { ctrlKey: true, shiftKey: true }), 'Ctrl+Shift+2'],
    [key(' ', 'Space', { altKey: true }), 'Alt+Space'],
    [key('ArrowUp', 'ArrowUp', { altKey: true }), 'Alt+Up'],
    [key('+', 'Equal', { ctrlKey: true }), 'Ctrl+Plus'],
    [key('s', 'KeyS', { metaKey: true }), 'Ctrl+S'],
    [key('F5', 'F5'), 'F5'],
    [key('Escape', 'Escape'), 'Escape'],
    [key('Enter', 'Enter'), 'Enter'],
    [key('Backspace', 'Backspace'), 'Backspace'],
    [key('Control', 'ControlLeft', { ctrlKey: true }), null],
    [key('Tab', 'Tab'), null],
  ])('%j is %j', (e, stroke) => {
    expect(keyStroke(e)).toBe(stroke);
  });

  it.each([
    [[], 'Escape', { kind: 'cancel' }],
    [[], 'Enter', { kind: 'record', strokes: ['Enter'] }],
    [['Ctrl+K'], 'Enter', { kind: 'accept', strokes: ['Ctrl+K'] }],
    [['Ctrl+K'], 'Backspace', { kind: 'record', strokes: [] }],
    [['Ctrl+K'], 'Ctrl+S', { kind: 'record', strokes: ['Ctrl+K', 'Ctrl+S'] }],
    [['Ctrl+K', 'Ctrl+S'], 'Ctrl+J', { kind: 'record', strokes: ['Ctrl+J'] }],
  ])('after %j the key %j gives %j', (strokes, stroke, step) => {
    expect(nextCapture(strokes, stroke)).toEqual(step);
  });
});

describe('the check', () => {
  const commands = [cmd('save', 'Ctrl+S'), cmd('chord', 'Ctrl+K Ctrl+S'), cmd('find', 'Ctrl+F'), cmd('me', '')];
  it.each([
    ['Ctrl+A Ctrl+B Ctrl+C', 'Press one key combination, or two for a two-key shortcut.'],
    ['Ctrl+C', 'Ctrl+C is kept for Copy.'],
    ['Ctrl+V Ctrl+A', 'Ctrl+V is kept for Paste.'],
    ['F10', 'F10 opens the menu bar.'],
    ['Shift+A', 'A shortcut needs Ctrl or Alt, or a function key.'],
    ['Alt+F', 'Alt+F opens the File menu.'],
    ['Alt+I', 'Alt+I opens the Scripts menu.'],
    ['Ctrl+K', 'Ctrl+K starts two-key shortcuts such as Ctrl+K Ctrl+S (CHORD).'],
    ['Ctrl+F Ctrl+G', 'Ctrl+F is the shortcut of FIND, so a two-key shortcut cannot start with it.'],
  ])('refuses %j: %j', (keys, error) => {
    expect(checkShortcut(keys, 'me', commands, MENUS)).toEqual({ ok: false, error });
  });

  it.each([
    ['Alt+Shift+F', []],
    ['F5', []],
    ['Ctrl+S', ['save']],
    ['Ctrl+K Ctrl+S', ['chord']],
  ])('accepts %j with the conflicts %j', (keys, conflicts) => {
    const check = checkShortcut(keys, 'me', commands, MENUS);
    expect(check.ok && check.conflicts.map((c) => c.id)).toEqual(conflicts);
  });
});

describe('the bindings written', () => {
  it('keeps only the differences from the defaults', () => {
    const commands = [cmd('save', 'Ctrl+S'), cmd('other', '')];
    const taken = assignKeys({}, commands, 'other', 'Ctrl+S', ['save']);
    expect(taken).toEqual({ other: 'Ctrl+S', save: '' });
    const after = [cmd('save', '', 'Ctrl+S'), cmd('other', 'Ctrl+S', '')];
    expect(restoreKeys(taken, after, 'save')).toEqual({});
    expect(removeKeys({}, commands, 'save')).toEqual({ save: '' });
    expect(removeKeys({ other: 'Ctrl+J' }, commands, 'other')).toEqual({});
  });
});
