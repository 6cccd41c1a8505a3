// The language-server client: which server serves a tab, starting and reusing one server
// per language and project root, the protocol client and its transport over the back end's
// `lsp_send` and "lsp:msg", the requests answered here, diagnostics into the store and the
// editor, a server's end, stopping and restarting all.

import { autocompletion } from '@codemirror/autocomplete';
import {
  hoverTooltips,
  LSPClient,
  serverCompletion,
  serverDiagnostics,
  signatureHelp,
  type LSPClientExtension,
  type Transport,
} from '@codemirror/lsp-client';
import type { Extension } from '@codemirror/state';
import { baseName } from '../core/paths';
import { appStore } from '../core/store';
import { isTrusted } from '../workspace';
import { type DocumentRecord } from '../files';
import { editor, editorCompartments } from '../editor';
import { splitCommandLine } from '../terminal';
import { lsp } from './api';
import { catalogEntryFor, languageIdOf, type CatalogEntry } from './catalog';
import { byPosition, exitText as exitTextOf, placeDiagnostics, progressText, toProblems, type Problem, type ServerDiagnostic } from './diagnostics';
import { OFF_THREAD_CHARS, readLargeMessage, type DiagnosticsNotification } from './offThread';
import { sanitizeHTML } from './sanitize';
import { useLspServers, serverKey, setRecord, setServer } from './state';
import { fileUri } from './uri';
import { OmbrixWorkspace } from './workspace';

export const REQUEST_TIMEOUT_MS = 15_000;
export const HOVER_DELAY_MS = 350;
export const PULL_DEBOUNCE_MS = 400;
export const REFRESH_PULL_MS = 50;

interface ServerRecord {
  key: string;
  entry: CatalogEntry;
  root: string;
  client: LSPClient;
  process: number | null;
  workspace: OmbrixWorkspace;
  pullTimer: ReturnType<typeof setTimeout> | null;
  /** Server messages not handled yet, in arrival order; a large one holds up those behind it. */
  inbox: string[];
  reading: boolean;
}

const records = new Map<string, ServerRecord>();
const processKeys = new Map<number, string>();
/** Tab id → the address it is attached with. */
const tabUris = new Map<string, string>();
const pendingStarts = new Map<string, Promise<ServerRecord | null>>();
let generation = 0;

function settings() {
  return appStore.getState().settings;
}

function tabExists(tabId: string): boolean {
  return appStore.getState().docs.some((d) => d.id === tabId);
}

/** The server record of a tab, when it is attached and the server runs. */
export function recordOfTab(tabId: string): ServerRecord | null {
  const key = useLspServers.getState().docServer[tabId];
  const record = key ? records.get(key) : undefined;
  return record && tabUris.has(tabId) ? record : null;
}

export function isReady(tabId: string): boolean {
  const key = useLspServers.getState().docServer[tabId];
  return !!key && useLspServers.getState().servers[key]?.status === 'ready' && recordOfTab(tabId) !== null;
}

// ------------------------------------------------------------------- diagnostics

function setProblems(tabId: string, list: readonly ServerDiagnostic[]): void {
  const doc = editor.docOf(tabId);
  if (doc) showProblems(tabId, toProblems(doc, list));
}

function showProblems(tabId: string, problems: Problem[]): void {
  setRecord('problems', tabId, problems);
  // A problem is already what the editor takes: offsets, severity, message, source.
  editor.setLspDiagnostics(tabId, problems);
}

function tabForUri(record: ServerRecord, uri: string): string | null {
  return record.workspace.tabOf(uri);
}

function schedulePull(record: ServerRecord, delay = PULL_DEBOUNCE_MS): void {
  if (record.pullTimer) clearTimeout(record.pullTimer);
  record.pullTimer = setTimeout(() => {
    record.pullTimer = null;
    void pullDiagnostics(record);
  }, delay);
}

async function pullDiagnostics(record: ServerRecord): Promise<void> {
  if (records.get(record.key) !== record || record.process === null) return;
  const caps = record.client.serverCapabilities;
  if (!caps?.diagnosticProvider) return;
  try {
    record.client.sync();
  } catch {
    return;
  }
  for (const file of [...record.workspace.files]) {
    if (!file.tabId) continue;
    const tabId = file.tabId;
    record.client
      .request<unknown, { kind?: string; items?: ServerDiagnostic[] }>('textDocument/diagnostic', { textDocument: { uri: file.uri } })
      .then((report) => {
        if (report?.kind === 'full' && Array.isArray(report.items) && tabUris.get(tabId) === file.uri) setProblems(tabId, report.items);
      })
      .catch(() => {});
  }
}

