// The language servers' state that the page shows, private to this feature: each
// server's status, which server a tab belongs to, the problems of each tab, and the
// tabs kept without a server because their project folder is not trusted.

import { create } from 'zustand';
import type { ServerId } from './catalog';
import type { Problem } from './diagnostics';

export type ServerStatus = 'starting' | 'ready' | 'failed' | 'missing' | 'stopped';

export interface ServerState {
  def: ServerId;
  root: string;
  status: ServerStatus;
  error?: string;
  progress?: string;
}

export interface LanguageServerState {
  /** Server key ("{id}|{root}") → its state. */
  servers: Record<string, ServerState>;
  /** Tab id → server key. */
  docServer: Record<string, string>;
  /** Tab id → its problems, sorted by position. */
  problems: Record<string, Problem[]>;
  /** Tab id → the untrusted root that keeps its file without a server. */
  restricted: Record<string, string>;
}

/**
 * The client's own store, not a slice: only the language-server client and its views
 * read it (the browser suite too, as a test seam).
 */
export const useLspServers = create<LanguageServerState>()(() => ({
  servers: {},
  docServer: {},
  problems: {},
  restricted: {},
}));

export function serverKey(id: string, root: string): string {
  return `${id}|${root}`;
}

/** Replaces one server's state with the fields given (the server must be known unless all are). */
export function setServer(key: string, patch: Partial<ServerState> & ({ def: ServerId; root: string } | object)): void {
  useLspServers.setState((s) => {
    const old = s.servers[key];
    const next = { ...old, ...patch } as ServerState;
    if (!('progress' in patch) && old?.progress !== undefined && patch.status && patch.status !== 'ready') delete next.progress;
    return { servers: { ...s.servers, [key]: next } };
  });
}

export function setRecord<K extends 'docServer' | 'problems' | 'restricted'>(
  field: K,
  tabId: string,
  value: LanguageServerState[K][string] | undefined,
): void {
  useLspServers.setState((s) => {
    const map = { ...s[field] } as Record<string, unknown>;
    if (value === undefined) {
      if (!(tabId in map)) return s;
      delete map[tabId];
    } else {
      map[tabId] = value;
    }
    return { [field]: map } as Partial<LanguageServerState>;
  });
}
