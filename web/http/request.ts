// The API Requests panel's rules that need no back end: the draft and its header rows,
// which names look secret, the checks before a send, the request record built from the
// draft, the status line, the response tab's name, and the saved-request file format.

import type { HttpHeader, HttpRequest } from './api';

export const METHODS = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'OPTIONS'] as const;
export const BODY_METHODS: readonly string[] = ['POST', 'PUT', 'PATCH'];
export const REQUEST_SUFFIX = '.request.json';

/** One header line of the form. */
export interface HeaderRow {
  name: string;
  value: string;
  secret: boolean;
  /** The user set the secret switch by hand: name edits no longer change it. */
  manual?: boolean;
  /** A saved secret that could not be unprotected here; its value must be typed again. */
  lost?: boolean;
  /** The protected text the row was loaded with, kept while the value is not typed again. */
  kept?: string;
}

export interface Draft {
  method: string;
  url: string;
  headers: HeaderRow[];
  body: string;
}

/** A saved request as the list holds it. */
export interface SavedRequest {
  path: string;
  name: string;
  description: string;
  draft: Draft;
  createdAt: number;
}

export function emptyRow(): HeaderRow {
  return { name: '', value: '', secret: false };
}

export function emptyDraft(): Draft {
  return { method: 'GET', url: '', headers: [emptyRow()], body: '' };
}

export const isBodyMethod = (method: string) => BODY_METHODS.includes(method);

const SECRET_PARTS = ['token', 'secret', 'password', 'passwd', 'api-key', 'apikey', 'auth', 'session'];

/** Header names whose values are credentials. */
export function looksSecret(name: string): boolean {
  const n = name.trim().toLowerCase();
  if (n === 'authorization' || n === 'proxy-authorization' || n === 'cookie') return true;
  return SECRET_PARTS.some((part) => n.includes(part));
}

/** The row after its name was edited. */
export function renameRow(row: HeaderRow, name: string): HeaderRow {
  return row.manual ? { ...row, name } : { ...row, name, secret: looksSecret(name) };
}

/** The row after its value was edited: a typed value replaces what was saved. */
export function retypeRow(row: HeaderRow, value: string): HeaderRow {
  const next: HeaderRow = { ...row, value };
  delete next.lost;
  delete next.kept;
  return next;
}

export function toggleSecret(row: HeaderRow): HeaderRow {
  return { ...row, secret: !row.secret, manual: true };
}

