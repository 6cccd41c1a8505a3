import { describe, expect, it } from 'vitest';
import {
  checkStroke,
  isCustomized,
  matchesShortcutFilter,
  recordStroke,
  releasedDefaultKeys,
  restoreDefaultKeybinding,
  setKeybinding,
  sortShortcuts,
  validateShortcut,
  type ShortcutCommand,
} from './shortcuts';

const cmd = (id: string, title: string, keys: string, defaultKeys = keys, category = 'File'): ShortcutCommand => ({
  id,
  title,
  category,
  keys,
  defaultKeys,
});

const MENUS = { File: 'F', Edit: 'E', View: 'V' };
const COMMANDS = [
  cmd('file.save', 'Save', 'Ctrl+S'),
  cmd('code.setLanguage', 'Change Language', 'Ctrl+K M', 'Ctrl+K M', 'Code'),
  cmd('file.open', 'Open File', 'Ctrl+O'),
  cmd('edit.find', 'Find', '', 'Ctrl+F', 'Find'),
];

describe('validateShortcut', () => {
  it('answers the reason a key text cannot be a shortcut', () => {
    const cases: Array<[string, string]> = [
      ['Shift+A', 'A shortcut needs Ctrl or Alt, or a function key.'],
      ['A', 'A shortcut needs Ctrl or Alt, or a function key.'],
      ['Alt+F', 'Alt+F opens the File menu.'],
      ['Ctrl+V', 'Ctrl+V is kept for Paste.'],
      ['F10', 'F10 opens the menu bar.'],
      ['', 'Press one key combination, or two for a two-key shortcut.'],
      ['Ctrl+A B C', 'Press one key combination, or two for a two-key shortcut.'],
      ['Ctrl+K', 'Ctrl+K starts two-key shortcuts such as Ctrl+K M (Change Language).'],
      ['Ctrl+S X', 'Ctrl+S is the shortcut of Save, so a two-key shortcut cannot start with it.'],
    ];
    for (const [keys, error] of cases) {
      expect(validateShortcut(keys, 'x.new', COMMANDS, MENUS), keys).toEqual({ ok: false, error });
    }
  });

  it('accepts function keys and chords, naming the commands whose keys it takes over', () => {
    expect(validateShortcut('F5', 'x.new', COMMANDS, MENUS)).toEqual({ ok: true, conflicts: [] });
    expect(validateShortcut('Alt+Q', 'x.new', COMMANDS, MENUS)).toEqual({ ok: true, conflicts: [] });
    const taken = validateShortcut('Ctrl+O', 'x.new', COMMANDS, MENUS);
    expect(taken.ok && taken.conflicts.map((c) => c.id)).toEqual(['file.open']);
    // A command's own keys are not a conflict with itself.
    expect(validateShortcut('Ctrl+S', 'file.save', COMMANDS, MENUS)).toEqual({ ok: true, conflicts: [] });
    // Only the first stroke of a chord is checked.
    expect(checkStroke('Ctrl+K', MENUS)).toBeNull();
    expect(validateShortcut('Ctrl+J A', 'x.new', COMMANDS, MENUS)).toEqual({ ok: true, conflicts: [] });
  });
});

describe('the bindings map holds only differences from the defaults', () => {
  it('sets, clears and restores', () => {
    let map = setKeybinding({}, COMMANDS, 'file.save', 'Ctrl+Alt+S');
    expect(map).toEqual({ 'file.save': 'Ctrl+Alt+S' });
    map = setKeybinding(map, COMMANDS, 'file.save', 'Ctrl+S');
    expect(map).toEqual({});
    map = setKeybinding({}, COMMANDS, 'x.new', 'Ctrl+O', ['file.open']);
    expect(map).toEqual({ 'file.open': '', 'x.new': 'Ctrl+O' });

    // Find lost its default Ctrl+F, which Open File has taken; restoring gives it back.
    const commands = [cmd('file.open', 'Open File', 'Ctrl+F', 'Ctrl+O'), cmd('edit.find', 'Find', '', 'Ctrl+F', 'Find')];
    expect(restoreDefaultKeybinding({ 'file.open': 'Ctrl+F', 'edit.find': '' }, commands, 'edit.find')).toEqual({
      'file.open': '',
    });
  });

  it('knows which default keys a customisation released', () => {
    expect(isCustomized(COMMANDS[3])).toBe(true);
    expect([...releasedDefaultKeys(COMMANDS)]).toEqual(['Ctrl+F']);
    const reused = [...COMMANDS, cmd('x.y', 'Other', 'Ctrl+F G', '')];
    expect([...releasedDefaultKeys(reused)]).toEqual([]);
  });
});

describe('recording, filtering and sorting', () => {
  it('records up to two strokes', () => {
    expect(recordStroke([], 'Escape')).toEqual({ kind: 'cancel' });
    expect(recordStroke([], 'Enter')).toEqual({ kind: 'record', strokes: ['Enter'] });
    expect(recordStroke(['Ctrl+K'], 'Enter')).toEqual({ kind: 'accept', strokes: ['Ctrl+K'] });
    expect(recordStroke(['Ctrl+K'], 'Backspace')).toEqual({ kind: 'record', strokes: [] });
    expect(recordStroke(['Ctrl+K'], 'M')).toEqual({ kind: 'record', strokes: ['Ctrl+K', 'M'] });
    expect(recordStroke(['Ctrl+K', 'M'], 'Ctrl+J')).toEqual({ kind: 'record', strokes: ['Ctrl+J'] });
  });

  it('filters on category, title and keys', () => {
    const save = COMMANDS[0];
    for (const f of ['', '  ', 'file: save', 'SAVE', 'ctrl+s', 'ctrl s']) expect(matchesShortcutFilter(f, save), f).toBe(true);
    expect(matchesShortcutFilter('open', save)).toBe(false);
  });

  it('sorts by name, by keys or by category, ignoring case and accents', () => {
    const list = [cmd('a', 'zeta', ''), cmd('b', 'Élan', 'Ctrl+B'), cmd('c', 'alpha', 'Alt+A', 'Alt+A', 'Edit')];
    expect(sortShortcuts(list, 'name').map((c) => c.id)).toEqual(['c', 'b', 'a']);
    expect(sortShortcuts(list, 'keys').map((c) => c.id)).toEqual(['c', 'b', 'a']);
    expect(sortShortcuts(list, 'category').map((c) => c.id)).toEqual(['c', 'b', 'a']);
    expect(list.map((c) => c.id)).toEqual(['a', 'b', 'c']);
  });
});
