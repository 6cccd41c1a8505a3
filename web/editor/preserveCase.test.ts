import { describe, expect, it } from 'vitest';
import { expandReplacement, preserveCaseText } from './preserveCase';

describe('preserveCaseText', () => {
  it.each([
    ['FOO', 'bar', 'BAR'],
    ['Foo', 'bar', 'Bar'],
    ['foo', 'Bar', 'bar'],
    ['fOO', 'Bar', 'Bar'],
    ['F', 'bar', 'Bar'],
    ['f', 'BAR', 'bar'],
    ['FOO_1', 'bar', 'BAR'],
    ['123', 'Bar', 'Bar'],
    ['fooBar', 'bazQux', 'bazQux'],
    ['ÉTÉ', 'hiver', 'HIVER'],
    ['Été', 'hiver', 'Hiver'],
    ['Foo', '', ''],
    ['Foo', '😀x', '😀x'],
  ])('%s with %s gives %s', (matched, replacement, expected) => {
    expect(preserveCaseText(matched, replacement)).toBe(expected);
  });
});

describe('expandReplacement', () => {
  const m = (...parts: string[]) => parts;

  it('uses a literal replacement as typed', () => {
    expect(expandReplacement('a\\n$1', 'literal', m('x', 'y'))).toBe('a\\n$1');
  });

  it('expands escapes outside literal mode, a doubled backslash first', () => {
    expect(expandReplacement('a\\nb\\tc\\r\\\\n', 'escapes', m('x'))).toBe('a\nb\tc\r\\n');
    expect(expandReplacement('$1', 'escapes', m('x'))).toBe('$1');
  });

  it.each([
    ['[$1]', ['ab', 'a'], '[a]'],
    ['$&-$&', ['ab'], 'ab-ab'],
    ['$$1', ['ab', 'a'], '$1'],
    ['$12', ['ab', 'a'], 'a2'],
    ['$12', ['ab', ...'abcdefghijkl'], 'l'],
    ['$0', ['ab', 'a'], '$0'],
    ['$3', ['ab', 'a'], '$3'],
    ['$2', ['ab', 'a', undefined as unknown as string], ''],
    ['\\t$1', ['ab', 'a'], '\ta'],
  ])('%s with groups %j gives %j', (replacement, groups, expected) => {
    expect(expandReplacement(replacement, 'regex', groups)).toBe(expected);
  });
});
