import { describe, expect, it } from 'vitest';
import type { BigInfo } from './api';
import { infoText } from './commands';
import { editBlock, followBlock, lineEditGuard } from './guards';

const tab = (fields: Partial<{ readonly: boolean; encoding: string; dirty: boolean; indexed: boolean }> = {}) => ({
  readonly: fields.readonly ?? false,
  encoding: fields.encoding ?? 'UTF-8',
  dirty: fields.dirty ?? false,
  bigInfo: { indexed: fields.indexed ?? true },
});

describe('the guards of editing and following', () => {
  it('refuses edits of read-only and unindexed tabs, read-only first', () => {
    expect(editBlock(tab({ readonly: true, indexed: false }))).toEqual({ message: 'This document is read-only.', kind: 'warning' });
    expect(editBlock(tab({ indexed: false }))).toEqual({ message: 'Editing is enabled once indexing completes.', kind: 'info' });
    expect(editBlock(tab())).toBeNull();
  });

  it('refuses a cut line and asks before a line with invalid bytes, naming the line and encoding', () => {
    expect(lineEditGuard(tab(), 1_233_999, { truncated: true, lossy: true })).toEqual({
      kind: 'refuse',
      message: 'Line 1,234,000 is longer than 16 MB and cannot be edited in large-file mode.',
    });
    const asked = lineEditGuard(tab({ encoding: 'windows-1252' }), 9, { truncated: false, lossy: true });
    expect(asked).toMatchObject({ kind: 'confirm', title: 'Edit a line with invalid UTF-8?', confirm: 'Edit anyway' });
    expect(asked.kind === 'confirm' && asked.message).toBe(
      'Line 10 contains bytes that are not valid windows-1252. Editing it replaces them with the replacement character when saved; other lines are not affected.',
    );
    expect(lineEditGuard({ ...tab(), encoding: '' }, 0, { truncated: false, lossy: true })).toMatchObject({
      message: expect.stringContaining('not valid UTF-8.'),
    });
    expect(lineEditGuard(tab(), 0, { truncated: false, lossy: false })).toEqual({ kind: 'ok' });
  });

  it('gives the first reason follow mode cannot start', () => {
    const cases: Array<[ReturnType<typeof tab>, string | null]> = [
      [tab({ dirty: true, indexed: false, encoding: 'UTF-16LE' }), 'Save first: follow mode needs the file unedited'],
      [tab({ indexed: false, encoding: 'UTF-16LE' }), 'Available once indexing finishes'],
      [tab({ encoding: 'UTF-16LE' }), 'Follow mode works on UTF-8 files'],
      [tab(), null],
    ];
    for (const [t, want] of cases) expect(followBlock(t)).toBe(want);
  });

  it('writes the info dialog with sizes and counts in full', () => {
    const info: BigInfo = {
      id: 1, path: '/data/app.log', size: 2_147_483_648, totalLines: 22_000_001, indexed: false, dirty: true,
      eol: 'LF', encoding: 'UTF-8', indexMs: null, indexThreads: 8,
    };
    expect(infoText(info).split('\n')).toEqual([
      'Path: /data/app.log',
      'Size: 2.00 GB (2,147,483,648 bytes)',
      'Lines: 22,000,001',
      'Line endings: LF',
      'Indexed: in progress',
      'Unsaved changes: yes',
    ]);
  });
});
