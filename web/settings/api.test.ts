import { vi } from 'vitest';
import { wireTests, type WireRow } from '../core/testShell';
import { appData } from './api';

vi.mock('../core/shell', () => import('../core/testShell'));

// Each row: the call, the command it must send, and the exact argument object.
const ROWS: WireRow[] = [
  ['appData.read', () => appData.read('settings.json'), 'app_read', { name: 'settings.json' }],
  ['appData.write', () => appData.write('s.json', '{}'), 'app_write', { name: 's.json', content: '{}' }],
  ['appData.path', () => appData.path(), 'app_data_path', {}],
];

wireTests({ appData }, ROWS);
