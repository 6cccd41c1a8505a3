import { describe, expect, it } from 'vitest';
import { csvToJson, detectDelimiter, jsonToCsv, parseCsv, topLevelKeys } from './csv';

const records = (text: string) => {
  const out = csvToJson(text);
  if (!out.ok) throw new Error(out.error);
  return { rows: JSON.parse(out.text), warnings: out.warnings, count: out.rows };
};

describe('CSV to JSON', () => {
  it('keeps a quoted comma and line break inside one cell', () => {
    const { rows, warnings } = records('name,note\n"Smith, J","line one\nline ""two"""\nBo,x\r\n');
    expect(rows).toEqual([
      { name: 'Smith, J', note: 'line one\nline "two"' },
      { name: 'Bo', note: 'x' },
    ]);
    expect(warnings).toEqual([]);
  });

  it.each([
    ['semicolon', 'a;b;c\n1;2;3\n4;5;6', 'Detected semicolon-separated values.'],
    ['tab', 'a\tb\n1\t2', 'Detected tab-separated values.'],
    ['pipe', 'a|b\n1|2', 'Detected pipe-separated values.'],
  ])('detects %s-separated values and says so', (_name, text, warning) => {
    const { rows, warnings } = records(text);
    expect(Object.keys(rows[0])).toEqual(text.startsWith('a;') ? ['a', 'b', 'c'] : ['a', 'b']);
    expect(warnings).toEqual([warning]);
  });

  it('renames empty and repeated header names and keeps surplus cells', () => {
    const { rows, warnings } = records('id,,id\n1,2,3,4,5\n6\n');
    expect(rows).toEqual([
      { id: '1', column_2: '2', id_2: '3', _extra: ['4', '5'] },
      { id: '6', column_2: '', id_2: '' },
    ]);
    expect(warnings).toEqual([
      '2 header names were empty or duplicated and renamed (e.g. "name_2").',
      '1 row has more cells than the header; the surplus is kept under "_extra".',
      '1 row has fewer cells than the header; missing cells are empty strings.',
    ]);
  });

  it('drops blank lines and a byte order mark', () => {
    const { rows, count } = records('\uFEFFa,b\n\n  \t\n1,2\n');
    expect(rows).toEqual([{ a: '1', b: '2' }]);
    expect(count).toBe(1);
  });

  it.each([
    ['', 'The document is empty.'],
    [' \n\t', 'The document is empty.'],
    ['just words\nmore words', 'This does not look like CSV or TSV (no comma-, semicolon-, tab- or pipe-separated columns).'],
    ['a,b,c\n', 'Only a header row was found; there are no data rows to convert.'],
  ])('refuses %j', (text, error) => {
    expect(csvToJson(text)).toEqual({ ok: false, error });
  });

  it('picks the delimiter with the most regular columns', () => {
    expect(detectDelimiter('a,b;c\n1,2;3\n4,5;6')).toBe(',');
    expect(detectDelimiter('a;b;c\n1;2;3')).toBe(';');
    expect(detectDelimiter('nothing here')).toBe(',');
    expect(parseCsv('a,"b\nc"\n\nd', ',')).toEqual([['a', 'b\nc'], ['d']]);
  });
});

describe('JSON to CSV', () => {
  it('turns one object into a header and one line', () => {
    expect(jsonToCsv('{"a": 1, "b": "x"}')).toMatchObject({ ok: true, text: 'a,b\n1,x', rows: 1, columns: 2 });
  });

  it('collects columns in first-met order and quotes what needs it', () => {
    const out = jsonToCsv('[{"a": "x,y", "b": null}, {"c": {"d": [1]}, "a": "say \\"hi\\"", "e": "l1\\nl2"}]');
    expect(out).toMatchObject({
      ok: true,
      text: 'a,b,c,e\n"x,y",,,\n"say ""hi""",,"{""d"":[1]}","l1\nl2"',
      rows: 2,
      columns: 4,
    });
  });

  it('refuses what is not objects', () => {
    expect(jsonToCsv('[{"a": 1}, [2]]')).toEqual({ ok: false, error: 'Expected an object or an array of objects.' });
    expect(jsonToCsv('null')).toEqual({ ok: false, error: 'Expected an object or an array of objects.' });
    expect(jsonToCsv('{oops}').ok).toBe(false);
  });
});

describe('top-level keys', () => {
  it.each([
    ['{"a": 1, "b": 2}', ['a', 'b']],
    ['[{"x": 1}, {"y": 2}]', ['x']],
    ['[[5, 6]]', ['0', '1']],
    ['[]', []],
  ])('reads %s', (text, keys) => expect(topLevelKeys(text)).toEqual({ ok: true, keys }));

  it('refuses scalars', () => expect(topLevelKeys('"s"')).toEqual({ ok: false, error: 'Root value has no keys.' }));
});
