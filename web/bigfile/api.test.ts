import { vi } from 'vitest';
import { wireTests, type EventRow, type WireRow } from '../core/testShell';
import { big, type BigSearchArgs } from './api';

vi.mock('../core/shell', () => import('../core/testShell'));

const Q: BigSearchArgs = { pattern: 'a', isRegex: false, caseSensitive: false, wholeWord: false, dotAll: false };

// Each row: the call, the command it must send, and the exact argument object.
const ROWS: WireRow[] = [
  ['big.open', () => big.open('/f'), 'big_open', { path: '/f' }],
  ['big.close', () => big.close(1), 'big_close', { id: 1 }],
  ['big.info', () => big.info(1), 'big_info', { id: 1 }],
  ['big.lines', () => big.lines(1, 0, 50), 'big_lines', { id: 1, start: 0, count: 50 }],
  ['big.replaceLine', () => big.replaceLine(1, 3, 't'), 'big_replace_line', { id: 1, line: 3, text: 't' }],
  ['big.deleteLines', () => big.deleteLines(1, 2, 4), 'big_delete_lines', { id: 1, from: 2, to: 4 }],
  ['big.insertLines', () => big.insertLines(1, 2, 't'), 'big_insert_lines', { id: 1, at: 2, text: 't' }],
  ['big.undo', () => big.undo(1), 'big_undo', { id: 1 }],
  ['big.redo', () => big.redo(1), 'big_redo', { id: 1 }],
  ['big.search', () => big.search(1, Q), 'big_search', { id: 1, query: Q }],
  ['big.replaceAll', () => big.replaceAll(1, Q, 'b'), 'big_replace_all', { id: 1, query: Q, replacement: 'b' }],
  ['big.save same path', () => big.save(1), 'big_save', { id: 1 }],
  ['big.save as', () => big.save(1, '/g'), 'big_save', { id: 1, path: '/g' }],
  ['big.filter', () => big.filter(1, Q, true), 'big_filter', { id: 1, query: Q, invert: true }],
  ['big.filterClear', () => big.filterClear(1), 'big_filter_clear', { id: 1 }],
  ['big.filterLines', () => big.filterLines(1, 0, 100), 'big_filter_lines', { id: 1, start: 0, count: 100 }],
  ['big.follow', () => big.follow(1), 'big_follow', { id: 1 }],
  ['big.lineOfOffset', () => big.lineOfOffset(1, 99), 'big_line_of_offset', { id: 1, offset: 99 }],
];

const EVENTS: EventRow[] = [
  ['big.onProgress', big.onProgress, 'bigfile:progress', { id: 1, newlines: 5, indexedBytes: 9, totalBytes: 9, complete: true }],
];

wireTests({ big }, ROWS, EVENTS);
