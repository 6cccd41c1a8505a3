// The API Requests panel's own store (`ApiRequestStore`): the draft being edited, the Save
// section's texts, the saved requests as last loaded, the running request and the last
// result. It lives as long as the page; only saved files outlive it.

import { create } from 'zustand';
import { emptyDraft, type Draft, type HeaderRow, type SavedRequest } from './request';

export type ApiResult = { kind: 'error'; text: string } | { kind: 'response'; status: number; text: string };

export interface ApiRequestState {
  draft: Draft;
  name: string;
  description: string;
  selected: string | null;
  saved: SavedRequest[];
  running: number | null;
  result: ApiResult | null;
  responseDocId: string | null;
  /** Rows whose secret value is shown in the clear, by index. */
  revealed: number[];
  set: (patch: Partial<Omit<ApiRequestState, 'set'>>) => void;
}

export const useApiRequests = create<ApiRequestState>((set) => ({
  draft: emptyDraft(),
  name: '',
  description: '',
  selected: null,
  saved: [],
  running: null,
  result: null,
  responseDocId: null,
  revealed: [],
  set: (patch) => set(patch),
}));

export const apiState = () => useApiRequests.getState();

/** Replaces one header row of the draft. */
export function updateRow(index: number, change: (row: HeaderRow) => HeaderRow): void {
  const { draft, set } = apiState();
  set({ draft: { ...draft, headers: draft.headers.map((row, i) => (i === index ? change(row) : row)) } });
}

let requestCounter = 0;

/** Request ids count from 1 for the page's life. */
export function nextRequestId(): number {
  requestCounter += 1;
  return requestCounter;
}