// --------------------------------------------------------------- the protocol client

const pullCapabilities: LSPClientExtension = {
  clientCapabilities: {
    textDocument: { diagnostic: { dynamicRegistration: false, relatedDocumentSupport: false } },
    workspace: { diagnostics: { refreshSupport: true } },
  },
};

function clientExtensions(): (Extension | LSPClientExtension)[] {
  return [serverDiagnostics(), serverCompletion(), hoverTooltips({ hoverTime: HOVER_DELAY_MS }), signatureHelp({ keymap: false }), pullCapabilities];
}

function createClient(key: string, entry: CatalogEntry, root: string, options: unknown): ServerRecord {
  let record: ServerRecord | null = null;
  const client = new LSPClient({
    rootUri: fileUri(root),
    initializationOptions: options,
    timeout: REQUEST_TIMEOUT_MS,
    sanitizeHTML,
    workspace: (c) => new OmbrixWorkspace(c, () => record && schedulePull(record)),
    notificationHandlers: {
      'textDocument/publishDiagnostics': (_c, params: DiagnosticsNotification['params']) => {
        if (record) onDiagnostics(record, params);
        return true;
      },
      '$/progress': (_c, params: { value?: { kind?: string; title?: string; message?: string; percentage?: number } }) => {
        if (!record || records.get(key) !== record || !params?.value) return true;
        const text = progressText(params.value);
        const now = useLspServers.getState().servers[key];
        if (!now) return true;
        const next = { ...now };
        if (text === null) delete next.progress;
        else next.progress = text;
        useLspServers.setState((s) => ({ servers: { ...s.servers, [key]: next } }));
        return true;
      },
      'window/logMessage': () => true,
    },
    extensions: clientExtensions(),
  });
  record = { key, entry, root, client, process: null, workspace: client.workspace as OmbrixWorkspace, pullTimer: null, inbox: [], reading: false };
  return record;
}

function transportFor(record: ServerRecord): Transport {
  const handlers = new Set<(msg: string) => void>();
  transports.set(record, handlers);
  return {
    send(message: string) {
      if (record.process === null) throw new Error('language server is not running');
      lsp.send(record.process, message).catch(() => {});
    },
    subscribe: (h) => void handlers.add(h),
    unsubscribe: (h) => void handlers.delete(h),
  };
}

const transports = new WeakMap<ServerRecord, Set<(msg: string) => void>>();

function respond(record: ServerRecord, id: unknown, result: unknown): void {
  if (record.process === null) return;
  lsp.send(record.process, JSON.stringify({ jsonrpc: '2.0', id, result })).catch(() => {});
}

/** Answers the server requests handled here; false for everything else. */
function answerLocally(record: ServerRecord, message: { id: unknown; method: string; params?: unknown }): boolean {
  const params = (message.params ?? {}) as { items?: unknown[] };
  switch (message.method) {
    case 'workspace/configuration':
      respond(record, message.id, (Array.isArray(params.items) ? params.items : []).map(() => null));
      return true;
    case 'workspace/workspaceFolders':
      respond(record, message.id, [{ uri: fileUri(record.root), name: baseName(record.root) }]);
      return true;
    case 'workspace/diagnostic/refresh':
      for (const other of records.values()) if (other.root === record.root) schedulePull(other, REFRESH_PULL_MS);
      respond(record, message.id, null);
      return true;
    case 'client/registerCapability':
    case 'client/unregisterCapability':
    case 'window/workDoneProgress/create':
    case 'window/showMessageRequest':
      respond(record, message.id, null);
      return true;
    default:
      return false;
  }
}

function onDiagnostics(record: ServerRecord, params: DiagnosticsNotification['params']): void {
  const tabId = params && typeof params.uri === 'string' ? tabForUri(record, params.uri) : null;
  if (tabId && Array.isArray(params.diagnostics)) setProblems(tabId, params.diagnostics);
}

function isLive(record: ServerRecord): boolean {
  return record.process !== null && records.get(record.key) === record;
}

/** Hands a message text to the protocol client, which reads it; text that is not JSON is dropped. */
function toClient(record: ServerRecord, text: string): void {
  for (const handler of [...(transports.get(record) ?? [])]) {
    try {
      handler(text);
    } catch {
      // Not JSON, or a message the client could not take: dropped.
    }
  }
}

/** A parsed message: answered here, shown here (diagnostics) or passed to the client. */
function dispatchValue(record: ServerRecord, value: unknown, text: string): void {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return;
  const message = value as { id?: unknown; method?: unknown; params?: unknown };
  if (typeof message.method === 'string') {
    if ('id' in message) {
      if (answerLocally(record, message as { id: unknown; method: string })) return;
    } else if (message.method === 'textDocument/publishDiagnostics') {
      onDiagnostics(record, message.params as DiagnosticsNotification['params']);
      return;
    }
  }
  toClient(record, text);
}

