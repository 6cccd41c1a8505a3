// The in-page event bus. Broadcast events (`emit`/`on`) reach whoever listens at
// that moment and are lost otherwise. Targeted events (`emitFor`/`onFor`) are
// addressed to one document: when nobody serves that document yet, the last
// payload per event name is kept and handed to the first listener that comes.
// Nothing here crosses to the back end.

type Listener = (payload: unknown) => void;

const listeners = new Map<string, Set<Listener>>();
const kept = new Map<string, Map<string, unknown>>();

function targetKey(target: string, name: string): string {
  return `${name}@${target}`;
}

function add(key: string, listener: Listener): () => void {
  let set = listeners.get(key);
  if (!set) {
    set = new Set();
    listeners.set(key, set);
  }
  set.add(listener);
  return () => {
    listeners.get(key)?.delete(listener);
  };
}

// A Set iterates live: a listener removed during a delivery before its turn is
// skipped, one added during a delivery is reached in the same delivery.
function deliver(set: Set<Listener>, payload: unknown): void {
  for (const listener of set) listener(payload);
}

/** The in-page event bus: broadcast (`emit`/`on`) and per-document (`emitFor`/`onFor`) events. */
export const bus = {
  on<T = unknown>(name: string, listener: (payload: T) => void): () => void {
    return add(name, listener as Listener);
  },

  emit(name: string, payload?: unknown): void {
    const set = listeners.get(name);
    if (set) deliver(set, payload);
  },

  emitFor(target: string, name: string, payload?: unknown): void {
    const set = listeners.get(targetKey(target, name));
    if (set && set.size > 0) {
      deliver(set, payload);
      return;
    }
    let forTarget = kept.get(target);
    if (!forTarget) {
      forTarget = new Map();
      kept.set(target, forTarget);
    }
    forTarget.set(name, payload);
  },

  onFor<T = unknown>(target: string, name: string, listener: (payload: T) => void): () => void {
    const off = add(targetKey(target, name), listener as Listener);
    const forTarget = kept.get(target);
    if (forTarget && forTarget.has(name)) {
      const payload = forTarget.get(name);
      forTarget.delete(name);
      if (forTarget.size === 0) kept.delete(target);
      listener(payload as T);
    }
    return off;
  },

  clearPending(target: string): void {
    kept.delete(target);
  },
};
