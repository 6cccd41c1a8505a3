// @vitest-environment node
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { ENCODINGS } from '../files';
import LABELS from './encoding-labels.json';
import { encodingForLabel } from './encodings';

describe('encodings the interface accepts', () => {
  it('are exactly the back end label table', () => {
    const digests = JSON.parse(readFileSync(new URL('../../tests/text/data/index_digests.json', import.meta.url), 'utf8'));
    expect(LABELS).toEqual(digests.labels.names);
  });

  it('resolve labels as the standard does and refuse the rest', () => {
    const cases: Array<[string, string | null]> = [
      ['UTF-8', 'UTF-8'],
      ['  utf8\n', 'UTF-8'],
      ['ISO-8859-1', 'windows-1252'],
      ['Latin1', 'windows-1252'],
      ['utf-16', 'UTF-16LE'],
      ['shift_jis', 'Shift_JIS'],
      ['x-user-defined', 'x-user-defined'],
      ['iso-2022-kr', null],
      ['replacement', null],
      ['utf-7', null],
      ['', null],
      ['toString', null],
      ['windows-1252\u00a0', null],
    ];
    for (const [label, name] of cases) expect(encodingForLabel(label), label).toBe(name);
    for (const offered of ENCODINGS) expect(encodingForLabel(offered), offered).not.toBeNull();
  });
});
