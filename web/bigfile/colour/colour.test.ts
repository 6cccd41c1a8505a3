import { describe, expect, it } from 'vitest';
import {
  byteSpanToText,
  clipLongLine,
  detectLineKind,
  fitColumnWidths,
  gridSeparator,
  looksNumeric,
  mergeTokens,
  showCarriageReturns,
  splitFields,
  tokenizeLine,
  type LineKind,
} from './index';

/** The coloured pieces of a line as [text, class] pairs, in order. */
function pieces(kind: LineKind, line: string): Array<[string, string]> {
  return tokenizeLine(kind, line).map((t) => [line.slice(t.from, t.to), t.cls]);
}

describe('detectLineKind', () => {
  const syslog = ['Dec 19 10:00:01 host sshd[12]: Accepted key', 'Dec 19 10:00:02 host cron[7]: job done'];
  it.each([
    ['app.LOG', [], 'log'],
    ['data.ndjson', [], 'json'],
    ['table.TSV', [], 'tsv'],
    ['page.xhtml', [], 'xml'],
    ['build.rs', [], 'code'],
    ['setup.py', [], 'script'],
    ['app.properties', [], 'ini'],
    ['trace', ['2024-01-02 10:00:00 started', '', '2024-01-02 10:00:01 ready'], 'log'],
    ['messages', syslog, 'log'],
    ['events', ['[2024-01-02T10:00:00.123Z] up', 'plain', 'plain', '[02/01/2024 10:00] x'], 'log'],
    ['levels', ['worker ERROR x', 'worker INFO y', 'worker DEBUG z', 'other'], 'log'],
    ['dump', ['{"a": 1}', '{"b": [2]}', '  ["c", 3]', '{"d": 4}', '{"e": 5}'], 'json'],
    ['feed', ['<item>', '  <title>x</title>', '</item>'], 'xml'],
    ['notes', ['just some text', 'and more'], null],
    ['blank', ['', '   '], null],
    ['words', ['an error happened', 'error again'], null],
  ] as const)('%s with %j is %s', (name, sample, kind) => {
    expect(detectLineKind(name, sample)).toBe(kind);
  });

  it('looks at no more than the first 40 non-blank lines', () => {
    const sample = [...Array(40).fill('plain text'), ...Array(100).fill('2024-01-02 10:00:00 x')];
    expect(detectLineKind('big', sample)).toBeNull();
  });
});

