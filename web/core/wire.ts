// The wire protocol between the page and the shell (the back end's shell/core/protocol.h
// is the other side), independent of the transport so that it can be tested alone.
//
// Texts of at least PART_THRESHOLD characters leave a message's JSON: the page encodes each
// once to UTF-8 and sends it as a binary message ahead of the call that names its place;
// the shell sends long texts of an answer the same way after the answer's header. The page
// counts what it reads and tells the shell now and then ({"t":"ack"}), which lets the shell
// give up on a page that stops reading. Over a WebSocket a long message arrives in pieces
// (binary messages of call id 0) that are put together before it is read.

type Json = unknown;

/** A place inside a value: member names and array indexes. [] is the value itself. */
export type PartPath = (string | number)[];

/** A text that travels beside its message. */
export interface PartPlace {
  at: PartPath;
  size: number;
}

/** One wire message from the page. */
export type PageMessage =
  | { t: 'call'; id: number; cmd: string; args: Record<string, unknown>; parts?: PartPlace[] }
  | { t: 'shell'; id: number; op: string; args: Record<string, unknown>; parts?: PartPlace[] }
  | { t: 'listen' | 'unlisten'; event: string }
  | { t: 'ack'; n: number };

/** One wire message from the shell. */
export type ShellMessage =
  | { t: 'ok'; id: number; v: Json; parts?: PartPlace[] }
  | { t: 'json'; id: number }
  | { t: 'err'; id: number; e: string }
  | { t: 'bytes'; id: number }
  | { t: 'ev'; batch: { name: string; p: Json }[]; id?: number; parts?: PartPlace[] }
  | { t: 'fault'; e: string }
  | { t: 'box'; n: number }
  | { t: 'reset' };

/** How messages reach the shell. */
export interface Transport {
  send(message: string): void;
  /** A binary message; without it (and sendWithParts) long texts stay in the JSON. */
  sendBinary?(bytes: Uint8Array): void;
  /** A message with the UTF-8 texts of call `id`, on a channel that carries both at once. */
  sendWithParts?(message: string, id: number, parts: Uint8Array[]): void;
  /**
   * Native channel: what waits for the page under "/__ipc/{key}" (a part of an answer, a
   * long message). Without it the parts of an answer arrive as binary messages.
   */
  fetchWaiting?(key: string): Promise<Uint8Array>;
  /** Encodes UTF-8 as TextEncoder.encodeInto does; the engine's own encoder if absent. */
  encodeInto?: EncodeInto;
}

/** One back-end event as a listener receives it. */
export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

/** Whether the page can reach the shell: the browser mode's connection may drop. */
/**
 * lost: the program went away, the page tries to reach it again; ended: its address now
 * answers for another run; closed: the page closed the program itself.
 */
export type ConnectionState = 'connecting' | 'open' | 'lost' | 'ended' | 'closed';

type Handler = (e: ShellEvent<any>) => void;

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

/** An answer whose parts are on their way. */
interface Assembly {
  id: number;
  kind: 'ok' | 'json' | 'bytes' | 'ev';
  value: Json;
  places: PartPlace[];
  parts: (Uint8Array | string)[];
}

/** Events as they came, ready once the texts that travel beside them are in. */
interface EventBatch {
  batch: { name: string; p: Json }[];
  ready: boolean;
}

/** A long message whose pieces are on their way. */
interface Incoming {
  kind: number;
  /** The call id at the start of a text part, as far as it came. */
  id: number[];
  /** A binary message's pieces. */
  chunks: Uint8Array[];
  bytes: number;
  /** Text decoded so far. */
  text: string;
  decoder: TextDecoder | null;
}

function textOf(part: Uint8Array | string): string {
  return typeof part === 'string' ? part : decoder.decode(part);
}

/** Texts at least this long travel as bytes beside their message (the shell's threshold too). */
export const PART_THRESHOLD = 64 * 1024;
/**
 * A WebSocket carries a long message as binary pieces under this id, which no call has:
 * after the id one byte says what the whole message is and whether more pieces follow.
 */
