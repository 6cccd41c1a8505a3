import { describe, expect, it } from 'vitest';
import { closeManyQuestion, normalizeEol, parseUnmappable, unmappableClause } from './save';
import { closeListText, planTabLimit, type LimitTab } from './tabLimit';

describe('saving', () => {
  it('writes every line break as the tab line ending', () => {
    expect(normalizeEol('a\nb\r\nc\rd', 'CRLF')).toBe('a\r\nb\r\nc\r\nd');
    expect(normalizeEol('a\nb\r\nc\rd', 'LF')).toBe('a\nb\nc\nd');
    expect(normalizeEol('a\r\n\r\nb', 'CR')).toBe('a\r\rb');
  });

  it('reads the unmappable-character text and words the question', () => {
    const one = parseUnmappable('UNMAPPABLE\t1\t\u20ac\t3\tISO-8859-2');
    expect(one).toEqual({ count: 1, first: '\u20ac', line: 3, encoding: 'ISO-8859-2' });
    expect(unmappableClause(one!)).toBe(
      '"\u20ac" (line 3), which ISO-8859-2 has no code for. Saving in ISO-8859-2 would replace it',
    );
    const many = parseUnmappable('Error: UNMAPPABLE\t1200\t\ud83d\ude00\t2\tShift_JIS');
    expect(unmappableClause(many!)).toBe(
      `${(1200).toLocaleString()} characters that Shift_JIS has no code for, the first is "\ud83d\ude00" on line 2. Saving in Shift_JIS would replace them`,
    );
    expect(parseUnmappable('/x: Permission denied (os error 13)')).toBeNull();
    expect(parseUnmappable('UNMAPPABLE without fields')).toBeNull();
  });
});

describe('closing', () => {
  it('names the first eight of many dirty tabs', () => {
    const names = Array.from({ length: 12 }, (_, i) => `f${i + 1}.txt`);
    const q = closeManyQuestion(names);
    expect(q.title).toBe('Save changes to 12 files?');
    expect(q.message).toBe(`${names.slice(0, 8).join(', ')} and 4 more. Your changes will be lost if you don't save them.`);
    expect(q.saveLabel).toBe('Save All');
    expect(closeManyQuestion(['a.txt'])).toEqual({
      title: 'Save changes to a.txt?',
      message: "Your changes will be lost if you don't save them.",
      saveLabel: 'Save',
    });
  });
});

describe('the tab limit plan', () => {
  const t = (id: string, used: number, busy = false): LimitTab => ({ id, name: `${id}.txt`, used, busy });

  it('closes the least recently used clean tabs', () => {
    // Activated B, C, A: B is the least recently used.
    const tabs = [t('A', 3), t('B', 1), t('C', 2)];
    expect(planTabLimit(tabs, 1, 3, new Set()).close.map((x) => x.id)).toEqual(['B']);
    expect(planTabLimit(tabs, 1, 4, new Set())).toEqual({ fit: 1, close: [] });
    expect(planTabLimit(tabs, 0, 1, new Set())).toEqual({ fit: 0, close: [] });
  });

  it('opens only what fits when busy and protected tabs must stay', () => {
    expect(planTabLimit([t('A', 1, true), t('B', 2, true)], 1, 2, new Set())).toEqual({ fit: 0, close: [] });
    const plan = planTabLimit([t('clean', 1), t('dirty', 2, true)], 5, 4, new Set());
    expect(plan.fit).toBe(3);
    expect(plan.close.map((x) => x.id)).toEqual(['clean']);
    expect(planTabLimit([t('P', 1), t('Q', 2)], 1, 2, new Set(['P'])).close.map((x) => x.id)).toEqual(['Q']);
    // Never-activated tabs (0) go first, in tab order.
    expect(planTabLimit([t('X', 0), t('Y', 0), t('Z', 5)], 2, 3, new Set()).close.map((x) => x.id)).toEqual(['X', 'Y']);
  });

  it('lists at most eight tabs to close', () => {
    const names = Array.from({ length: 10 }, (_, i) => `t${i}`);
    expect(closeListText(names).split('\n')).toEqual([...names.slice(0, 8).map((n) => `\u2022 ${n}`), '\u2026 and 2 more']);
  });
});
