import { vi } from 'vitest';
import { wireTests, type WireRow } from '../core/testShell';
import { bigJson, json } from './api';

vi.mock('../core/shell', () => import('../core/testShell'));

// Each row: the call, the command it must send, and the exact argument object.
const ROWS: WireRow[] = [
  ['json.validate default', () => json.validate('{}'), 'json_validate', { text: '{}', jsonc: false }],
  ['json.validate jsonc', () => json.validate('{}', true), 'json_validate', { text: '{}', jsonc: true }],
  ['json.format text alone', () => json.format('{}'), 'json_format', { text: '{}', useTabs: false }],
  ['json.format all', () => json.format('{}', 4, true), 'json_format', { text: '{}', indent: 4, useTabs: true }],
  ['json.minify', () => json.minify('{}'), 'json_minify', { text: '{}' }],
];

const BIG_ROWS: WireRow[] = [
  ['bigJson.validate', () => bigJson.validate(1, false), 'big_json_validate', { id: 1, jsonc: false }],
  ['bigJson.root', () => bigJson.root(1), 'big_json_root', { id: 1 }],
  ['bigJson.children first page', () => bigJson.children(1, 0, undefined, 0, 500), 'big_json_children', { id: 1, start: 0, firstIndex: 0, limit: 500 }],
  ['bigJson.children resume', () => bigJson.children(1, 0, 90, 500, 500), 'big_json_children', { id: 1, start: 0, resume: 90, firstIndex: 500, limit: 500 }],
  ['bigJson.count', () => bigJson.count(1, 5), 'big_json_count', { id: 1, start: 5 }],
];

wireTests({ json }, ROWS);
wireTests({ bigJson }, BIG_ROWS);
