// What the API Requests panel does: sending and cancelling, opening the response in a tab,
// and the saved requests in the "requests" folder of the application data folder (listed,
// selected, saved, renamed and moved to the Trash).

import { showPanel } from '../app/panels';
import { ask } from '../core/dialogs';
import { baseName, dirName, extName, joinPath } from '../core/paths';
import { appStore } from '../core/store';
import { confirmDelete, newDocument, openPath } from '../documents';
import { fs } from '../files';
import { json } from '../json';
import { appData } from '../settings';
import { http, secrets, type HttpResponse } from './api';
import {
  buildHttpRequest,
  emptyDraft,
  isModified,
  parseSavedRequest,
  requestFileName,
  responseTabName,
  serializeSavedRequest,
  statusLine,
  uniqueName,
  validateRequest,
  REQUEST_SUFFIX,
  type Draft,
  type SavedRequest,
} from './request';
import { apiState, nextRequestId } from './store';

function toast(message: string, kind: 'info' | 'success' | 'warning' | 'error', ms?: number): void {
  appStore.getState().toast(message, kind, ms);
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

function copyDraft(draft: Draft): Draft {
  return { ...draft, headers: draft.headers.map((row) => ({ ...row })) };
}

export async function sendRequest(): Promise<void> {
  const s = apiState();
  if (s.running !== null) return;
  const invalid = validateRequest(s.draft);
  if (invalid) {
    s.set({ result: { kind: 'error', text: invalid } });
    return;
  }
  const id = nextRequestId();
  const request = buildHttpRequest(s.draft);
  s.set({ running: id, result: null, responseDocId: null });
  let response: HttpResponse;
  try {
    response = await http.send(id, request);
  } catch (e) {
    const text = errorText(e);
    apiState().set({ running: null, result: { kind: 'error', text: text === 'cancelled' ? 'Cancelled' : text } });
    return;
  }
  apiState().set({
    running: null,
    result: { kind: 'response', status: response.status, text: statusLine(response.status, response.timeMs, response.size) },
  });
  try {
    await openResponse(response, request.url);
  } catch (e) {
    toast(`Could not open the response: ${errorText(e)}`, 'error');
  }
}

export async function cancelRequest(): Promise<void> {
  const id = apiState().running;
  if (id !== null) await http.cancel(id);
}

export async function openResponse(response: HttpResponse, sentUrl: string): Promise<void> {
  if (response.size === 0) {
    await fs.remove(response.path).catch(() => undefined);
    toast('The response has no body.', 'info', 2500);
    return;
  }
  const { largeFileThresholdMb, jsonIndent } = appStore.getState().settings;
  if (response.size >= largeFileThresholdMb * 1_048_576) {
    const tab = await openPath(response.path, { noLimit: true });
    apiState().set({ responseDocId: tab?.id ?? null });
    return;
  }
  const file = await fs.readText(response.path);
  let text = file.content;
  // The body's file is read: removing it need not hold up the answer.
  void fs.remove(response.path).catch(() => undefined);
  const ext = extName(response.path).replace(/^\./, '');
  if (ext === 'json') {
    const formatted = await json.format(text, jsonIndent).catch(() => null);
    if (formatted?.ok && typeof formatted.output === 'string') text = formatted.output;
  }
  const tab = await newDocument(text, responseTabName(response.finalUrl || sentUrl, ext));
  apiState().set({ responseDocId: tab.id });
}

/** The response tab when it is still open and shows JSON. */
export function jsonResponseTab() {
  const id = apiState().responseDocId;
  const tab = id ? appStore.getState().docs.find((d) => d.id === id) : undefined;
  if (!tab) return undefined;
  const isJson = tab.kind === 'big' ? tab.name.toLowerCase().endsWith('.json') : tab.kind === 'text' && tab.language === 'JSON';
  return isJson ? tab : undefined;
}

export function jsonToolsTip(): string {
  const id = apiState().responseDocId;
  const tab = jsonResponseTab();
  if (tab) return `Show ${tab.name} in JSON Tools`;
  if (id && appStore.getState().docs.some((d) => d.id === id)) return 'The last response is not JSON';
  if (id) return 'The response tab was closed: send the request again to open it in JSON Tools';
  return 'Send a request that returns JSON to open the response in JSON Tools';
}

export function showResponseInJson(): void {
  const tab = jsonResponseTab();
  if (!tab) return;
  appStore.getState().setActive(tab.id);
  showPanel('json');
}

async function requestsFolder(): Promise<string> {
  const folder = joinPath(await appData.path(), 'requests');
  if (!(await fs.exists(folder))) await fs.createDir(folder);
  return folder;
}

export async function loadSavedRequests(): Promise<void> {
  let entries: Awaited<ReturnType<typeof fs.listDir>>;
  try {
    entries = await fs.listDir(await requestsFolder());
  } catch (e) {
    toast(`Could not read the saved requests: ${errorText(e)}`, 'error');
    apiState().set({ saved: [] });
    return;
  }
  const found: SavedRequest[] = [];
  for (const entry of entries) {
    if (entry.isDir || !entry.name.toLowerCase().endsWith(REQUEST_SUFFIX)) continue;
    try {
      const file = await fs.readText(entry.path);
      const saved = await parseSavedRequest(entry.path, entry.name, file.content, entry.modifiedMs, secrets.unprotect);
      if (saved) found.push(saved);
    } catch {
      // a file that cannot be read is left out of the list
    }
  }
  const collator = new Intl.Collator();
  found.sort((a, b) => collator.compare(a.name, b.name));
  apiState().set({ saved: found });
}

export function selectedSaved(): SavedRequest | null {
  const { selected, saved } = apiState();
  return saved.find((r) => r.path === selected) ?? null;
}

export function formModified(): boolean {
  const s = apiState();
  return isModified(s.draft, s.name, s.description, selectedSaved());
}

export async function selectSavedRequest(path: string | null): Promise<void> {
  const s = apiState();
  if (path === s.selected) return;
  if (formModified()) {
    const named = s.name.trim() ? ` "${s.name.trim()}"` : '';
    const discard = await ask<boolean, boolean>(
      'Discard changes?',
      `The request${named} has changes that are not saved.`,
      [
        { label: 'Discard', value: true, kind: 'danger' },
        { label: 'Cancel', value: false, default: true, cancel: true },
      ],
      false,
    );
    if (!discard) return;
  }
  if (path === null) {
    apiState().set({ selected: null, draft: emptyDraft(), name: '', description: '', result: null, revealed: [] });
    return;
  }
  const saved = apiState().saved.find((r) => r.path === path);
  if (!saved) return;
  apiState().set({
    selected: saved.path,
    draft: copyDraft(saved.draft),
    name: saved.name,
    description: saved.description,
    result: null,
    revealed: [],
  });
}

export async function saveRequest(asNew = false): Promise<void> {
  const s = apiState();
  let name = s.name.trim();
  if (asNew && name) name = uniqueName(name, s.saved.map((r) => baseName(r.path)));
  if (!name) {
    toast('Give the request a name before saving it.', 'warning');
    return;
  }
  if (!s.draft.url.trim()) {
    toast('Enter a URL before saving the request.', 'warning');
    return;
  }
  try {
    const folder = await requestsFolder();
    const fileName = requestFileName(name);
    const path = joinPath(folder, fileName);
    const previous = asNew ? null : selectedSaved();
    // Paths are compared exactly: on this system "A" and "a" are two files.
    if (path !== previous?.path && (await fs.exists(path))) {
      const replace = await ask<boolean, boolean>(
        'Replace saved request?',
        `A request saved as ${fileName} already exists. Replace it?`,
        [
          { label: 'Replace', value: true, kind: 'danger' },
          { label: 'Cancel', value: false, default: true, cancel: true },
        ],
        false,
      );
      if (!replace) return;
    }
    const createdAt = previous?.createdAt ?? apiState().saved.find((r) => r.path === path)?.createdAt ?? Date.now();
    const text = await serializeSavedRequest(s.draft, s.description, createdAt, secrets.protect);
    await fs.writeText(path, text);
    if (previous && previous.path !== path && (await fs.exists(previous.path))) await fs.remove(previous.path);
    await loadSavedRequests();
    const draft = apiState().draft;
    apiState().set({
      selected: path,
      // The name as the list shows it (a "/" saved as "_"), so the form matches its file.
      name: fileName.slice(0, fileName.length - REQUEST_SUFFIX.length),
      description: s.description.trim(),
      // A lost value that was kept as saved stays lost: it still cannot be read here.
      draft: {
        ...draft,
        headers: draft.headers.map((row) => {
          if (row.lost && row.value === '' && row.kept) return row;
          const next = { ...row };
          delete next.lost;
          return next;
        }),
      },
    });
    toast(asNew ? `Saved as new request "${name}"` : `Saved request "${name}"`, 'success', 2000);
  } catch (e) {
    toast(`Could not save the request: ${errorText(e)}`, 'error');
  }
}

export async function renameSavedRequest(path: string, newName: string): Promise<void> {
  const name = newName.trim();
  if (!name) {
    toast('A saved request needs a name.', 'warning');
    return;
  }
  const old = apiState().saved.find((r) => r.path === path);
  if (old && old.name === name) return;
  const target = joinPath(dirName(path), requestFileName(name));
  if (target !== path && (await fs.exists(target).catch(() => false))) {
    toast(`A saved request is already called "${name}".`, 'warning');
    return;
  }
  try {
    await fs.rename(path, target);
  } catch (e) {
    toast(`Could not rename the request: ${errorText(e)}`, 'error');
    return;
  }
  await loadSavedRequests();
  if (apiState().selected === path) {
    const moved = apiState().saved.find((r) => r.path === target);
    apiState().set({ selected: target, name: moved?.name ?? name });
  }
}

export async function deleteSavedRequest(path: string | null = apiState().selected): Promise<void> {
  if (!path) return;
  const name = apiState().saved.find((r) => r.path === path)?.name ?? baseName(path);
  if (!(await confirmDelete(`request "${name}"`))) return;
  try {
    await fs.trash(path);
  } catch (e) {
    toast(`Could not delete the request: ${errorText(e)}`, 'error');
    return;
  }
  if (apiState().selected === path) {
    apiState().set({ selected: null, draft: emptyDraft(), name: '', description: '', revealed: [] });
  }
  await loadSavedRequests();
}

export function newRequest(): Promise<void> {
  return selectSavedRequest(null);
}
