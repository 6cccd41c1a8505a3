// The page side of the shell: named commands (`invoke`), back-end events (`listen`) and the
// shell's own functions (window, dialogs, clipboard text, opener, app info, updater).
//
// One wire protocol (./wire.ts), two transports picked at run time: inside the native window
// the web view's script channel `window.webkit.messageHandlers.ombrix`, in a browser the
// WebSocket "bridge" of `ombrix --serve`, below the page's own address (which carries the
// run's access token). Messages go out in call order over an ordered channel, so the back
// end sees calls in the order the page made them. In a browser the connection can drop:
// the page then shows that it is disconnected (./connection.ts) and connects again when the
// program is back.

import { showConnectionState } from './connection';
import {
  CLOSED_TEXT,
  encodeIntoByScript,
  LOST_TEXT,
  ShellClient,
  type ConnectionState,
  type Transport,
} from './wire';

export { ShellClient, PART_THRESHOLD, takeLongTexts, encodeUtf8, encodeIntoByScript, encodeIntoByEngine } from './wire';
export type { ConnectionState, PageMessage, ShellEvent, ShellMessage, Transport } from './wire';

// Transports.

interface NativeChannel {
  postMessage(message: string): unknown;
}

function nativeChannel(): NativeChannel | undefined {
  return (globalThis as { webkit?: { messageHandlers?: { ombrix?: NativeChannel } } }).webkit?.messageHandlers
    ?.ombrix;
}

/** The page channel of the web view's own process (shell/web_process/page_bridge.cpp). */
interface NativeWire {
  send(message: string, id: number, parts: Uint8Array[]): void;
}

function nativeWire(): NativeWire | undefined {
  return (globalThis as { __ombrixNative?: NativeWire }).__ombrixNative;
}

function nativeClient(channel: NativeChannel): ShellClient {
  const wire = nativeWire();
  // WebKit's compiled script encodes faster than its TextEncoder.
  const client = new ShellClient(
    wire
      ? {
          send: (message) => wire.send(message, 0, []),
          sendWithParts: (message, id, parts) => wire.send(message, id, parts),
          encodeInto: encodeIntoByScript,
        }
      : {
          send: (message) => void channel.postMessage(message),
          fetchWaiting: async (key) => {
            const response = await fetch(`/__ipc/${key}`);
            if (!response.ok) throw new Error(await response.text());
            return new Uint8Array(await response.arrayBuffer());
          },
          encodeInto: encodeIntoByScript,
        },
  );
  // The window calls this with each wire message it has for the page, and on the page
  // channel with the parts that belong to it.
  (globalThis as { __ombrixReceive?: (text: string, id?: number, parts?: Uint8Array[]) => void }).__ombrixReceive = (
    text,
    id,
    parts,
  ) => {
    client.receiveText(text);
    if (parts) for (const part of parts) client.receivePart(id ?? 0, part);
  };
  return client;
}

/** The first wait before connecting again, doubled up to the last. */
const RECONNECT_DELAYS_MS = [250, 500, 1000, 2000, 4000];

/**
 * The address below which the page and its bridge live: the page's own, up to its last
 * "/" ("http://127.0.0.1:PORT/TOKEN/").
 */