// Only a key "method" makes a message a request or a notification; inside a JSON string a
// quote is escaped, so without this pattern the text is a response, read by the client alone.
const METHOD_KEY = /"method"\s*:/;

function readHere(record: ServerRecord, text: string): void {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return;
  }
  dispatchValue(record, value, text);
}

async function readLarge(record: ServerRecord, text: string): Promise<void> {
  // Handing a long text to the worker copies it: a turn of its own, not the one that received it.
  await nextTurn();
  const read = await readLargeMessage(text);
  if (!isLive(record) || read.kind === 'invalid') return;
  if (read.kind === 'value') {
    dispatchValue(record, read.value, text);
    return;
  }
  const { uri } = read.message.params;
  const tabId = tabForUri(record, uri);
  const doc = tabId ? editor.docOf(tabId) : null;
  // Every slice is placed in the same text, the one the tab showed when the list came.
  const slices: ServerDiagnostic[][] = [];
  let problems: Problem[] = [];
  for await (const slice of read.slices) {
    if (!doc) continue;
    slices.push(slice);
    for (const p of placeDiagnostics(doc, slice)) problems.push(p);
  }
  const current = () => tabId !== null && doc !== null && isLive(record) && tabUris.get(tabId) === uri;
  if (!current()) return;
  // Sorting, the Problems list and the editor's marks each take a frame of their own.
  await nextFrame();
  problems.sort(byPosition);
  await nextFrame();
  if (!current()) return;
  const now = editor.docOf(tabId!);
  // Typed into meanwhile: the offsets are taken again in the text the tab shows now.
  if (now && now !== doc) problems = toProblems(now, slices.flat());
  setRecord('problems', tabId!, problems);
  await nextFrame();
  if (current()) editor.setLspDiagnostics(tabId!, problems);
}