const PIECE_ID = 0;
const PIECE_TEXT = 1;
const PIECE_BINARY = 2;
/** A binary message whose bytes after the call id are UTF-8 text. */
const PIECE_TEXT_PART = 3;
/** Added to the kind on every piece but the last. */
const PIECE_MORE = 0x80;
/** The page numbers its calls up to this; the shell numbers batches of events above it. */
const LAST_CALL_ID = 0x7fffffff;
/** The page tells the shell what it has read after this many messages at the latest. */
const ACK_EVERY = 32;
/** Nesting beyond this is not searched for long texts (the page's arguments are flat). */
const MAX_SEARCH_DEPTH = 32;

/** Why calls fail once the page can no longer reach the program at all. */
export const CLOSED_TEXT = 'the connection to Ombrix was closed';
/** Why calls fail while the browser mode's connection is down. */
export const LOST_TEXT = 'the connection to Ombrix was lost';

const decoder = new TextDecoder();

/** Writes the UTF-8 of `text` from character `from` into `out`, as far as it fits. */
export type EncodeInto = (text: string, from: number, out: Uint8Array) => { read: number; written: number };

const encoder = new TextEncoder();

/** EncodeInto by the engine's TextEncoder. */
export const encodeIntoByEngine: EncodeInto = (text, from, out) => {
  const r = encoder.encodeInto(from ? text.slice(from) : text, out);
  return { read: r.read ?? 0, written: r.written ?? 0 };
};

/**
 * The same written out in script: in WebKit the engine's own encoder is slower than its
 * compiled code. A lone surrogate becomes U+FFFD, as with TextEncoder.
 */
export const encodeIntoByScript: EncodeInto = (text, from, out) => {
  let j = 0;
  const n = text.length;
  const room = out.length;
  let i = from;
  for (; i < n; i++) {
    let c = text.charCodeAt(i);
    if (c < 0x80) {
      if (j >= room) break;
      out[j++] = c;
      continue;
    }
    if (c < 0x800) {
      if (j + 2 > room) break;
      out[j++] = 0xc0 | (c >> 6);
      out[j++] = 0x80 | (c & 63);
      continue;
    }
    if (c >= 0xd800 && c < 0xe000) {
      const d = i + 1 < n ? text.charCodeAt(i + 1) : 0;
      if (c < 0xdc00 && d >= 0xdc00 && d < 0xe000) {
        if (j + 4 > room) break;
        c = 0x10000 + ((c - 0xd800) << 10) + (d - 0xdc00);
        out[j++] = 0xf0 | (c >> 18);
        out[j++] = 0x80 | ((c >> 12) & 63);
        out[j++] = 0x80 | ((c >> 6) & 63);
        out[j++] = 0x80 | (c & 63);
        i++;
        continue;
      }
      c = 0xfffd;
    }
    if (j + 3 > room) break;
    out[j++] = 0xe0 | (c >> 12);
    out[j++] = 0x80 | ((c >> 6) & 63);
    out[j++] = 0x80 | (c & 63);
  }
  return { read: i - from, written: j };
};

/**
 * The UTF-8 of `text` after `prefix` free bytes, in one buffer: sized for mostly one-byte
 * text, and grown once (keeping what was written) when the text needs more.
 */
export function encodeUtf8(text: string, prefix: number, encodeInto: EncodeInto = encodeIntoByEngine): Uint8Array {
  let buffer = new Uint8Array(prefix + text.length + (text.length >> 3) + 16);
  let read = 0;
  let written = prefix;
  for (;;) {
    const r = encodeInto(text, read, buffer.subarray(written));
    read += r.read;
    written += r.written;
    if (read >= text.length) return buffer.subarray(0, written);
    const bigger = new Uint8Array(written + (text.length - read) * 3 + 4);
    bigger.set(buffer.subarray(0, written));
    buffer = bigger;
  }
}

