import { vi } from 'vitest';
import { wireTests, type WireRow } from '../core/testShell';
import { json } from './api';

vi.mock('../core/shell', () => import('../core/testShell'));

// Each row: the call, the command it must send, and the exact argument object.
const ROWS: WireRow[] = [
  ['json.validate default', () => json.validate('{}'), 'json_validate', { text: '{}', jsonc: false }],
  ['json.validate jsonc', () => json.validate('{}', true), 'json_validate', { text: '{}', jsonc: true }],
  ['json.format text alone', () => json.format('{}'), 'json_format', { text: '{}', useTabs: false }],
  ['json.format all', () => json.format('{}', 4, true), 'json_format', { text: '{}', indent: 4, useTabs: true }],
  ['json.minify', () => json.minify('{}'), 'json_minify', { text: '{}' }],
];

wireTests({ json }, ROWS);
