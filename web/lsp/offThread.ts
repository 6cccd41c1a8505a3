// Reading a large server message without holding up the page. A 10 MB message takes the
// engine tens of milliseconds to parse, far more than a frame, so it is parsed in a worker;
// a diagnostics notification then comes back as its head and its problems in slices, each
// slice a message of its own that the page asks for when it is done with the last, so that
// it draws frames between them and never has to take in the whole list at once. Where no worker can run, the message is parsed here.

import type { ServerDiagnostic } from './diagnostics';

/** Messages at least this long (in UTF-16 units) are read off the page's thread. */
export const OFF_THREAD_CHARS = 256 * 1024;
/** Diagnostics per slice handed back to the page. */
export const DIAGNOSTICS_SLICE = 4000;

export interface DiagnosticsNotification {
  method: 'textDocument/publishDiagnostics';
  params: { uri: string; version?: number; diagnostics: ServerDiagnostic[] };
}

export type LargeMessage =
  | { kind: 'invalid' }
  /** Any other JSON value, whole. */
  | { kind: 'value'; value: unknown }
  /** A publishDiagnostics notification: `message` holds an empty list, `slices` the problems. */
  | { kind: 'diagnostics'; message: DiagnosticsNotification; slices: AsyncIterable<ServerDiagnostic[]> };

type Reply =
  | { n: number; kind: 'invalid' }
  | { n: number; kind: 'value'; value: unknown }
  | { n: number; kind: 'head'; message: DiagnosticsNotification }
  | { n: number; kind: 'slice'; items: ServerDiagnostic[] }
  | { n: number; kind: 'end' };

/** Splits a parsed message the way the worker does (also the page's own fallback). */
function split(value: unknown, slice: number): { head: DiagnosticsNotification; slices: ServerDiagnostic[][] } | null {
  const v = value as { id?: unknown; method?: unknown; params?: { uri?: unknown; diagnostics?: unknown } } | null;
  if (!v || typeof v !== 'object' || Array.isArray(v) || 'id' in v || v.method !== 'textDocument/publishDiagnostics') return null;
  if (!v.params || typeof v.params.uri !== 'string' || !Array.isArray(v.params.diagnostics)) return null;
  const list = v.params.diagnostics as ServerDiagnostic[];
  const slices: ServerDiagnostic[][] = [];
  for (let i = 0; i < list.length; i += slice) slices.push(list.slice(i, i + slice));
  v.params.diagnostics = [];
  return { head: v as DiagnosticsNotification, slices };
}

// The worker's whole program: it gets {n, text, slice}, answers with the head, and hands out
// the slices one at a time as the page asks for them ({n, next}), so that they do not all
// land on the page at once; {n, cancel} forgets what is left.
const WORKER_SOURCE = `
const split = ${split.toString()};
const left = new Map();
const handOut = (n) => {
  const rest = left.get(n);
  if (!rest) return;
  const items = rest.shift();
  if (items) { postMessage({ n, kind: 'slice', items }); return; }
  left.delete(n);
  postMessage({ n, kind: 'end' });
};
onmessage = (e) => {
  const { n, text, slice, next, cancel } = e.data;
  if (next) { handOut(n); return; }
  if (cancel) { left.delete(n); return; }
  let value;
  try { value = JSON.parse(text); } catch { postMessage({ n, kind: 'invalid' }); return; }
  const parts = split(value, slice);
  if (!parts) { postMessage({ n, kind: 'value', value }); return; }
  left.set(n, parts.slices);
  postMessage({ n, kind: 'head', message: parts.head });
};
`;

/**
 * The slices of one message as they arrive, read in order by one consumer. With `ask`, the
 * next slice is asked for only when the consumer wants it; a consumer that stops early
 * tells `drop`.
 */
class SliceQueue implements AsyncIterable<ServerDiagnostic[]> {
  private items: ServerDiagnostic[][] = [];
  private ended = false;
  private wake: (() => void) | null = null;

  constructor(
    private readonly ask: (() => void) | null = null,
    private readonly drop: (() => void) | null = null,
  ) {}

  push(items: ServerDiagnostic[]): void {
    this.items.push(items);
    this.notify();
  }

  end(): void {
    this.ended = true;
    this.notify();
  }

  private notify(): void {
    const wake = this.wake;
    this.wake = null;
    wake?.();
  }

  async *[Symbol.asyncIterator](): AsyncIterator<ServerDiagnostic[]> {
    try {
      for (;;) {
        const next = this.items.shift();
        if (next) {
          yield next;
          continue;
        }
        if (this.ended) return;
        const arrived = new Promise<void>((resolve) => (this.wake = resolve));
        this.ask?.();
        await arrived;
      }
    } finally {
      if (!this.ended) this.drop?.();
    }
  }
}

interface Waiting {
  resolve(message: LargeMessage): void;
  slices: SliceQueue | null;
}

let worker: Worker | null | undefined;
let nextRequest = 1;
const waiting = new Map<number, Waiting>();

function theWorker(): Worker | null {
  if (worker !== undefined) return worker;
  try {
    const url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
    worker = new Worker(url);
    worker.onmessage = (e: MessageEvent<Reply>) => onReply(e.data);
    worker.onerror = () => failAll();
  } catch {
    worker = null;
  }
  return worker;
}

function onReply(reply: Reply): void {
  const w = waiting.get(reply.n);
  if (!w) return;
  switch (reply.kind) {
    case 'invalid':
    case 'value':
      waiting.delete(reply.n);
      w.resolve(reply.kind === 'value' ? { kind: 'value', value: reply.value } : { kind: 'invalid' });
      break;
    case 'head':
      w.slices = new SliceQueue(
        () => worker?.postMessage({ n: reply.n, next: true }),
        () => {
          waiting.delete(reply.n);
          worker?.postMessage({ n: reply.n, cancel: true });
        },
      );
      w.resolve({ kind: 'diagnostics', message: reply.message, slices: w.slices });
      break;
    case 'slice':
      w.slices?.push(reply.items);
      break;
    case 'end':
      waiting.delete(reply.n);
      w.slices?.end();
      break;
  }
}

/** A worker that broke takes its unanswered messages with it; later ones are read here. */
function failAll(): void {
  worker?.terminate();
  worker = null;
  for (const w of waiting.values()) {
    if (w.slices) w.slices.end();
    else w.resolve({ kind: 'invalid' });
  }
  waiting.clear();
}

function readHere(text: string, slice: number): LargeMessage {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { kind: 'invalid' };
  }
  const parts = split(value, slice);
  if (!parts) return { kind: 'value', value };
  const queue = new SliceQueue();
  for (const items of parts.slices) queue.push(items);
  queue.end();
  return { kind: 'diagnostics', message: parts.head, slices: queue };
}

/** Parses one large message off the page's thread (here when no worker can run). */
export function readLargeMessage(text: string, slice = DIAGNOSTICS_SLICE): Promise<LargeMessage> {
  const w = theWorker();
  if (!w) return Promise.resolve(readHere(text, slice));
  const n = nextRequest++;
  return new Promise<LargeMessage>((resolve) => {
    waiting.set(n, { resolve, slices: null });
    w.postMessage({ n, text, slice });
  });
}
