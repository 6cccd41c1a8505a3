// The helpers every feature's command wrappers are built from. A wrapper method
// turns its positional parameters into the command's argument object under fixed
// camelCase keys and hands it to the shell; answers and error texts pass through
// unchanged. The argument objects are the contract with the back end's decoder: a
// parameter the caller leaves out is left out of the object (the back end applies
// its own default or refuses a missing required key), except where a method sends
// null or a default instead, as its feature's api.ts marks. Wrappers hold no state.

import { invoke, listen } from './shell';

/** The argument object of one command. */
export type Args = Record<string, unknown>;

/** Ends a subscription. */
export type Unlisten = () => void;

/** The argument object without the keys whose value was not given; key order kept. */
export function given(args: Args): Args {
  const out: Args = {};
  for (const key of Object.keys(args)) {
    if (args[key] !== undefined) out[key] = args[key];
  }
  return out;
}

/** Calls a back-end command; resolves with its answer, rejects with its error text unchanged. */
export function call<T>(cmd: string, args: Args = {}): Promise<T> {
  return invoke<T>(cmd, args);
}

/** Subscribes to a back-end event; the callback gets the payload alone. */
export function subscribe<T>(event: string, callback: (payload: T) => void): Promise<Unlisten> {
  return listen<T>(event, (e) => callback(e.payload));
}

/** One delivery of an event, then the subscription ends by itself. */
export async function once<T = unknown>(
  event: string,
  handler: (e: { event: string; payload: T }) => void,
): Promise<Unlisten> {
  let done = false;
  let unlisten: Unlisten | null = null;
  unlisten = await listen<T>(event, (e) => {
    if (done) return;
    done = true;
    unlisten?.();
    handler(e);
  });
  if (done) unlisten();
  return unlisten;
}
