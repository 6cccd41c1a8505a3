import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, type Settings } from '../settings';
import {
  commitNumber,
  emptyText,
  folderValue,
  modifiedCount,
  parseCollapsed,
  ROWS,
  rowVisible,
  SECTIONS,
  valueText,
  type Row,
} from './rows';

const settings = (change: Partial<Settings> = {}): Settings => ({ ...structuredClone(DEFAULT_SETTINGS), ...change }) as Settings;
const row = (id: string): Row => ROWS.find((r) => r.id === id) as Row;
const shown = (s: Settings, filter: string, modifiedOnly = false) =>
  ROWS.filter((r) => r.key !== undefined && rowVisible(r, s, { filter, modifiedOnly })).map((r) => r.id);

describe('the rows', () => {
  it('has a row for every setting, once, in a known section', () => {
    const keys = ROWS.flatMap((r) => (r.key ? [r.key] : []));
    const editedApart = new Set(['lspDisabled', 'lspCommands']);
    expect(new Set(keys).size).toBe(keys.length);
    expect(new Set([...keys, ...editedApart])).toEqual(new Set(Object.keys(DEFAULT_SETTINGS)));
    const ids = new Set(SECTIONS.map((x) => x.id));
    for (const r of ROWS) expect(ids.has(r.section)).toBe(true);
  });
});

describe('visibility', () => {
  it.each([
    ['wrap', ['wordWrap']],
    ['  WRAP ', ['wordWrap']],
    ['tab limit', ['maxOpenTabs']],
    ['gray', ['theme']],
    ['Files & tabs', ['restoreSession', 'maxOpenTabs', 'defaultEol', 'largeFileThresholdMb', 'bigHighlight', 'trustAllFolders']],
    ['pull request', []],
    ['no such words', []],
  ])('the filter %j shows %j', (filter, ids) => {
    expect(shown(settings(), filter)).toEqual(ids);
  });

  it('matches a hint that depends on the value, and only the value shown', () => {
    expect(shown(settings(), 'pull request')).toEqual([]);
    expect(shown(settings({ gitCompareBranch: 'split' }), 'pull request')).toEqual(['gitCompareBranch']);
  });

  it('shows only the changed rows with Modified on', () => {
    expect(shown(settings(), '', true)).toEqual([]);
    expect(shown(settings({ tabSize: 2, theme: 'dark' }), '', true)).toEqual(['theme', 'tabSize']);
    expect(shown(settings({ tabSize: 2, theme: 'dark' }), 'tab', true)).toEqual(['tabSize']);
  });

  it('shows the custom shell command only for the custom shell', () => {
    expect(rowVisible(row('terminalCustom'), settings(), { filter: '', modifiedOnly: false })).toBe(false);
    expect(rowVisible(row('terminalCustom'), settings({ terminalShell: 'custom' }), { filter: '', modifiedOnly: false })).toBe(true);
  });

  it.each([
    [{}, 0],
    [{ tabSize: 2 }, 1],
    [{ terminalCustom: 'fish' }, 0],
    [{ terminalCustom: 'fish', terminalShell: 'custom' }, 2],
    [{ lspDisabled: ['go'] }, 1],
    [{ lspDisabled: ['go'], lspCommands: { go: 'x' }, lspEnabled: false }, 1],
    [{ keybindings: { 'file.save': 'Ctrl+Alt+S' } }, 1],
  ] as Array<[Partial<Settings>, number]>)('counts %j as %i modified', (change, n) => {
    expect(modifiedCount(settings(change))).toBe(n);
  });

  it.each([
    [{ filter: '', modifiedOnly: true }, 'Every setting has its default value'],
    [{ filter: ' zzz ', modifiedOnly: false }, 'No settings match “zzz”'],
    [{ filter: 'zzz', modifiedOnly: true }, 'No settings match “zzz” among the modified ones'],
  ])('says %j when nothing shows', (v, text) => {
    expect(emptyText(v)).toBe(text);
  });
});

describe('value texts', () => {
  it.each([
    [true, 'On'],
    [false, 'Off'],
    ['', 'empty'],
    [[], 'empty'],
    [{}, 'empty'],
    [14, '14'],
    ['dark', 'dark'],
    ['x'.repeat(48), 'x'.repeat(48)],
    ['x'.repeat(49), `${'x'.repeat(47)}…`],
    [DEFAULT_SETTINGS.fontFamily, `${DEFAULT_SETTINGS.fontFamily.slice(0, 47)}…`],
  ])('%j reads %j', (value, text) => {
    expect(valueText(value)).toBe(text);
  });
});

describe('number commits', () => {
  it.each([
    ['0', { kind: 'apply', value: 1, clamped: true }],
    ['4.6', { kind: 'apply', value: 5, clamped: true }],
    ['8', { kind: 'apply', value: 8, clamped: false }],
    [' 16 ', { kind: 'apply', value: 16, clamped: false }],
    ['1e9', { kind: 'apply', value: 16, clamped: true }],
    ['-3', { kind: 'apply', value: 1, clamped: true }],
    ['', { kind: 'revert' }],
    ['abc', { kind: 'revert' }],
    ['Infinity', { kind: 'revert' }],
  ])('%j in 1–16 commits %j', (text, outcome) => {
    expect(commitNumber(text, 1, 16)).toEqual(outcome);
  });
});

describe('folders and stored page state', () => {
  it.each([
    ['/home/u/.config/Ombrix/macros', ''],
    ['/home/u/.config/Ombrix/macros//', ''],
    ['/home/u/.config/Ombrix/Macros', '/home/u/.config/Ombrix/Macros'],
    ['/srv/macros/', '/srv/macros'],
    ['  ', ''],
    ['/', '/'],
  ])('the folder %j is stored as %j', (typed, stored) => {
    expect(folderValue(typed, '/home/u/.config/Ombrix/macros')).toBe(stored);
  });

  it.each([
    [null, []],
    ['not json', []],
    ['{"a":1}', []],
    ['["editor", "nope", 3, "git"]', ['editor', 'git']],
  ])('reads the collapsed sections %j as %j', (text, ids) => {
    expect([...parseCollapsed(text)]).toEqual(ids);
  });
});
