import { describe, expect, it } from 'vitest';
import type { DocumentRecord } from '../files';
import { needsSavePromptOnExit } from './hotExit';

const tab = (kind: DocumentRecord['kind'], dirty: boolean): DocumentRecord => ({
  id: 'x',
  kind,
  path: '/x',
  name: 'x',
  dirty,
  encoding: 'UTF-8',
  bom: false,
  eol: 'LF',
  language: 'Plain Text',
  readonly: false,
  modifiedMs: 0,
});

describe('closing the window', () => {
  it('asks on exit only about what the session cannot keep', () => {
    expect(needsSavePromptOnExit(tab('text', false), 10, false)).toBe(false);
    expect(needsSavePromptOnExit(tab('text', true), 1000, true)).toBe(false);
    expect(needsSavePromptOnExit(tab('text', true), 1000, false)).toBe(true);
    expect(needsSavePromptOnExit(tab('text', true), 2_097_153, true)).toBe(true);
    expect(needsSavePromptOnExit(tab('big', true), 0, true)).toBe(true);
  });
});