/** Right after the next frame is drawn (a turn, where frames are not drawn). */
function nextFrame(): Promise<void> {
  if (typeof requestAnimationFrame !== 'function' || document.hidden) return nextTurn();
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

function nextTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Reads the server's messages in order; a large one is read off the page's thread. */
async function readInbox(record: ServerRecord): Promise<void> {
  record.reading = true;
  try {
    while (record.inbox.length > 0 && isLive(record)) {
      const text = record.inbox.shift()!;
      if (!METHOD_KEY.test(text)) toClient(record, text);
      else if (text.length >= OFF_THREAD_CHARS) await readLarge(record, text);
      else readHere(record, text);
    }
  } finally {
    record.reading = false;
    if (!isLive(record)) record.inbox.length = 0;
  }
}

function onServerMessage(processId: number, text: string): void {
  const key = processKeys.get(processId);
  const record = key ? records.get(key) : undefined;
  if (!record || record.process !== processId) return;
  record.inbox.push(text);
  if (!record.reading) void readInbox(record);
}

// --------------------------------------------------------- starting and attaching

interface LaunchLine {
  command: string;
  args: string[];
  options: unknown;
}

async function launchLine(entry: CatalogEntry, root: string): Promise<LaunchLine | null> {
  const override = settings().lspCommands?.[entry.id]?.trim();
  if (override) {
    const [command = '', ...args] = splitCommandLine(override);
    return { command, args, options: entry.initializationOptions };
  }
  if (entry.id !== 'typescript') return { command: entry.command, args: [...entry.args], options: entry.initializationOptions };
  const server = await lsp.typescript(root).catch(() => null);
  if (!server) return null;
  const options = server.tsserver
    ? { ...entry.initializationOptions, tsserver: { fallbackPath: server.tsserver } }
    : entry.initializationOptions;
  return { command: server.command, args: server.args, options };
}

function cleanUp(record: ServerRecord): void {
  if (records.get(record.key) === record) records.delete(record.key);
  if (record.process !== null) {
    processKeys.delete(record.process);
    lsp.stop(record.process).catch(() => {});
    record.process = null;
  }
  if (record.pullTimer) clearTimeout(record.pullTimer);
  record.client.disconnect();
}

function failStart(record: ServerRecord, error: string): void {
  cleanUp(record);
  const missing = /not installed|not found/i.test(error);
  setServer(record.key, { def: record.entry.id, root: record.root, status: missing ? 'missing' : 'failed', error });
}

async function startServer(entry: CatalogEntry, root: string, key: string): Promise<ServerRecord | null> {
  const started = generation;
  const line = await launchLine(entry, root);
  const record = createClient(key, entry, root, line?.options);
  if (generation !== started) return null;
  records.set(key, record);
  setServer(key, { def: entry.id, root, status: 'starting', error: undefined, progress: undefined });
  if (!line) {
    failStart(record, `${entry.name} is not installed`);
    return record;
  }
  let processId: number;
  try {
    processId = await lsp.start(line.command, line.args, root);
  } catch (error) {
    if (generation !== started) return null;
    failStart(record, String(error));
    return record;
  }
  record.process = processId;
  if (generation !== started || records.get(key) !== record) {
    cleanUp(record);
    return null;
  }
  processKeys.set(processId, key);
  record.client.connect(transportFor(record));
  record.client.initializing.then(
    () => {
      if (records.get(key) !== record) return;
      setServer(key, { status: 'ready' });
      const { docServer } = useLspServers.getState();
      for (const doc of appStore.getState().docs) {
        if (doc.kind === 'text' && docServer[doc.id] === key) openInServer(doc, record);
      }
      schedulePull(record);
    },
    (error: { message?: string } | string) => {
      if (records.get(key) !== record) return;
      cleanUp(record);
      setServer(key, { status: 'failed', error: typeof error === 'string' ? error : (error?.message ?? String(error)) });
    },
  );
  return record;
}

function serverFor(entry: CatalogEntry, root: string): Promise<ServerRecord | null> {
  const key = serverKey(entry.id, root);
  const known = records.get(key);
  if (known) return Promise.resolve(known);
  const pending = pendingStarts.get(key);
  if (pending) return pending;
  const start = startServer(entry, root, key).finally(() => {
    if (pendingStarts.get(key) === start) pendingStarts.delete(key);
  });
  pendingStarts.set(key, start);
  return start;
}

function openInServer(doc: DocumentRecord, record: ServerRecord): void {
  if (!doc.path || record.process === null || records.get(record.key) !== record) return;
  const uri = fileUri(doc.path);
  const languageId = languageIdOf(doc.path);
  if (tabUris.get(doc.id) === uri && record.workspace.tabOf(uri) === doc.id) return;
  tabUris.set(doc.id, uri);
  editor.reconfigureDoc(doc.id, [
    editorCompartments.lsp.reconfigure(record.client.plugin(uri, languageId)),
    editorCompartments.completion.reconfigure(autocompletion({ activateOnTyping: true })),
  ]);
  record.workspace.open(doc.id, uri, languageId);
}

/** Takes the editor extensions and diagnostics of a tab away from its server. */
function unplug(tabId: string): void {
  const uri = tabUris.get(tabId);
  tabUris.delete(tabId);
  if (uri === undefined) return;
  const key = useLspServers.getState().docServer[tabId];
  const record = key ? records.get(key) : undefined;
  record?.workspace.close(tabId);
  editor.reconfigureDoc(tabId, [
    editorCompartments.lsp.reconfigure([]),
    editorCompartments.completion.reconfigure(autocompletion({ activateOnTyping: false })),
  ]);
  editor.setLspDiagnostics(tabId, []);
}

export function detachTab(tabId: string): void {
  unplug(tabId);
  setRecord('problems', tabId, undefined);
  setRecord('docServer', tabId, undefined);
  setRecord('restricted', tabId, undefined);
}

export async function attachTab(doc: DocumentRecord): Promise<void> {
  const s = settings();
  const entry = s.lspEnabled && doc.path ? catalogEntryFor(doc.path, s.lspDisabled ?? []) : null;
  if (!entry || !doc.path) {
    detachTab(doc.id);
    return;
  }
  const uri = fileUri(doc.path);
  if (tabUris.get(doc.id) === uri) return;
  if (tabUris.has(doc.id)) detachTab(doc.id);
  const path = doc.path;
  let root: string;
  try {
    root = await lsp.findRoot(path, entry.rootMarkers, appStore.getState().folder);
  } catch {
    return;
  }
  const current = appStore.getState().docs.find((d) => d.id === doc.id);
  if (!current || current.path !== path) return;
  if (!isTrusted(root)) {
    setRecord('restricted', doc.id, root);
    return;
  }
  setRecord('restricted', doc.id, undefined);
  const record = await serverFor(entry, root);
  if (!tabExists(doc.id) || !record) return;
  setRecord('docServer', doc.id, record.key);
  const status = useLspServers.getState().servers[record.key]?.status;
  if (record.process !== null && records.get(record.key) === record && status === 'ready') {
    const now = appStore.getState().docs.find((d) => d.id === doc.id);
    if (now) openInServer(now, record);
  }
}

// ----------------------------------------------------------------- ends and stops

function onServerExit(processId: number, code: number | null, stderr: string): void {
  const key = processKeys.get(processId);
  if (!key) return;
  processKeys.delete(processId);
  const record = records.get(key);
  if (record && record.process === processId) {
    record.process = null;
    if (record.pullTimer) clearTimeout(record.pullTimer);
    record.client.disconnect();
    records.delete(key);
  }
  const { docServer } = useLspServers.getState();
  for (const [tabId, k] of Object.entries(docServer)) {
    if (k !== key) continue;
    unplug(tabId);
    setRecord('problems', tabId, undefined);
  }
  const now = useLspServers.getState().servers[key];
  if (now) setServer(key, { status: 'stopped', progress: undefined, error: exitTextOf(code, stderr) });
}

export async function stopAllLanguageServers(): Promise<void> {
  generation += 1;
  pendingStarts.clear();
  for (const record of records.values()) {
    if (record.pullTimer) clearTimeout(record.pullTimer);
    record.process = null;
    record.client.disconnect();
  }
  records.clear();
  processKeys.clear();
  await lsp.stopAll().catch(() => {});
  useLspServers.setState({ servers: {} });
}

function textTabs(): DocumentRecord[] {
  return appStore.getState().docs.filter((d) => d.kind === 'text');
}

/** Detaches every text tab, stops all servers, resets the store and attaches the tabs again. */
export async function restartLanguageServers(): Promise<void> {
  for (const doc of textTabs()) detachTab(doc.id);
  await stopAllLanguageServers();
  useLspServers.setState({ servers: {}, docServer: {}, problems: {}, restricted: {} });
  seenPaths.clear();
  for (const doc of textTabs()) {
    seenPaths.set(doc.id, doc.path);
    void attachTab(doc);
  }
}

// ----------------------------------------------------------------- page triggers

const seenPaths = new Map<string, string | null>();
let installed = false;

// The back end reads a server only while the page has taken all but a few of its messages:
// the messages one batch of events brought are acknowledged together once it was handled.
const untaken = new Map<number, number>();
function messageTaken(processId: number): void {
  if (untaken.size === 0) queueMicrotask(acknowledgeTaken);
  untaken.set(processId, (untaken.get(processId) ?? 0) + 1);
}
function acknowledgeTaken(): void {
  for (const [processId, count] of untaken) void lsp.ack(processId, count).catch(() => undefined);
  untaken.clear();
}

function syncTabs(force: boolean): void {
  const tabs = textTabs();
  const ids = new Set(tabs.map((d) => d.id));
  for (const id of [...seenPaths.keys()]) {
    if (!ids.has(id)) {
      seenPaths.delete(id);
      detachTab(id);
    }
  }
  for (const doc of tabs) {
    if (!force && seenPaths.has(doc.id) && seenPaths.get(doc.id) === doc.path) continue;
    seenPaths.set(doc.id, doc.path);
    void attachTab(doc);
  }
}

/** Installs the client's listeners and triggers once per page. */
export async function installLanguageClient(): Promise<void> {
  if (installed) return;
  installed = true;
  await lsp.onMessage((e) => {
    try {
      onServerMessage(e.id, e.msg);
    } finally {
      messageTaken(e.id);
    }
  });
  await lsp.onExit((e) => onServerExit(e.id, e.code, e.stderr));
  appStore.subscribe((s, old) => {
    const settingsChanged =
      s.settings.lspEnabled !== old.settings.lspEnabled ||
      s.settings.lspDisabled !== old.settings.lspDisabled ||
      s.settings.lspCommands !== old.settings.lspCommands;
    if (s.docs !== old.docs || settingsChanged) syncTabs(settingsChanged);
  });
  appStore.subscribe((s, old) => {
    const always = s.settings.trustAllFolders;
    const wasAlways = old.settings.trustAllFolders;
    if (s.trustedFolders === old.trustedFolders && always === wasAlways) return;
    const kept = wasAlways && !always ? false : old.trustedFolders.every((f) => isTrusted(f));
    if (!kept) {
      void restartLanguageServers();
      return;
    }
    const { restricted } = useLspServers.getState();
    for (const doc of textTabs()) if (restricted[doc.id] !== undefined) void attachTab(doc);
  });
  syncTabs(false);
}

/** The test seam of the page: what the client holds right now. */
export function clientSnapshot(): { servers: string[]; processes: number[]; tabs: Record<string, string> } {
  return { servers: [...records.keys()], processes: [...processKeys.keys()], tabs: Object.fromEntries(tabUris) };
}