describe('tokenizeLine', () => {
  it('colours a log line: time, the first level only, keys and numbers', () => {
    expect(pieces('log', '2024-01-02 10:00:00 ERROR failed: x=1 WARN')).toEqual([
      ['2024-01-02 10:00:00', 'time'],
      ['ERROR', 'lvl-err'],
      ['failed', 'key'],
      ['x', 'key'],
      ['1', 'num'],
    ]);
  });

  it('colours tags, quoted text and leaves dotted names and glued numbers alone', () => {
    expect(pieces('log', '[main] com.app.INFO "a \\" b" took 12.5ms v2 at 3.4.1 WARNING:x')).toEqual([
      ['[main]', 'tag'],
      ['"a \\" b"', 'str'],
      ['3.4.1', 'num'],
      ['WARNING', 'lvl-warn'],
    ]);
    // A "[" whose "]" lies more than 80 characters away is no tag.
    expect(pieces('log', `[${'x'.repeat(90)}]`)).toEqual([]);
  });

  it('colours a JSON record: keys, values and punctuation', () => {
    expect(pieces('json', '{"a": 1, "b": "c"}')).toEqual([
      ['{', 'punc'],
      ['"a"', 'key'],
      [':', 'punc'],
      ['1', 'num'],
      [',', 'punc'],
      ['"b"', 'key'],
      [':', 'punc'],
      ['"c"', 'str'],
      ['}', 'punc'],
    ]);
    expect(pieces('json', '[-2.5e3, true, null, nope, - ] // end')).toEqual([
      ['[', 'punc'],
      ['-2.5e3', 'num'],
      [',', 'punc'],
      ['true', 'bool'],
      [',', 'punc'],
      ['null', 'bool'],
      [',', 'punc'],
      [',', 'punc'],
      ['-', 'num'],
      [']', 'punc'],
      ['// end', 'com'],
    ]);
  });

  it('colours csv fields by column, a quoted field with its comma as one', () => {
    expect(pieces('csv', 'id,"a, ""b""",,7,8,9,10')).toEqual([
      ['id', 'col0'],
      [',', 'punc'],
      ['"a, ""b"""', 'col1'],
      [',', 'punc'],
      [',', 'punc'],
      ['7', 'col3'],
      [',', 'punc'],
      ['8', 'col4'],
      [',', 'punc'],
      ['9', 'col5'],
      [',', 'punc'],
      ['10', 'col0'],
    ]);
    expect(pieces('tsv', 'a\t"b\tc"')).toEqual([
      ['a', 'col0'],
      ['\t', 'punc'],
      ['"b', 'col1'],
      ['\t', 'punc'],
      ['c"', 'col2'],
    ]);
  });

  it('colours markup: tags, attributes, values and comments, not the text between', () => {
    expect(pieces('xml', '<a:b x-y="1" z=\'2\'/>text<!-- c --></a:b>')).toEqual([
      ['<', 'punc'],
      ['a:b', 'tagname'],
      ['x-y', 'attr'],
      ['=', 'punc'],
      ['"1"', 'str'],
      ['z', 'attr'],
      ['=', 'punc'],
      ["'2'", 'str'],
      ['/', 'punc'],
      ['>', 'punc'],
      ['<!-- c -->', 'com'],
      ['</', 'punc'],
      ['a:b', 'tagname'],
      ['>', 'punc'],
    ]);
    expect(pieces('xml', '<?xml version="1.0"?>')).toEqual([
      ['<?', 'punc'],
      ['xml', 'tagname'],
      ['version', 'attr'],
      ['=', 'punc'],
      ['"1.0"', 'str'],
      ['?', 'punc'],
      ['>', 'punc'],
    ]);
  });

  it('colours SQL: keywords in any case, NULL as a literal, names, strings, numbers, comments', () => {
    expect(pieces('sql', "SELECT `id`, name FROM t WHERE v IS NULL AND n > 10.5 /* x */ -- rest")).toEqual([
      ['SELECT', 'kw'],
      ['`id`', 'key'],
      ['FROM', 'kw'],
      ['WHERE', 'kw'],
      ['IS', 'kw'],
      ['NULL', 'bool'],
      ['AND', 'kw'],
      ['10.5', 'num'],
      ['/* x */', 'com'],
      ['-- rest', 'com'],
    ]);
  });

  it.each([
    ['key: value # note', [['key', 'key'], [':', 'punc'], ['value', 'str'], ['# note', 'com']]],
    ['  - - name: "x y"', [['-', 'punc'], ['-', 'punc'], ['name', 'key'], [':', 'punc'], ['"x y"', 'str']]],
    ['port: 8_080', [['port', 'key'], [':', 'punc'], ['8_080', 'num']]],
    ['on: Off', [['on', 'key'], [':', 'punc'], ['Off', 'bool']]],
    ['url: http://x#frag', [['url', 'key'], [':', 'punc'], ['http://x#frag', 'str']]],
    ['- 0x1F', [['-', 'punc'], ['0x1F', 'num']]],
    ['http://example', [['http://example', 'str']]],
    ['---', [['---', 'punc']]],
    ['   # all comment', [['# all comment', 'com']]],
    ['', []],
  ])('yaml %j', (line, expected) => {
    expect(pieces('yaml', line)).toEqual(expected);
  });

  it.each([
    ['[server] ; main', [['[server]', 'tag'], ['; main', 'com']]],
    ['  name = "Ombrix" # app', [['name', 'key'], ['=', 'punc'], ['"Ombrix"', 'str'], ['# app', 'com']]],
    ['timeout: 30', [['timeout', 'key'], [':', 'punc'], ['30', 'num']]],
    ['enabled=yes', [['enabled', 'key'], ['=', 'punc'], ['yes', 'bool']]],
    ['; off', [['; off', 'com']]],
    ['loose words', [['loose words', 'str']]],
  ])('ini %j', (line, expected) => {
    expect(pieces('ini', line)).toEqual(expected);
  });

  it('colours code and scripts with their own comment characters', () => {
    expect(pieces('code', 'const x = "a" + 0x1f; /* c */ if (null) return // done')).toEqual([
      ['const', 'kw'],
      ['"a"', 'str'],
      ['0x1f', 'num'],
      ['/* c */', 'com'],
      ['if', 'kw'],
      ['null', 'bool'],
      ['return', 'kw'],
      ['// done', 'com'],
    ]);
    expect(pieces('script', "def f(): return None # 'x'")).toEqual([
      ['def', 'kw'],
      ['return', 'kw'],
      ['None', 'bool'],
      ["# 'x'", 'com'],
    ]);
  });

  it('colours only the first 4,000 characters of a long line', () => {
    const line = '1 '.repeat(5_000);
    const tokens = tokenizeLine('log', line);
    expect(tokens).toHaveLength(2_000);
    expect(tokens[tokens.length - 1]!.to).toBeLessThanOrEqual(4_000);
  });

  it('gives ordered tokens that never overlap, for every kind', () => {
    const kinds: LineKind[] = ['json', 'log', 'csv', 'tsv', 'xml', 'sql', 'yaml', 'ini', 'code', 'script'];
    const lines = ['{"a":[1,"x\\"y"]}', '<a b="c">d</a>', 'x = "unterminated', "a,'b',\"c\"\"\",d", '-- #; [x] 1.2.3 é€'];
    for (const kind of kinds) {
      for (const line of lines) {
        let at = 0;
        for (const t of tokenizeLine(kind, line)) {
          expect(t.from).toBeGreaterThanOrEqual(at);
          expect(t.to).toBeGreaterThan(t.from);
          expect(t.to).toBeLessThanOrEqual(line.length);
          at = t.to;
        }
      }
    }
  });
});

