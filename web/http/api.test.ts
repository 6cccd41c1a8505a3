import { vi } from 'vitest';
import { wireTests, type WireRow } from '../core/testShell';
import { http, secrets, type HttpRequest } from './api';

vi.mock('../core/shell', () => import('../core/testShell'));

const REQ: HttpRequest = { method: 'GET', url: 'http://127.0.0.1/', headers: [] };

// Each row: the call, the command it must send, and the exact argument object.
const ROWS: WireRow[] = [
  ['http.send', () => http.send(4, REQ), 'http_send', { id: 4, request: REQ }],
  ['http.cancel', () => http.cancel(4), 'http_cancel', { id: 4 }],
  ['secrets.protect', () => secrets.protect('s'), 'secret_protect', { text: 's' }],
  ['secrets.unprotect', () => secrets.unprotect('ab'), 'secret_unprotect', { data: 'ab' }],
];

wireTests({ http, secrets }, ROWS);
