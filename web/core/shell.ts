// The page side of the shell: named commands (`invoke`), back-end events (`listen`) and the
// shell's own functions (window, dialogs, clipboard text, opener, app info, updater).
//
// One wire protocol, two transports picked at run time: inside the native window the web
// view's script channel `window.webkit.messageHandlers.ombrix`, in a browser the WebSocket
// "/bridge" of `ombrix --serve`. Messages go out in call order over an ordered channel, so
// the back end sees calls in the order the page made them.

type Json = unknown;

/** One wire message from the page. */
export type PageMessage =
  | { t: 'call'; id: number; cmd: string; args: Record<string, unknown> }
  | { t: 'shell'; id: number; op: string; args: Record<string, unknown> }
  | { t: 'listen' | 'unlisten'; event: string };

/** One wire message from the shell. */
export type ShellMessage =
  | { t: 'ok'; id: number; v: Json }
  | { t: 'err'; id: number; e: string }
  | { t: 'bytes'; id: number }
  | { t: 'ev'; batch: { name: string; p: Json }[] }
  | { t: 'fault'; e: string };

/** How messages reach the shell; `receive` functions are called by the transport. */
export interface Transport {
  send(message: string): void;
  /** Native channel only: fetches the bytes of a byte answer announced for `id`. */
  fetchBytes?(id: number): Promise<Uint8Array>;
}

/** One back-end event as a listener receives it. */
export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

type Handler = (e: ShellEvent<any>) => void;

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

const CLOSED_TEXT = 'the connection to Ombrix was closed';

/** The protocol engine, independent of the transport so that it can be tested alone. */
export class ShellClient {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly handlers = new Map<string, Set<Handler>>();
  private closed: string | null = null;

  constructor(private readonly transport: Transport) {}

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

  /** A text message from the shell. */
  receiveText(text: string): void {
    let message: ShellMessage;
    try {
      message = JSON.parse(text) as ShellMessage;
    } catch {
      console.error('ombrix: unreadable message from the shell', text.slice(0, 200));
      return;
    }
    switch (message.t) {
      case 'ok':
        this.settle(message.id, (p) => p.resolve(message.v));
        break;
      case 'err':
        this.settle(message.id, (p) => p.reject(message.e));
        break;
      case 'bytes':
        // Over the WebSocket the bytes follow as a binary frame; the native channel fetches them.
        if (this.transport.fetchBytes) {
          const id = message.id;
          this.transport.fetchBytes(id).then(
            (bytes) => this.settle(id, (p) => p.resolve(bytes)),
            (error) => this.settle(id, (p) => p.reject(String(error))),
          );
        }
        break;
      case 'ev':
        for (const { name, p } of message.batch) this.dispatch(name, p);
        break;
      case 'fault':
        console.error('ombrix: the shell could not read a message:', message.e);
        break;
    }
  }

  /** A binary frame from the shell: the 4-byte little-endian call id, then the bytes. */
  receiveBinary(frame: ArrayBuffer): void {
    if (frame.byteLength < 4) return;
    const id = new DataView(frame).getUint32(0, true);
    this.settle(id, (p) => p.resolve(new Uint8Array(frame, 4)));
  }

  /** The channel is gone: every pending and later call is rejected with `reason`. */
  close(reason: string = CLOSED_TEXT): void {
    this.closed = reason;
    const pending = [...this.pending.values()];
    this.pending.clear();
    for (const p of pending) p.reject(reason);
  }

  private request<T>(message: PageMessage & { id: number }): Promise<T> {
    if (this.closed !== null) return Promise.reject(this.closed);
    const id = this.takeId();
    message.id = id;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      try {
        this.transport.send(JSON.stringify(message));
      } catch (error) {
        this.pending.delete(id);
        reject(error instanceof Error ? error.message : String(error));
      }
    });
  }

  private post(message: PageMessage): void {
    if (this.closed !== null) return;
    try {
      this.transport.send(JSON.stringify(message));
    } catch (error) {
      console.error('ombrix: cannot reach the shell', error);
    }
  }

  private takeId(): number {
    // Ids are unsigned 32-bit on the wire; skip any still waiting after a wrap.
    do {
      const id = this.nextId;
      this.nextId = id >= 0xffffffff ? 1 : id + 1;
      if (!this.pending.has(id)) return id;
    } while (true);
  }

  private settle(id: number, fn: (p: Pending) => void): void {
    const p = this.pending.get(id);
    if (!p) return;
    this.pending.delete(id);
    fn(p);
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

// Transports.

interface NativeChannel {
  postMessage(message: string): unknown;
}

function nativeChannel(): NativeChannel | undefined {
  return (globalThis as { webkit?: { messageHandlers?: { ombrix?: NativeChannel } } }).webkit?.messageHandlers
    ?.ombrix;
}

function nativeClient(channel: NativeChannel): ShellClient {
  const client = new ShellClient({
    send: (message) => void channel.postMessage(message),
    fetchBytes: async (id) => {
      const response = await fetch(`/__ipc/bytes/${id}`);
      if (!response.ok) throw new Error(await response.text());
      return new Uint8Array(await response.arrayBuffer());
    },
  });
  // The window calls this with each wire message it has for the page.
  (globalThis as { __ombrixReceive?: (text: string) => void }).__ombrixReceive = (text) => client.receiveText(text);
  return client;
}

function socketClient(): ShellClient {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const socket = new WebSocket(`${scheme}//${location.host}/bridge`);
  socket.binaryType = 'arraybuffer';
  const queue: string[] = [];
  const client = new ShellClient({
    send(message) {
      if (socket.readyState === WebSocket.OPEN) socket.send(message);
      else if (socket.readyState === WebSocket.CONNECTING) queue.push(message);
      else throw new Error(CLOSED_TEXT);
    },
  });
  socket.addEventListener('open', () => {
    for (const message of queue.splice(0)) socket.send(message);
  });
  socket.addEventListener('message', (e: MessageEvent) => {
    if (typeof e.data === 'string') client.receiveText(e.data);
    else if (e.data instanceof ArrayBuffer) client.receiveBinary(e.data);
  });
  socket.addEventListener('close', () => client.close());
  return client;
}

let current: ShellClient | null = null;

function client(): ShellClient {
  if (!current) {
    const channel = nativeChannel();
    current = channel ? nativeClient(channel) : socketClient();
  }
  return current;
}

/** Whether the page runs inside the native window (rather than a browser). */
export function isNativeWindow(): boolean {
  return nativeChannel() !== undefined;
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
  destroy: () => op<null>('window.destroy'),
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