function pageBase(): string {
  return location.href.replace(/[?#].*$/, '').replace(/[^/]*$/, '');
}

function socketClient(): ShellClient {
  const client = new ShellClient(null);
  let failures = 0;

  const connect = () => {
    const base = new URL(pageBase());
    base.protocol = base.protocol === 'https:' ? 'wss:' : 'ws:';
    const socket = new WebSocket(new URL('bridge', base).href);
    socket.binaryType = 'arraybuffer';
    const queue: (string | Uint8Array)[] = [];
    const transport: Transport = {
      send(message) {
        if (socket.readyState === WebSocket.OPEN) socket.send(message);
        else if (socket.readyState === WebSocket.CONNECTING) queue.push(message);
        else throw new Error(LOST_TEXT);
      },
      sendBinary(bytes) {
        if (socket.readyState === WebSocket.OPEN) socket.send(bytes);
        else if (socket.readyState === WebSocket.CONNECTING) queue.push(bytes);
        else throw new Error(LOST_TEXT);
      },
    };
    let opened = false;
    // Calls made before the first connection wait for it in the socket's queue.
    if (client.connectionState() === 'connecting') client.attach(transport);
    socket.addEventListener('open', () => {
      opened = true;
      failures = 0;
      for (const message of queue.splice(0)) socket.send(message);
      if (client.connectionState() !== 'open') client.attach(transport);
    });
    socket.addEventListener('message', (e: MessageEvent) => {
      if (typeof e.data === 'string') client.receiveText(e.data);
      else if (e.data instanceof ArrayBuffer) client.receiveBinary(e.data);
    });
    socket.addEventListener('close', () => {
      if (client.endExpected()) {
        // Nothing to look for: this run is over, and a later one has another address.
        client.detach('closed', CLOSED_TEXT);
        return;
      }
      if (opened || client.connectionState() === 'open') client.detach('lost');
      const delay = RECONNECT_DELAYS_MS[Math.min(failures, RECONNECT_DELAYS_MS.length - 1)];
      failures++;
      // The program may have been started again: then its address (and token) is another
      // one, and this page cannot reach it.
      void stillServed().then((served) => {
        if (served === false) client.detach('ended', CLOSED_TEXT);
        else client.detach('lost');
        setTimeout(connect, delay);
      });
    });
  };
  connect();
  return client;
}

/**
 * Whether this page's address is still served: true, false (something else answers there),
 * or null (nothing answers: the program is not running).
 */
async function stillServed(): Promise<boolean | null> {
  try {
    const response = await fetch(pageBase(), { method: 'HEAD', cache: 'no-store' });
    return response.ok;
  } catch {
    return null;
  }
}

let current: ShellClient | null = null;

function client(): ShellClient {
  if (!current) {
    const channel = nativeChannel();
    current = channel ? nativeClient(channel) : socketClient();
    current.onConnectionState(showConnectionState);
    showConnectionState(current.connectionState());
  }
  return current;
}

/** Whether the page runs inside the native window (rather than a browser). */
export function isNativeWindow(): boolean {
  return nativeChannel() !== undefined;
}

/** Whether the page can reach the program now. */
export function connectionState(): ConnectionState {
  return client().connectionState();
}

/** Calls `listener` with each change of the connection's state; answers the unsubscribe. */
export function onConnectionState(listener: (state: ConnectionState) => void): () => void {
  return client().onConnectionState(listener);
}

// Commands and events.

/**
 * Calls a named command of the back end. Resolves with its JSON answer, or with a
 * Uint8Array for a raw-bytes answer; rejects with the back end's error text unchanged.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return client().invoke<T>(cmd, args);
}

/** Subscribes to a back-end event; resolves to the function that ends the subscription. */
export function listen<T = unknown>(event: string, handler: (e: { event: string; payload: T }) => void): Promise<() => void> {
  return client().listen<T>(event, handler);
}

function op<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return client().shell<T>(name, args);
}

// The window.

/** The native window's theme; null follows the system. */
export type WindowTheme = 'light' | 'dark' | null;

/** A request to close the window, which a listener may refuse. */
export interface CloseRequestedEvent {
  readonly defaultPrevented: boolean;
  preventDefault(): void;
}

/** The window's inner size in pixels. */
export interface WindowSize {
  width: number;
  height: number;
}

/** The main window: title, size state, close, drag and theme. */
export const appWindow = {
  setTitle: (title: string) => op<null>('window.setTitle', { title }),
  minimize: () => op<null>('window.minimize'),
  maximize: () => op<null>('window.maximize'),
  unmaximize: () => op<null>('window.unmaximize'),
  toggleMaximize: () => op<null>('window.toggleMaximize'),
  isMaximized: () => op<boolean>('window.isMaximized'),
  /** Asks to close: the close-requested listeners decide, as for the window's own close button. */
  close: () => op<null>('window.close'),
  /** Closes the window for good and ends the program. */
  destroy: async () => {
    client().expectEnd(true);
    try {
      return await op<null>('window.destroy');
    } catch (error) {
      // Refused while still connected: the program goes on.
      if (connectionState() === 'open') client().expectEnd(false);
      throw error;
    }
  },
  startDragging: () => op<null>('window.startDragging'),
  /** null follows the system's colour scheme. */
  setTheme: (theme: WindowTheme) => op<null>('window.setTheme', { theme }),
  onResized: (handler: (size: WindowSize) => void) =>
    listen<WindowSize>('window-resized', (e) => handler(e.payload)),
  /**
   * Runs `handler` when the window is asked to close. Unless it calls preventDefault (it
   * may be async), the window is destroyed afterwards.
   */
  onCloseRequested: (handler: (e: CloseRequestedEvent) => void | Promise<void>) =>
    listen('close-requested', async () => {
      let prevented = false;
      const event: CloseRequestedEvent = {
        get defaultPrevented() {
          return prevented;
        },
        preventDefault() {
          prevented = true;
        },
      };
      await handler(event);
      if (!prevented) await appWindow.destroy();
    }),
};

/** The main window (the page has only the one). */
export function getCurrentWindow(): typeof appWindow {
  return appWindow;
}

/** Files dropped on the window and where. */
export interface DragDropPayload {
  type: 'drop';
  paths: string[];
  position: { x: number; y: number };
}

/** Files dropped on the window, with their paths in drop order. */
export function onDragDropEvent(handler: (e: { event: string; payload: DragDropPayload }) => void): Promise<() => void> {
  return listen<DragDropPayload>('drag-drop', handler);
}

// Dialogs.

/** A named set of file-name extensions a file dialog offers. */
export interface DialogFilter {
  name: string;
  extensions: string[];
}

/** How the open dialog asks. */
export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** How the save dialog asks. */
export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** The title and kind of a message box. */
export interface MessageOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

/** null when cancelled; a list of paths with `multiple`. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return op('dialog.open', { ...options });
}

/** The path to save to; null when cancelled. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return op('dialog.save', { ...options });
}

/** A message box with OK; settles when it is closed. */
export async function message(text: string, options: MessageOptions = {}): Promise<void> {
  await op('dialog.message', { message: text, ...options });
}

/** A box with OK and Cancel; true for OK. */
export async function confirm(text: string, options: MessageOptions = {}): Promise<boolean> {
  return (await op<boolean | null>('dialog.message', { message: text, ...options, okCancel: true })) === true;
}

/**
 * A dialog the page shows itself: a front end without system dialogs (the browser mode)
 * hands each one back to the page as "dialog-requested", and the page answers it with
 * `answerDialog`; "dialog-settled" says that one page answered it.
 */
export type DialogRequest =
  | ({ id: number; kind: 'open' } & OpenDialogOptions)
  | ({ id: number; kind: 'save' } & SaveDialogOptions)
  | { id: number; kind: 'message'; message: string; title?: string | null; messageKind?: 'info' | 'warning' | 'error'; okCancel?: boolean };

/** What a dialog of the page answers: null when cancelled. */
export type DialogAnswer = string | string[] | boolean | null;

/** Calls `handler` with each dialog the page is asked to show. */
export function onDialogRequested(handler: (request: DialogRequest) => void): Promise<() => void> {
  return listen<DialogRequest>('dialog-requested', (e) => handler(e.payload));
}

/** Calls `handler` with the id of each dialog that a page has answered. */
export function onDialogSettled(handler: (id: number) => void): Promise<() => void> {
  return listen<{ id: number }>('dialog-settled', (e) => handler(e.payload.id));
}

/** The answer to a dialog the page showed; refused when the dialog cannot give it. */
export function answerDialog(id: number, answer: DialogAnswer): Promise<null> {
  return op('dialog.answer', { id, answer });
}

// Clipboard text.

/** Puts a text on the system clipboard. */
export function writeText(text: string): Promise<null> {
  return op('clipboard.writeText', { text });
}

/** Rejects when the clipboard holds no text. */
export function readText(): Promise<string> {
  return op('clipboard.readText');
}

// Opener.

/** Opens a "http:", "https:", "mailto:" or "tel:" address with the system's handler. */
export function openUrl(url: string): Promise<null> {
  return op('opener.openUrl', { url });
}

/** Shows a file or folder selected in the file manager. */
export function revealItemInDir(path: string): Promise<null> {
  return op('opener.revealItemInDir', { path });
}

// Application information.

/** The program's version. */
export function getVersion(): Promise<string> {
  return op('app.getVersion');
}

/** The user's home folder, as the shell knows it. */
export function homeFolder(): Promise<string> {
  return op('path.homeDir');
}

/** The program's name. */
export function getName(): Promise<string> {
  return op('app.getName');
}

/** What the About box names: the shell, the web engine and the system, and the log folder. */
export interface AppInfo {
  shell: string;
  engine: string;
  system: string;
  logDir: string | null;
}

/** Asks the shell what it runs on; fails when the shell cannot tell. */
export function getAppInfo(): Promise<AppInfo> {
  return op('app.info');
}

// Updater.

/** An update the release manifest offers. */
export interface UpdateInfo {
  version: string;
  currentVersion: string;
  body: string | null;
  date: string | null;
}

/** An offered update with the steps that fetch and install it. */
export interface Update extends UpdateInfo {
  download(): Promise<void>;
  install(): Promise<void>;
  downloadAndInstall(): Promise<void>;
}

/** The update the configured release manifest offers, or null. */
export async function checkForUpdate(): Promise<Update | null> {
  const info = await op<UpdateInfo | null>('updater.check');
  if (!info) return null;
  const update: Update = {
    ...info,
    download: async () => void (await op('updater.download')),
    install: async () => void (await op('updater.install')),
    downloadAndInstall: async () => {
      await update.download();
      await update.install();
    },
  };
  return update;
}

// Page behaviour the shell provides.

const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/**
 * Links open in the system's handler instead of the page: a primary click on a link with
 * target "_blank", or a Ctrl- or Shift-click on any link, when its address is http, https,
 * mailto or tel. Clicks the page already handled, other buttons and clicks with Alt or the
 * Super key are left alone.
 */
export function handleLinkClick(e: MouseEvent, open: (url: string) => unknown = openUrl): boolean {
  if (e.defaultPrevented || e.button !== 0 || e.altKey || e.metaKey) return false;
  const target = e.target as Element | null;
  const link = target?.closest?.('a[href]') as HTMLAnchorElement | null;
  if (!link) return false;
  if (link.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return false;
  let url: URL;
  try {
    url = new URL(link.href, location.href);
  } catch {
    return false;
  }
  if (!EXTERNAL_SCHEMES.has(url.protocol)) return false;
  e.preventDefault();
  Promise.resolve(open(url.href)).catch((error) => console.error('ombrix: cannot open', url.href, error));
  return true;
}

/** Elements bearing this attribute move the window when pressed directly. */
export const DRAG_REGION_ATTRIBUTE = 'data-ombrix-drag-region';

const NEVER_DRAG_TAGS = new Set(['BUTTON', 'A', 'INPUT', 'TEXTAREA', 'SELECT']);
const NEVER_DRAG_ROLES = new Set(['tab', 'button', 'menuitem', 'option']);

/**
 * A left-button press directly on a marked element (not on a child of it) starts moving the
 * window. The second press of a double-click starts nothing: the title bar's own
 * double-click handler toggles maximize, and it must happen once.
 */
export function handleDragRegionPress(e: MouseEvent, drag: () => unknown = appWindow.startDragging): boolean {
  if (e.button !== 0 || e.detail > 1) return false;
  const el = e.target as HTMLElement | null;
  if (!el || typeof el.hasAttribute !== 'function' || !el.hasAttribute(DRAG_REGION_ATTRIBUTE)) return false;
  if (NEVER_DRAG_TAGS.has(el.tagName) || NEVER_DRAG_ROLES.has(el.getAttribute('role') ?? '')) return false;
  Promise.resolve(drag()).catch(() => {});
  return true;
}

/**
 * The browser's own zoom (Ctrl with + - 0 or the wheel) stays off: only the interface
 * zooms. Runs last (window, bubbling), so the page's handlers still see the event.
 */
export function suppressBrowserZoom(e: KeyboardEvent | WheelEvent): void {
  if (!e.ctrlKey) return;
  if (e instanceof KeyboardEvent && !['=', '+', '-', '_', '0'].includes(e.key)) return;
  e.preventDefault();
}

let installed = false;

/** Installs the page behaviour once; the module does it when it is first loaded. */
export function installPageBehaviour(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  window.addEventListener('click', (e) => handleLinkClick(e));
  document.addEventListener('mousedown', (e) => handleDragRegionPress(e));
  if (!isNativeWindow()) {
    window.addEventListener('keydown', suppressBrowserZoom);
    window.addEventListener('wheel', suppressBrowserZoom, { passive: false });
  }
}

installPageBehaviour();