describe('mergeTokens', () => {
  it('splits at token and match bounds and joins equal neighbours', () => {
    const text = 'key: value';
    const tokens = [
      { from: 0, to: 3, cls: 'key' },
      { from: 3, to: 4, cls: 'punc' },
      { from: 5, to: 10, cls: 'str' },
    ];
    expect(mergeTokens(text, tokens, { start: 2, end: 7 })).toEqual([
      { text: 'ke', cls: 'key', hit: false },
      { text: 'y', cls: 'key', hit: true },
      { text: ':', cls: 'punc', hit: true },
      { text: ' ', cls: null, hit: true },
      { text: 'va', cls: 'str', hit: true },
      { text: 'lue', cls: 'str', hit: false },
    ]);
    expect(mergeTokens('abc', [], null)).toEqual([{ text: 'abc', cls: null, hit: false }]);
    // A match reaching past the drawn text is cut at its end.
    expect(mergeTokens('ab', [], { start: 1, end: 9 })).toEqual([
      { text: 'a', cls: null, hit: false },
      { text: 'b', cls: null, hit: true },
    ]);
  });
});

describe('line positions', () => {
  it.each([
    ['ascii', 'hello', 1, 3, { start: 1, end: 4 }],
    ['after two- and three-byte characters', 'é€x', 5, 1, { start: 2, end: 3 }],
    ['a column inside a character starts at the next one', 'é€x', 3, 1, { start: 2, end: 2 }],
    ['a surrogate pair is one character of four bytes', 'a😀b', 5, 1, { start: 3, end: 4 }],
    ['a match running past the end ends there', 'abc', 1, 10, { start: 1, end: 3 }],
    ['a column at the very end', 'abc', 3, 0, { start: 3, end: 3 }],
    ['a column beyond the text', 'abc', 4, 1, null],
  ])('byteSpanToText: %s', (_name, text, col, len, expected) => {
    expect(byteSpanToText(text, col, len)).toEqual(expected);
  });

  it('cuts long lines without splitting a surrogate pair, and shows carriage returns', () => {
    expect(clipLongLine('abcdef', 4)).toEqual({ shown: 'abcd', omitted: 2 });
    expect(clipLongLine('abc😀d', 4)).toEqual({ shown: 'abc', omitted: 3 });
    expect(clipLongLine('x'.repeat(20_000))).toEqual({ shown: 'x'.repeat(20_000), omitted: 0 });
    expect(showCarriageReturns('a\rb\r')).toBe('a\u240db\u240d');
  });
});

describe('grid', () => {
  it('takes the separator from the name', () => {
    expect(['a.CSV', 'b.tsv', 'c.Tab', 'd.txt', 'csv'].map(gridSeparator)).toEqual([',', '\t', '\t', null, null]);
  });

  it('splits a quoted csv field holding a comma and a doubled quote as one field', () => {
    expect(splitFields('1,"a, ""b"" c",x', ',')).toEqual([
      { text: '1', start: 0, end: 1 },
      { text: 'a, "b" c', start: 2, end: 14 },
      { text: 'x', start: 15, end: 16 },
    ]);
    expect(splitFields('"q"tail,', ',')).toEqual([
      { text: 'qtail', start: 0, end: 7 },
      { text: '', start: 8, end: 8 },
    ]);
    expect(splitFields('', ',')).toEqual([{ text: '', start: 0, end: 0 }]);
    expect(splitFields('"a\tb', '\t').map((f) => f.text)).toEqual(['"a', 'b']);
  });

  it.each([
    ['1,234.5', true],
    ['-.5', true],
    [' 42 ', true],
    ['+1.5e-3', true],
    ['1,234,567', true],
    ['1,23', false],
    ['12,3456', false],
    ['1.2.3', false],
    ['', false],
    ['abc', false],
  ])('looksNumeric(%j) is %s', (text, expected) => {
    expect(looksNumeric(text)).toBe(expected);
  });

  it('grows column widths within 3..40 and never shrinks them', () => {
    const row = (...texts: string[]) => splitFields(texts.join(','), ',');
    let widths = fitColumnWidths([], [row('id', 'a name')]);
    expect(widths).toEqual([3, 6]);
    widths = fitColumnWidths(widths, [row('1', 'x'), row('12345', 'y'.repeat(60), 'z')]);
    expect(widths).toEqual([5, 40, 3]);
    const same = fitColumnWidths(widths, [row('1', 'short')]);
    expect(same).toBe(widths);
  });
});
