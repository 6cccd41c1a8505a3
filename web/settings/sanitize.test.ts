import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS } from './state';
import { clampSetting, sanitizeKeybindings, sanitizeSettings, splitStrokes } from './sanitize';

const load = (object: Record<string, unknown>) => sanitizeSettings({ ...DEFAULT_SETTINGS, ...object });

describe('sanitizeSettings', () => {
  it('holds each known key to its type and range', () => {
    const cases: Array<[string, unknown, unknown]> = [
      ['fontSize', 100, 40],
      ['fontSize', 7.4, 8],
      ['fontSize', Number.NaN, 14],
      ['tabSize', 2.6, 3],
      ['maxOpenTabs', '20', 50],
      ['maxOpenTabs', 0, 1],
      ['largeFileThresholdMb', 1e9, 256],
      ['searchHistoryLimit', -5, 0],
      ['jsonIndent', null, 2],
      ['theme', 'dim', 'grey'],
      ['theme', 'sepia', 'system'],
      ['defaultEol', 'CR', 'CRLF'],
      ['defaultEol', 'LF', 'LF'],
      ['menuPosition', 'left', 'titlebar'],
      ['gitCompareBranch', 'split', 'split'],
      ['gitCompareBranch', 'SPLIT', 'tips'],
      ['wordWrap', 'true', false],
      ['restoreSession', 0, true],
      ['fontFamily', '   ', DEFAULT_SETTINGS.fontFamily],
      ['fontFamily', 'Iosevka', 'Iosevka'],
      ['scriptsDir', '  /home/u/scripts\n', '/home/u/scripts'],
      ['macrosDir', 42, ''],
      ['terminalShell', ' bash ', 'bash'],
      ['terminalCustom', 'fish\r\n--login\n', 'fish  --login'],
      ['lspDisabled', ['clangd', 3, null, 'gopls'], ['clangd', 'gopls']],
      ['lspDisabled', 'clangd', []],
      ['lspCommands', { clangd: 'clangd-15', gopls: 7 }, { clangd: 'clangd-15' }],
      ['lspCommands', ['x'], {}],
    ];
    for (const [key, stored, loaded] of cases) {
      expect(load({ [key]: stored })[key as keyof typeof DEFAULT_SETTINGS], `${key} = ${JSON.stringify(stored)}`).toEqual(
        loaded,
      );
    }
  });

  it('keeps unknown keys after the known ones and drops the removed feature', () => {
    const out = load({ futureOption: { nested: [1, 2] }, claudeEnabled: true, claudeModel: 'x', fontSize: 12 });
    const keys = Object.keys(out);
    expect(keys.slice(0, 34)).toEqual(Object.keys(DEFAULT_SETTINGS));
    expect(keys.slice(34)).toEqual(['futureOption']);
    expect(out.futureOption).toEqual({ nested: [1, 2] });
    expect(JSON.parse(JSON.stringify(out)).futureOption).toEqual({ nested: [1, 2] });
  });

  it('keeps a key named like an object member as a plain key', () => {
    const out = load(JSON.parse('{"__proto__": {"fontSize": 99}, "toString": 5}'));
    expect(Object.getPrototypeOf(out)).toBe(Object.prototype);
    expect(out.fontSize).toBe(14);
    const written = JSON.parse(JSON.stringify(out));
    expect(Object.hasOwn(written, '__proto__')).toBe(true);
    expect(written.toString).toBe(5);
  });
});

describe('sanitizeKeybindings', () => {
  it('keeps texts of one or two strokes, trimmed, and the empty text that unbinds', () => {
    expect(
      sanitizeKeybindings({
        'file.save': 'Ctrl+K Ctrl+S Ctrl+X',
        'file.open': '  Ctrl+O ',
        'file.new': '',
        'view.palette': 'Ctrl+K  M',
        'edit.undo': 5,
      }),
    ).toEqual({ 'file.open': 'Ctrl+O', 'file.new': '', 'view.palette': 'Ctrl+K  M' });
    expect(sanitizeKeybindings(['Ctrl+S'])).toEqual({});
    expect(sanitizeKeybindings('Ctrl+S')).toEqual({});
    expect(splitStrokes(' Ctrl+K   M ')).toEqual(['Ctrl+K', 'M']);
  });
});

describe('clampSetting', () => {
  it('clamps, rounds and refuses what is not a finite number', () => {
    expect(clampSetting(3.5, 1, 16, 4)).toBe(4);
    expect(clampSetting(Infinity, 1, 16, 4)).toBe(4);
  });
});
