// A stand-in for the shell module in the tests of command wrappers: the argument
// objects handed to it are the contract under test (the real bridge is exercised
// by the browser suite). A test file replaces the shell with it by
//   vi.mock('../core/shell', () => import('../core/testShell'));
// and states its wrappers' wire contract as a table for `wireTests`.

import { beforeEach, describe, expect, it, vi } from 'vitest';

type Handler = (e: { event: string; payload: unknown }) => void;

const handlers = new Map<string, Set<Handler>>();

/** What the stand-in answers and what it was called with. */
export const fakeShell = {
  /** The answer of every call while `error` is null. */
  answer: null as unknown,
  /** When set, every call rejects with this text. */
  error: null as string | null,
  /** Records each call as (command, arguments). */
  invoke: vi.fn(),
  /** Delivers an event to its current subscribers. */
  emit(event: string, payload: unknown): void {
    for (const h of handlers.get(event) ?? []) h({ event, payload });
  },
};

/** The stand-in for the shell's `invoke`. */
export function invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
  fakeShell.invoke(cmd, args);
  return fakeShell.error === null ? Promise.resolve(fakeShell.answer) : Promise.reject(fakeShell.error);
}

/** The stand-in for the shell's `listen`. */
export function listen(event: string, handler: Handler): Promise<() => void> {
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(handler);
  return Promise.resolve(() => set!.delete(handler));
}

/** One wrapper call: its name ("obj.method case"), the call, the command and the exact argument object. */
export type WireRow = [string, () => Promise<unknown>, string, Record<string, unknown>];

/** One event subscription: its name ("obj.method"), the method, the event and a payload. */
export type EventRow = [string, (callback: never) => Promise<() => void>, string, unknown];

/**
 * The wire tests of a feature's wrapper objects: each row sends its command with
 * exactly its argument object (keys in order; a key absent in the row must be
 * absent on the wire), each event row hands its callback the payload alone, and
 * every method of the objects has a row.
 */
export function wireTests(objects: Record<string, object>, rows: WireRow[], events: EventRow[] = []): void {
  beforeEach(() => {
    fakeShell.invoke.mockClear();
    fakeShell.answer = null;
    fakeShell.error = null;
  });

  describe('command wrappers', () => {
    it.each(rows)('%s sends its exact argument object', async (_name, run, cmd, expected) => {
      await run();
      expect(fakeShell.invoke).toHaveBeenCalledTimes(1);
      const [sentCmd, sentArgs] = fakeShell.invoke.mock.calls[0];
      expect(sentCmd).toBe(cmd);
      // Same keys in the same order with the same values; no undefined members.
      expect(Object.entries(sentArgs as object)).toEqual(Object.entries(expected));
      expect(JSON.stringify(sentArgs)).toBe(JSON.stringify(expected));
    });

    it('covers every wrapper method in the tables', () => {
      const tested = new Set([...rows, ...events].map(([name]) => name.split(' ')[0]));
      const missing: string[] = [];
      for (const [objName, obj] of Object.entries(objects)) {
        for (const method of Object.keys(obj)) {
          if (!tested.has(`${objName}.${method}`)) missing.push(`${objName}.${method}`);
        }
      }
      expect(missing).toEqual([]);
    });
  });

  if (events.length === 0) return;
  describe('event subscriptions', () => {
    it.each(events)('%s hands the callback the payload alone', async (_name, subscribeTo, event, payload) => {
      const got: unknown[] = [];
      const off = await (subscribeTo as (cb: (p: unknown) => void) => Promise<() => void>)((p) => got.push(p));
      fakeShell.emit(event, payload);
      off();
      fakeShell.emit(event, payload);
      expect(got).toEqual([payload]);
    });
  });
}
