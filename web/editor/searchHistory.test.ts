import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../testing/slices';

vi.mock('../core/shell', () => import('../core/testShell'));

import { fakeShell } from '../core/testShell';
import { HISTORY_FILE, HISTORY_TEXT_MAX, mergeHistory, sanitiseHistoryList, withUse } from './searchHistory';
import { entriesText, historyEntryLabel, historyEntryTooltip, placeHistoryMenu, usedTitle } from './HistoryMenu';

describe('sanitiseHistoryList', () => {
  it('keeps valid entries once, repairs their fields and drops the rest', () => {
    const long = 'x'.repeat(HISTORY_TEXT_MAX + 1);
    const list = sanitiseHistoryList([
      { text: 'a', at: 5, count: 3.7 },
      { text: 'a', at: 9, count: 1 },
      { text: 'b', at: 'soon', count: 0 },
      { text: '', at: 1, count: 1 },
      { text: long, at: 1, count: 1 },
      { text: 'x'.repeat(HISTORY_TEXT_MAX) },
      'c',
      null,
      [],
      { text: 'd', at: Number.POSITIVE_INFINITY, count: -2 },
    ]);
    expect(list.map((e) => [e.text.length > 3 ? e.text.length : e.text, e.at, e.count])).toEqual([
      ['a', 5, 3],
      ['b', 0, 1],
      [HISTORY_TEXT_MAX, 0, 1],
      ['d', 0, 1],
    ]);
  });

  it('gives an empty list for anything that is not a list', () => {
    expect(sanitiseHistoryList({ text: 'a' })).toEqual([]);
    expect(sanitiseHistoryList(undefined)).toEqual([]);
  });
});

describe('withUse', () => {
  it('moves a remembered text to the front and counts it', () => {
    const list = [
      { text: 'a', at: 1, count: 1 },
      { text: 'b', at: 2, count: 4 },
    ];
    expect(withUse(list, 'b', 10, 0)).toEqual([
      { text: 'b', at: 10, count: 5 },
      { text: 'a', at: 1, count: 1 },
    ]);
  });

  it('drops the oldest entry beyond the limit and never keeps an over-long text', () => {
    let list = withUse([], 'one', 1, 3);
    list = withUse(list, 'two', 2, 3);
    list = withUse(list, 'three', 3, 3);
    list = withUse(list, 'four', 4, 3);
    expect(list.map((e) => e.text)).toEqual(['four', 'three', 'two']);
    expect(withUse(list, 'y'.repeat(HISTORY_TEXT_MAX + 1), 5, 3)).toBe(list);
  });
});

describe('mergeHistory', () => {
  it('puts the entries added in memory before the file entries', () => {
    const memory = { find: [{ text: 'new', at: 9, count: 1 }], replace: [] };
    const file = {
      find: [
        { text: 'old', at: 1, count: 2 },
        { text: 'new', at: 1, count: 7 },
      ],
      replace: [{ text: 'r', at: 1, count: 1 }],
    };
    expect(mergeHistory(memory, file, 0)).toEqual({
      find: [
        { text: 'new', at: 9, count: 1 },
        { text: 'old', at: 1, count: 2 },
      ],
      replace: [{ text: 'r', at: 1, count: 1 }],
    });
  });
});

describe('searchHistory with the application data file', () => {
  beforeEach(async () => {
    await freshModules();
    vi.useFakeTimers();
    fakeShell.invoke.mockClear();
    fakeShell.error = null;
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  async function fresh() {
    const { appStore: store } = await import('../core/store');
    const { searchHistory } = await import('./searchHistory');
    return { store, searchHistory };
  }

  it('reads the file once, merges it behind new entries, and writes the whole model 1 s after the last change', async () => {
    fakeShell.answer = JSON.stringify({ find: [{ text: 'from file', at: 3, count: 2 }], replace: 'bad' });
    const { store, searchHistory } = await fresh();
    searchHistory.add('find', 'typed');
    await searchHistory.load();
    expect(store.getState().searchHistory.find.map((e) => e.text)).toEqual(['typed', 'from file']);
    searchHistory.add('replace', 'with');
    await vi.advanceTimersByTimeAsync(900);
    const writes = () => fakeShell.invoke.mock.calls.filter(([cmd]) => cmd === 'app_write');
    expect(writes()).toHaveLength(0);
    searchHistory.add('find', 'again');
    await vi.advanceTimersByTimeAsync(999);
    expect(writes()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes()).toHaveLength(1);
    const [, args] = writes()[0];
    expect(args.name).toBe(HISTORY_FILE);
    const saved = JSON.parse(args.content);
    expect(saved.find.map((e: { text: string }) => e.text)).toEqual(['again', 'typed', 'from file']);
    expect(saved.replace.map((e: { text: string }) => e.text)).toEqual(['with']);
    expect(fakeShell.invoke.mock.calls.filter(([cmd]) => cmd === 'app_read')).toHaveLength(1);
  });

  it('keeps working in memory when the file cannot be read or written', async () => {
    fakeShell.error = 'unknown command: app_read';
    const { store, searchHistory } = await fresh();
    searchHistory.add('find', 'x');
    await searchHistory.load();
    await vi.advanceTimersByTimeAsync(1000);
    expect(store.getState().searchHistory.find.map((e) => e.text)).toEqual(['x']);
  });

  it('applies the limit setting to both lists', async () => {
    fakeShell.answer = null;
    const { store, searchHistory } = await fresh();
    for (const text of ['a', 'b', 'c', 'd']) searchHistory.add('find', text);
    store.getState().updateSettings({ searchHistoryLimit: 2 });
    searchHistory.applyLimit();
    expect(store.getState().searchHistory.find.map((e) => e.text)).toEqual(['d', 'c']);
    searchHistory.clear();
    expect(store.getState().searchHistory).toEqual({ find: [], replace: [] });
  });
});

describe('history menu texts', () => {
  it('shows entries on one line and whitespace-only texts by their size', () => {
    expect(historyEntryLabel('a\r\nb\nc')).toBe('a ⏎ b ⏎ c');
    expect(historyEntryLabel('   ')).toBe('(3 whitespace characters)');
    expect(historyEntryLabel('\t')).toBe('(1 whitespace character)');
    expect(historyEntryLabel('z'.repeat(301))).toBe(`${'z'.repeat(300)}…`);
    expect(historyEntryTooltip('q'.repeat(2001))).toHaveLength(2001);
  });

  it('counts uses and suggests a macro from ten uses on', () => {
    expect(usedTitle(2)).toBe('Used 2 times');
    expect(usedTitle(12)).toBe('Used 12 times. Running this often? A macro or script could do it for you.');
    expect([entriesText(1), entriesText(0), entriesText(1200)]).toEqual(['1 entry', '0 entries', '1,200 entries']);
  });

  it('opens above the field only when below is short and above is longer', () => {
    const win = { width: 1000, height: 800 };
    expect(placeHistoryMenu({ left: 990, top: 100, bottom: 130, width: 200 }, win)).toEqual({
      left: 1000 - 6 - 260,
      top: 134,
      width: 260,
      maxHeight: 360,
    });
    const low = placeHistoryMenu({ left: 10, top: 700, bottom: 730, width: 300 }, win);
    expect(low).toEqual({ left: 10, bottom: 104, width: 300, maxHeight: 360 });
    const mid = placeHistoryMenu({ left: 10, top: 150, bottom: 620, width: 300 }, win);
    expect(mid.top).toBe(624);
    expect(mid.maxHeight).toBe(800 - 6 - 620 - 4 - 4);
  });
});
