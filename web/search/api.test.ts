import { vi } from 'vitest';
import { wireTests, type EventRow, type WireRow } from '../core/testShell';
import { search, type SearchQuery } from './api';

vi.mock('../core/shell', () => import('../core/testShell'));

const SQ = { pattern: 'x' } as SearchQuery;

// Each row: the call, the command it must send, and the exact argument object.
const ROWS: WireRow[] = [
  ['search.start', () => search.start(3, ['/r'], SQ), 'search_start', { searchId: 3, roots: ['/r'], query: SQ }],
  ['search.cancel', () => search.cancel(3), 'search_cancel', { searchId: 3 }],
  ['search.validateRegex', () => search.validateRegex('a+', { caseSensitive: true, wholeWord: false, dotAll: false }), 'validate_regex', { pattern: 'a+', caseSensitive: true, wholeWord: false, dotAll: false }],
  ['search.validateRegex extra key', () => search.validateRegex('a', { caseSensitive: false, wholeWord: false, dotAll: true, multiline: true }), 'validate_regex', { pattern: 'a', caseSensitive: false, wholeWord: false, dotAll: true, multiline: true }],
  ['search.replaceInFiles', () => search.replaceInFiles([{ path: '/a', skip: [[1, 0]] }], SQ, 'y'), 'replace_in_files', { files: [{ path: '/a', skip: [[1, 0]] }], query: SQ, replacement: 'y' }],
  ['search.undoReplaceInFiles', () => search.undoReplaceInFiles([{ path: '/a', backup: '/b', digest: 'd' }]), 'undo_replace_in_files', { entries: [{ path: '/a', backup: '/b', digest: 'd' }] }],
  ['search.setUndoRecord text', () => search.setUndoRecord('{"entries":[]}'), 'replace_undo_record_set', { record: '{"entries":[]}' }],
  ['search.setUndoRecord null', () => search.setUndoRecord(null), 'replace_undo_record_set', { record: null }],
  ['search.undoRecord', () => search.undoRecord(), 'replace_undo_record', {}],
];

const EVENTS: EventRow[] = [
  ['search.onResults', search.onResults, 'search:results', { searchId: 1, matches: [] }],
  ['search.onDone', search.onDone, 'search:done', { searchId: 1, filesSearched: 2 }],
  ['search.onError', search.onError, 'search:error', { searchId: 1, error: 'bad' }],
];

wireTests({ search }, ROWS, EVENTS);
