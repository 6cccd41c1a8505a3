import { describe, expect, it } from 'vitest';
import { fits, parseWhen, restrictionText, sanitizeFileName } from './header';
import { clampTimes } from './run';

describe('header restrictions', () => {
  it.each([
    ['// @languages JSON, YAML\n', { languages: ['JSON', 'YAML'], extensions: [] }],
    ['  //@extensions: .csv .tsv\n', { languages: [], extensions: ['.csv', '.tsv'] }],
    ['// @LANGUAGE Markdown\n// @extension .md\n', { languages: ['Markdown'], extensions: ['.md'] }],
    ['// plain comment\ndoc.text = 1', undefined],
    [`${'\n'.repeat(20)}// @languages JSON`, undefined],
    [`${'\n'.repeat(19)}// @languages JSON`, { languages: ['JSON'], extensions: [] }],
  ])('%j', (source, when) => {
    expect(parseWhen(source)).toEqual(when);
  });

  const csv = { languages: [], extensions: ['.csv'] };
  it.each([
    [undefined, null, true],
    [csv, null, false],
    [csv, { language: 'Plain Text', path: '/d/a.txt', name: 'a.txt' }, false],
    [csv, { language: 'Plain Text', path: '/d/A.CSV', name: 'A.CSV' }, true],
    [csv, { language: 'Plain Text', path: null, name: 'Untitled.csv' }, true],
    [{ languages: ['JSON'], extensions: [] }, { language: 'JSON', path: null, name: 'x' }, true],
    [{ languages: ['JSON'], extensions: [] }, { language: 'json', path: null, name: 'x' }, false],
  ])('fits %j %j', (when, doc, expected) => {
    expect(fits(when, doc)).toBe(expected);
  });

  it.each([
    [{ languages: ['JSON', 'YAML'], extensions: ['.csv', '.tsv'] }, 'JSON / YAML or .csv, .tsv files only'],
    [{ languages: [], extensions: ['.csv'] }, '.csv files only'],
    [{ languages: ['JSON'], extensions: [] }, 'JSON only'],
  ])('restriction text %j', (when, text) => {
    expect(restrictionText(when)).toBe(text);
  });
});

describe('file names', () => {
  it.each([
    ['a/b:c', 'a_b_c'],
    ['<x>|"y"?*', '_x___y___'],
    ['  spaced  ', 'spaced'],
    ['tab\there', 'tab_here'],
    ['.env', '_env'],
    ['..', '_.'],
    ['', 'untitled'],
    ['   ', 'untitled'],
    ['Macro 1', 'Macro 1'],
  ])('%j → %j', (name, file) => {
    expect(sanitizeFileName(name)).toBe(file);
  });

  it.each([
    ['1', 1],
    ['0', 1],
    ['-5', 1],
    ['abc', 1],
    ['', 1],
    ['2.9', 2],
    ['100000', 100000],
    ['100001', 100000],
  ])('repeat count %j → %d', (value, n) => {
    expect(clampTimes(value)).toBe(n);
  });
});
