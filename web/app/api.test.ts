import { vi } from 'vitest';
import { wireTests, type WireRow } from '../core/testShell';
import { appIpc } from './api';

vi.mock('../core/shell', () => import('../core/testShell'));

// Each row: the call, the command it must send, and the exact argument object.
const ROWS: WireRow[] = [
  ['appIpc.takeCrashReport', () => appIpc.takeCrashReport(), 'take_crash_report', {}],
];

wireTests({ appIpc }, ROWS);
