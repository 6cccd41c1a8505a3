import { act, StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../testing/slices';

// The shell's window and events, as the root uses them; every call is recorded.
const shell = vi.hoisted(() => {
  const handlers = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  return {
    handlers,
    titles: [] as string[],
    emit(event: string, payload: unknown) {
      for (const h of handlers.get(event) ?? []) h({ event, payload });
    },
  };
});
vi.mock('../core/shell', () => {
  const listen = (event: string, h: (e: { event: string; payload: unknown }) => void) => {
    if (!shell.handlers.has(event)) shell.handlers.set(event, new Set());
    shell.handlers.get(event)!.add(h);
    return Promise.resolve(() => shell.handlers.get(event)!.delete(h));
  };
  return {
    listen,
    invoke: vi.fn(async (cmd: string) => (cmd === 'take_crash_report' ? null : null)),
    onDragDropEvent: (h: (e: { event: string; payload: unknown }) => void) => listen('drag-drop', h),
    onDialogRequested: (h: (request: unknown) => void) => listen('dialog-requested', (e) => h(e.payload)),
    onDialogSettled: (h: (id: number) => void) => listen('dialog-settled', (e) => h((e.payload as { id: number }).id)),
    answerDialog: async () => null,
    // Not open: the hidden panels are not drawn in the background of these tests.
    connectionState: () => 'connecting' as const,
    appWindow: {
      setTitle: async (t: string) => void shell.titles.push(t),
      setTheme: async () => null,
      isMaximized: async () => false,
      onResized: (h: () => void) => listen('window-resized', h),
      minimize: async () => null,
      toggleMaximize: async () => null,
      close: async () => null,
    },
    DRAG_REGION_ATTRIBUTE: 'data-ombrix-drag-region',
    checkForUpdate: async () => null,
  };
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let services: typeof import('./services');
let store: typeof import('../core/store');
let handlers: typeof import('./handlers');

beforeEach(async () => {
  await freshModules();
  shell.handlers.clear();
  shell.titles.length = 0;
  services = await import('./services');
  store = await import('../core/store');
  handlers = await import('./handlers');
  window.matchMedia = (() => ({ matches: false, addEventListener() {}, removeEventListener() {} })) as never;
});

async function mount() {
  const { App } = await import('./App');
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  await act(async () => root.render(<StrictMode><App /></StrictMode>));
  await act(async () => new Promise((r) => setTimeout(r, 0)));
  return {
    host,
    unmount: async () => {
      await act(async () => root.unmount());
      host.remove();
    },
  };
}

describe('App', () => {
  it('runs the start-up once under strict mode, in order, and draws the frame', async () => {
    const order: string[] = [];
    const step = (name: string) => () => void order.push(name);
    services.provideServices({
      loadSettings: step('settings'),
      // The frame is drawn in the stored layout: not before it is in place.
      restoreLayout: () => {
        order.push(document.querySelector('.app .statusbar') === null ? 'layout' : 'layout after the frame');
      },
      registerCommands: step('commands'),
      loadMacros: step('macros'),
      restoreSession: step('session'),
      installCloseGuard: step('guard'),
      restoreReplaceUndo: step('undo'),
    });
    const { host, unmount } = await mount();
    expect(order).toEqual(['settings', 'layout', 'commands', 'macros', 'session', 'guard', 'undo']);
    expect(host.querySelector('.app .titlebar')).not.toBeNull();
    expect(host.querySelector('.welcome')).not.toBeNull();
    expect(shell.titles.at(-1)).toBe('Ombrix');
    await unmount();
    // The handlers went with the root.
    expect([...shell.handlers.values()].every((set) => set.size === 0)).toBe(true);
  });

  it('installs the close guard and says what failed when start-up steps fail', async () => {
    const guard = vi.fn();
    services.provideServices({
      loadSettings: () => {
        throw new Error('settings.json: unexpected token');
      },
      restoreSession: () => Promise.reject('session.json: newer format'),
      installCloseGuard: guard,
    });
    const { host, unmount } = await mount();
    expect(guard).toHaveBeenCalledTimes(1);
    expect(host.querySelector('.app .statusbar')).not.toBeNull();
    const s = store.appStore.getState();
    expect(s.consoleLines.map((l) => [l.kind, l.text])).toEqual([
      ['error', 'Start-up: loading the settings failed: settings.json: unexpected token'],
      ['error', 'Start-up: restoring the session failed: session.json: newer format'],
    ]);
    expect(s.toasts.map((t) => [t.kind, t.message])).toEqual([
      ['warning', 'Part of the start-up failed (loading the settings; restoring the session). The Console lists the errors.'],
    ]);
    await unmount();
  });
});

describe('page-wide handlers', () => {
  it('saves the session once per changed group and ends a collapse when a panel is shown', () => {
    const save = vi.fn();
    services.provideServices({ saveSession: save });
    const off = store.appStore.subscribe(handlers.onStoreChange);
    const s = store.appStore.getState();
    s.set({ recentFiles: ['/a'], bottomHeight: 300, terminalPinned: true });
    expect(save).toHaveBeenCalledTimes(2);
    s.set({ toasts: [] });
    expect(save).toHaveBeenCalledTimes(2);
    s.set({ pinnedHidden: true, sidebarVisible: false });
    s.set({ sidebarVisible: true });
    expect(store.appStore.getState().pinnedHidden).toBe(false);
    off();
  });

  it('progress of a large document updates its tab; an unknown id is ignored', () => {
    const s = store.appStore.getState();
    const info = { id: 4, path: '/l', size: 10, totalLines: 0, indexed: false, dirty: false, eol: 'LF' as const, encoding: 'UTF-8', indexMs: 5, indexThreads: 2 };
    s.addDoc({ id: 'b', kind: 'big', path: '/l', name: 'l', dirty: false, encoding: 'UTF-8', bom: false, eol: 'LF', language: 'Large File', readonly: false, modifiedMs: 0, bigId: 4, bigInfo: info });
    handlers.applyBigProgress({ id: 4, newlines: 9, indexedBytes: 5, totalBytes: 10, complete: false });
    expect(store.appStore.getState().docs[0].bigInfo).toMatchObject({ totalLines: 9, indexed: false, indexMs: null });
    handlers.applyBigProgress({ id: 99, newlines: 1, indexedBytes: 1, totalBytes: 1, complete: false });
    expect(store.appStore.getState().docs[0].indexProgress).toMatchObject({ id: 4 });
  });

  it('opens paths one after another, also across drops, and goes on after a failure', async () => {
    const log: string[] = [];
    services.provideServices({
      openPath: async (p) => {
        log.push(`start ${p}`);
        await new Promise((r) => setTimeout(r, 5));
        if (p === '/b') throw new Error('boom');
        log.push(`end ${p}`);
      },
    });
    void handlers.openPathsInTurn(['/a', '/b']);
    await handlers.openPathsInTurn(['/c']);
    expect(log).toEqual(['start /a', 'end /a', 'start /b', 'start /c', 'end /c']);
    expect(store.appStore.getState().consoleLines.at(-1)?.text).toBe('Could not open /b: boom');
  });

  it('shows the web view menu only in fields, editor text and selectable text', () => {
    document.body.innerHTML = '<input id="f"><div class="selectable"><span id="s">t</span></div><button id="b">b</button>';
    const menu = (id: string) => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.getElementById(id)!.addEventListener('contextmenu', handlers.onContextMenu, { once: true });
      document.getElementById(id)!.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect([menu('f'), menu('s'), menu('b')]).toEqual([false, false, true]);
  });
});