const TOKEN = /^[A-Za-z0-9!#$%&'*+\-.^_|~`]+$/;

export const ACCOUNT_WORDS = 'another user account or PC';

/** The first reason the draft cannot be sent, or null. */
export function validateRequest(draft: Draft): string | null {
  const url = draft.url.trim();
  if (url === '') return 'Enter a URL';
  if (!/^https?:\/\/\S+$/i.test(url)) return 'The URL must start with http:// or https:// and have no spaces';
  for (const row of draft.headers) {
    const name = row.name.trim();
    if (name === '') {
      if (row.value.trim() !== '') return 'A header has a value but no name';
      continue;
    }
    if (!TOKEN.test(name)) return `Header name "${name}" is not valid`;
    if (/[\r\n]/.test(row.value)) return `Header "${name}" has a line break in its value`;
    if (row.lost && row.value === '') return `Type the value of "${name}" again: it was saved by ${ACCOUNT_WORDS}`;
  }
  return null;
}

function parsesAsJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

/** The request record that `http.send` takes. */
export function buildHttpRequest(draft: Draft): HttpRequest {
  const headers: HttpHeader[] = draft.headers
    .filter((row) => row.name.trim() !== '')
    .map((row) => ({ name: row.name.trim(), value: row.value, secret: row.secret }));
  const body = isBodyMethod(draft.method) && draft.body !== '' ? draft.body : null;
  if (body !== null && !headers.some((h) => h.name.toLowerCase() === 'content-type')) {
    const trimmed = body.trim();
    if ((trimmed.startsWith('{') || trimmed.startsWith('[')) && parsesAsJson(trimmed)) {
      headers.push({ name: 'Content-Type', value: 'application/json', secret: false });
    }
  }
  return { method: draft.method, url: draft.url.trim(), headers, body };
}

const REASONS: Record<number, string> = {
  200: 'OK', 201: 'Created', 202: 'Accepted', 204: 'No Content', 301: 'Moved Permanently', 302: 'Found',
  304: 'Not Modified', 400: 'Bad Request', 401: 'Unauthorized', 403: 'Forbidden', 404: 'Not Found',
  405: 'Method Not Allowed', 409: 'Conflict', 415: 'Unsupported Media Type', 422: 'Unprocessable Content',
  429: 'Too Many Requests', 500: 'Internal Server Error', 502: 'Bad Gateway', 503: 'Service Unavailable',
  504: 'Gateway Timeout',
};

export function sizeText(size: number): string {
  if (size < 1024) return `${size} B`;
  if (size < 1_048_576) return `${(size / 1024).toFixed(1)} KB`;
  if (size < 1_073_741_824) return `${(size / 1_048_576).toFixed(1)} MB`;
  return `${(size / 1_073_741_824).toFixed(2)} GB`;
}

export function statusLine(status: number, timeMs: number, size: number): string {
  const reason = REASONS[status];
  return [reason ? `${status} ${reason}` : `${status}`, `${timeMs.toLocaleString()} ms`, sizeText(size)].join(' · ');
}

/** The colour class of a status text. */
export function statusClass(status: number | null): 'ok' | 'redirect' | 'error' {
  if (status !== null && status >= 200 && status <= 299) return 'ok';
  if (status !== null && status >= 300 && status <= 399) return 'redirect';
  return 'error';
}

const UNSAFE_NAME = /[<>:/\\|?*"\u0000-\u001f]/g;

export function responseTabName(address: string, ext: string): string {
  let name = 'response';
  try {
    const url = new URL(address);
    const segments = url.pathname.split('/').filter((s) => s !== '');
    const last = segments.length > 0 ? segments[segments.length - 1] : '';
    if (url.hostname) name = last ? `${url.hostname}-${decodeSegment(last)}` : url.hostname;
  } catch {
    // an address that does not parse keeps the default name
  }
  return `${name.replace(UNSAFE_NAME, '_').slice(0, 80)}.${ext}`;
}

function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/**
 * The file name of a saved request. A leading "." would hide the file from the list, so it
 * becomes "_" like the other characters a file name cannot hold.
 */
export function requestFileName(name: string): string {
  const safe = name.replace(UNSAFE_NAME, '_').trim().replace(/^\./, '_');
  return `${safe === '' ? 'untitled' : safe}${REQUEST_SUFFIX}`;
}

/** A name whose file name is free among `taken` (file names, compared without case). */
export function uniqueName(name: string, taken: readonly string[]): string {
  const used = new Set(taken.map((t) => t.toLowerCase()));
  const free = (n: string) => !used.has(requestFileName(n).toLowerCase());
  if (free(name)) return name;
  const numbered = /^(.*) \((\d+)\)$/.exec(name);
  const stem = numbered ? numbered[1] : name;
  let n = numbered ? Number(numbered[2]) + 1 : 2;
  while (!free(`${stem} (${n})`)) n += 1;
  return `${stem} (${n})`;
}

/** A header row of a file: plain, or secret with the value protected. */
type FileHeader = { name: string; value: string } | { name: string; secret: true; protected: string };

/** The text of a saved-request file; `protect` turns a secret value into its protected text. */
export async function serializeSavedRequest(
  draft: Draft,
  description: string,
  createdAt: number,
  protect: (value: string) => Promise<string>,
): Promise<string> {
  const headers: FileHeader[] = [];
  for (const row of draft.headers) {
    const name = row.name.trim();
    if (name === '' && row.value === '') continue;
    if (!row.secret) {
      headers.push({ name, value: row.value });
      continue;
    }
    // A lost value that was not typed again keeps its protected text: the account that
    // saved it can still read it.
    let sealed = '';
    if (row.lost && row.value === '' && row.kept) sealed = row.kept;
    else if (row.value !== '') sealed = await protect(row.value);
    headers.push({ name, secret: true, protected: sealed });
  }
  const file = {
    description: description.trim(),
    method: draft.method,
    url: draft.url.trim(),
    headers,
    body: isBodyMethod(draft.method) ? draft.body : '',
    createdAt,
  };
  return `${JSON.stringify(file, null, 2)}\n`;
}

/** A saved-request file read back, or null when it is not one. */
export async function parseSavedRequest(
  path: string,
  fileName: string,
  text: string,
  modifiedMs: number,
  unprotect: (data: string) => Promise<string>,
): Promise<SavedRequest | null> {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return null;
  const o = data as Record<string, unknown>;
  if (typeof o.url !== 'string') return null;
  const method = typeof o.method === 'string' && (METHODS as readonly string[]).includes(o.method) ? o.method : 'GET';
  const headers: HeaderRow[] = [];
  for (const entry of Array.isArray(o.headers) ? o.headers : []) {
    if (typeof entry !== 'object' || entry === null) continue;
    const h = entry as Record<string, unknown>;
    if (typeof h.name !== 'string') continue;
    if (h.secret === true) {
      const sealed = typeof h.protected === 'string' ? h.protected : '';
      if (sealed === '') {
        headers.push({ name: h.name, value: '', secret: true });
        continue;
      }
      try {
        headers.push({ name: h.name, value: await unprotect(sealed), secret: true });
      } catch {
        headers.push({ name: h.name, value: '', secret: true, lost: true, kept: sealed });
      }
    } else {
      headers.push({ name: h.name, value: typeof h.value === 'string' ? h.value : '', secret: false });
    }
  }
  if (headers.length === 0) headers.push(emptyRow());
  return {
    path,
    name: fileName.slice(0, fileName.length - REQUEST_SUFFIX.length),
    description: typeof o.description === 'string' ? o.description : '',
    draft: { method, url: o.url, headers, body: typeof o.body === 'string' ? o.body : '' },
    createdAt: typeof o.createdAt === 'number' ? o.createdAt : modifiedMs,
  };
}

type Triple = [string, string, boolean];

function comparable(draft: Draft, name: string, description: string) {
  const rows: Triple[] = draft.headers
    .filter((r) => r.name !== '' || r.value !== '')
    .map((r) => [r.name.trim(), r.value, r.secret]);
  return JSON.stringify([
    name,
    description,
    draft.method,
    draft.url.trim(),
    rows,
    isBodyMethod(draft.method) ? draft.body : '',
  ]);
}

/** Whether the form differs from the saved request it shows (or from the empty request). */
export function isModified(draft: Draft, name: string, description: string, saved: SavedRequest | null): boolean {
  const base = saved ? comparable(saved.draft, saved.name, saved.description) : comparable(emptyDraft(), '', '');
  return comparable(draft, name, description) !== base;
}