/**
 * `value` with each string of at least `threshold` characters replaced by null, and those
 * strings with their places, in document order. `value` itself is not changed: what holds
 * a long text is copied, the rest is shared.
 */
export function takeLongTexts(value: unknown, threshold: number): { value: unknown; texts: { at: PartPath; text: string }[] } {
  const texts: { at: PartPath; text: string }[] = [];
  const walk = (v: unknown, at: PartPath): unknown => {
    if (typeof v === 'string') {
      if (v.length < threshold || at.length === 0) return v;
      texts.push({ at: [...at], text: v });
      return null;
    }
    if (v === null || typeof v !== 'object' || at.length >= MAX_SEARCH_DEPTH) return v;
    if (Array.isArray(v)) {
      let copy: unknown[] | null = null;
      v.forEach((item, i) => {
        at.push(i);
        const next = walk(item, at);
        at.pop();
        if (next !== item) (copy ??= [...v])[i] = next;
      });
      return copy ?? v;
    }
    if (Object.getPrototypeOf(v) !== Object.prototype && Object.getPrototypeOf(v) !== null) return v;
    let copy: Record<string, unknown> | null = null;
    for (const [key, item] of Object.entries(v as Record<string, unknown>)) {
      at.push(key);
      const next = walk(item, at);
      at.pop();
      if (next !== item) (copy ??= { ...(v as Record<string, unknown>) })[key] = next;
    }
    return copy ?? v;
  };
  const out = walk(value, []);
  return { value: out, texts };
}

function setAt(root: { v: unknown }, at: PartPath, value: unknown): boolean {
  if (at.length === 0) {
    root.v = value;
    return true;
  }
  let node: any = root.v;
  for (let i = 0; i < at.length - 1; i++) {
    if (node === null || typeof node !== 'object') return false;
    node = node[at[i] as any];
  }
  if (node === null || typeof node !== 'object') return false;
  node[at[at.length - 1] as any] = value;
  return true;
}

/** The protocol engine. A transport is attached while the page can reach the shell. */
export class ShellClient {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly handlers = new Map<string, Set<Handler>>();
  private readonly assemblies: Assembly[] = [];
  private incoming: Incoming | null = null;
  private batches: EventBatch[] = [];
  private transport: Transport | null;
  private closed: string | null = null;
  private endRequested = false;
  private received = 0;
  private acknowledged = 0;
  private state: ConnectionState;
  private readonly stateListeners = new Set<(state: ConnectionState) => void>();

  constructor(transport: Transport | null, state: ConnectionState = 'open') {
    this.transport = transport;
    this.state = transport ? state : 'connecting';
  }

  invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.request<T>({ t: 'call', id: 0, cmd, args });
  }

  shell<T = unknown>(op: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.request<T>({ t: 'shell', id: 0, op, args });
  }

  listen<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void): Promise<() => void> {
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    // A wrapper per subscription, so that the same function listening twice is two listeners.
    const entry: Handler = (e) => handler(e as ShellEvent<T>);
    set.add(entry);
    if (set.size === 1) this.post({ t: 'listen', event });
    let active = true;
    const unlisten = () => {
      if (!active) return;
      active = false;
      const current = this.handlers.get(event);
      if (!current) return;
      current.delete(entry);
      if (current.size === 0) {
        this.handlers.delete(event);
        this.post({ t: 'unlisten', event });
      }
    };
    return Promise.resolve(unlisten);
  }

  connectionState(): ConnectionState {
    return this.state;
  }

  /** The page asked the program to end: the loss of the channel that follows is no fault. */
  expectEnd(on: boolean): void {
    this.endRequested = on;
  }

  endExpected(): boolean {
    return this.endRequested;
  }

  /** Calls `listener` with every later change of the connection's state. */
  onConnectionState(listener: (state: ConnectionState) => void): () => void {
    this.stateListeners.add(listener);
    return () => this.stateListeners.delete(listener);
  }

  /**
   * A (new) channel to the shell is open: the page's subscriptions are made again on it,
   * and what the page reads is counted from zero.
   */
  attach(transport: Transport): void {
    this.transport = transport;
    this.received = 0;
    this.acknowledged = 0;
    this.incoming = null;
    for (const event of this.handlers.keys()) this.post({ t: 'listen', event });
    this.setState('open');
  }

  /** The channel is gone for now: pending calls are rejected, later ones until attach(). */
  detach(state: 'lost' | 'ended' | 'closed' | 'connecting', reason: string = LOST_TEXT): void {
    this.transport = null;
    this.failPending(reason);
    this.setState(state);
  }

  /** A text message from the shell. */
  receiveText(text: string): void {
    this.count(text.length > PART_THRESHOLD);
    this.handleText(text);
  }

  /**
   * A binary message from the shell: the 4-byte little-endian call id, then the bytes; or,
   * with id 0, a piece of a long message.
   */
  receiveBinary(frame: ArrayBuffer): void {
    if (frame.byteLength < 4) {
      this.count(true);
      return;
    }
    const id = new DataView(frame).getUint32(0, true);
    if (id === PIECE_ID && frame.byteLength > 4) this.receivePiece(new Uint8Array(frame));
    else this.receivePart(id, new Uint8Array(frame, 4));
  }

  /**
   * One part of call `id`'s answer (or of a batch of events), on a channel that carries the
   * id apart: its bytes, or the text they hold, already decoded.
   */
  receivePart(id: number, bytes: Uint8Array | string): void {
    this.count(true);
    const assembly = this.assemblies.find((a) => a.id === id && a.parts.length < this.expected(a));
    if (!assembly) {
      console.error(`ombrix: a binary message for call ${id}, which expects none`);
      return;
    }
    assembly.parts.push(bytes);
    this.finishIfComplete(assembly);
  }

  /**
   * A piece of a long message; the whole message counts as one read. Text is decoded piece
   * by piece as it comes, so that the last piece does not bring all the work at once.
   */
  private receivePiece(piece: Uint8Array): void {
    const flag = piece[4];
    const kind = flag & ~PIECE_MORE;
    const more = (flag & PIECE_MORE) !== 0;
    let body = piece.subarray(5);
    const now = (this.incoming ??= { kind, id: [], chunks: [], bytes: 0, text: '', decoder: kind === PIECE_BINARY ? null : new TextDecoder() });
    if (now.kind !== kind) {
      console.error('ombrix: a long message changed its kind midway');
      this.incoming = null;
      return;
    }
    if (kind === PIECE_TEXT_PART)
      while (now.id.length < 4 && body.length > 0) {
        now.id.push(body[0]);
        body = body.subarray(1);
      }
    if (now.decoder) now.text += now.decoder.decode(body, { stream: more });
    else {
      now.chunks.push(body);
      now.bytes += body.length;
    }
    if (more) return;
    this.incoming = null;
    if (kind === PIECE_TEXT) {
      this.receiveText(now.text);
    } else if (kind === PIECE_TEXT_PART) {
      const [a = 0, b = 0, c = 0, d = 0] = now.id;
      this.receivePart((a | (b << 8) | (c << 16) | (d << 24)) >>> 0, now.text);
    } else if (kind === PIECE_BINARY) {
      const whole = new Uint8Array(now.bytes);
      let at = 0;
      for (const chunk of now.chunks) {
        whole.set(chunk, at);
        at += chunk.length;
      }
      this.receiveBinary(whole.buffer);
    } else {
      console.error(`ombrix: a long message of unknown kind ${kind}`);
    }
  }

  /** The channel is gone for good: every pending and later call is rejected with `reason`. */
  close(reason: string = CLOSED_TEXT): void {
    this.closed = reason;
    this.transport = null;
    this.failPending(reason);
  }

  private handleText(text: string): void {
    let message: ShellMessage;
    try {
      message = JSON.parse(text) as ShellMessage;
    } catch {
      console.error('ombrix: unreadable message from the shell', text.slice(0, 200));
      return;
    }
    switch (message.t) {
      case 'ok':
        if (message.parts && message.parts.length > 0) this.assemble({ id: message.id, kind: 'ok', value: message.v, places: message.parts, parts: [] });
        else this.settle(message.id, (p) => p.resolve(message.v));
        break;
      case 'json':
      case 'bytes':
        this.assemble({ id: message.id, kind: message.t, value: null, places: [], parts: [] });
        break;
      case 'err':
        this.settle(message.id, (p) => p.reject(message.e));
        break;
      case 'ev': {
        // Batches are handed out in the order they came, also when one waits for its texts.
        const waits = !!message.parts && message.parts.length > 0 && message.id !== undefined;
        const entry = { batch: message.batch, ready: !waits };
        this.batches.push(entry);
        if (waits) this.assemble({ id: message.id!, kind: 'ev', value: entry, places: message.parts!, parts: [] });
        else this.dispatchReady();
        break;
      }
      case 'fault':
        console.error('ombrix: the shell could not read a message:', message.e);
        break;
      case 'box':
        // A message too long for the native channel's script waits to be fetched.
        this.fetch(`box/${message.n}`, false).then(
          (bytes) => this.handleText(decoder.decode(bytes)),
          (error) => console.error('ombrix: a long message from the shell was lost', error),
        );
        break;
      case 'reset':
        // The shell gave up on what the page left unread and starts a new channel.
        if (this.transport) this.attach(this.transport);
        this.failPending('the connection to Ombrix was reset');
        break;
    }
  }

  private expected(a: Assembly): number {
    return a.kind === 'ok' || a.kind === 'ev' ? a.places.length : 1;
  }

  private assemble(assembly: Assembly): void {
    // Also for a call nobody waits for any more: its parts are read all the same, so that
    // the shell frees them and later binary messages find their own place.
    this.assemblies.push(assembly);
    const fetchWaiting = this.transport?.fetchWaiting;
    if (!fetchWaiting) return;
    const count = this.expected(assembly);
    Promise.all(Array.from({ length: count }, (_, i) => this.fetch(`part/${assembly.id}/${i}`, true))).then(
      (parts) => {
        assembly.parts = parts;
        this.finishIfComplete(assembly);
      },
      (error) => {
        this.drop(assembly);
        this.settle(assembly.id, (p) => p.reject(String(error)));
      },
    );
  }

  /** What waits on the native channel; a part counts as a message read, a box does not. */
  private fetch(key: string, counts: boolean): Promise<Uint8Array> {
    const fetchWaiting = this.transport?.fetchWaiting;
    if (!fetchWaiting) return Promise.reject(new Error(LOST_TEXT));
    return fetchWaiting(key).then((bytes) => {
      if (counts) this.count(true);
      return bytes;
    });
  }

  private drop(assembly: Assembly): void {
    const at = this.assemblies.indexOf(assembly);
    if (at >= 0) this.assemblies.splice(at, 1);
  }

  private finishIfComplete(a: Assembly): void {
    if (a.parts.length < this.expected(a)) return;
    this.drop(a);
    if (a.kind === 'ev') {
      const entry = a.value as EventBatch;
      const root = { v: entry.batch };
      const placed = a.places.every((place, i) => setAt(root, place.at, textOf(a.parts[i])));
      if (!placed) {
        console.error('ombrix: a batch of events could not be read');
        entry.batch = [];
      }
      entry.ready = true;
      this.dispatchReady();
      return;
    }
    let value: unknown;
    try {
      if (a.kind === 'bytes') {
        const part = a.parts[0];
        value = typeof part === 'string' ? new TextEncoder().encode(part) : part;
      } else if (a.kind === 'json') {
        value = JSON.parse(textOf(a.parts[0]));
      } else {
        const root = { v: a.value };
        a.places.forEach((place, i) => {
          if (!setAt(root, place.at, textOf(a.parts[i]))) throw new Error(`no place ${JSON.stringify(place.at)}`);
        });
        value = root.v;
      }
    } catch (error) {
      console.error(`ombrix: the answer of call ${a.id} could not be read`, error);
      this.settle(a.id, (p) => p.reject(`the answer could not be read: ${String(error)}`));
      return;
    }
    this.settle(a.id, (p) => p.resolve(value));
  }

  private count(large: boolean): void {
    this.received++;
    if (large || this.received - this.acknowledged >= ACK_EVERY) {
      this.acknowledged = this.received;
      this.post({ t: 'ack', n: this.received });
    }
  }

  private setState(state: ConnectionState): void {
    if (state === this.state) return;
    this.state = state;
    for (const listener of [...this.stateListeners]) {
      try {
        listener(state);
      } catch (error) {
        console.error('ombrix: a connection listener failed', error);
      }
    }
  }

  private failPending(reason: string): void {
    const pending = [...this.pending.values()];
    this.pending.clear();
    this.assemblies.length = 0;
    this.batches = [];
    for (const p of pending) p.reject(reason);
  }

  private request<T>(message: (PageMessage & { t: 'call' | 'shell' }) & { id: number }): Promise<T> {
    if (this.closed !== null) return Promise.reject(this.closed);
    const transport = this.transport;
    if (!transport) return Promise.reject(this.state === 'ended' || this.state === 'closed' ? CLOSED_TEXT : LOST_TEXT);
    const id = this.takeId();
    message.id = id;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      try {
        if (transport.sendWithParts) {
          const { value, texts } = takeLongTexts(message.args, PART_THRESHOLD);
          const parts = texts.map(({ text }) => encodeUtf8(text, 0, transport.encodeInto));
          if (texts.length > 0)
            message = { ...message, args: value as Record<string, unknown>, parts: texts.map(({ at }, i) => ({ at, size: parts[i].length })) };
          transport.sendWithParts(JSON.stringify(message), id, parts);
          return;
        }
        if (transport.sendBinary) {
          const { value, texts } = takeLongTexts(message.args, PART_THRESHOLD);
          if (texts.length > 0) {
            const parts: PartPlace[] = [];
            for (const { at, text } of texts) {
              const frame = encodeUtf8(text, 4, transport.encodeInto);
              new DataView(frame.buffer, frame.byteOffset).setUint32(0, id, true);
              transport.sendBinary(frame);
              parts.push({ at, size: frame.length - 4 });
            }
            message = { ...message, args: value as Record<string, unknown>, parts };
          }
        }
        transport.send(JSON.stringify(message));
      } catch (error) {
        this.pending.delete(id);
        reject(error instanceof Error ? error.message : String(error));
      }
    });
  }

  private post(message: PageMessage): void {
    if (this.closed !== null || !this.transport) return;
    try {
      this.transport.send(JSON.stringify(message));
    } catch (error) {
      console.error('ombrix: cannot reach the shell', error);
    }
  }

  private takeId(): number {
    // Ids are below the shell's numbers for batches of events; skip any still waiting after a wrap.
    do {
      const id = this.nextId;
      this.nextId = id >= LAST_CALL_ID ? 1 : id + 1;
      if (!this.pending.has(id)) return id;
    } while (true);
  }

  private settle(id: number, fn: (p: Pending) => void): void {
    const p = this.pending.get(id);
    if (!p) return;
    this.pending.delete(id);
    fn(p);
  }

  private dispatchReady(): void {
    while (this.batches.length > 0 && this.batches[0].ready) {
      const { batch } = this.batches.shift()!;
      for (const { name, p } of batch) this.dispatch(name, p);
    }
  }

  private dispatch(event: string, payload: Json): void {
    const set = this.handlers.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(`ombrix: a listener of ${event} failed`, error);
      }
    }
  }
}
