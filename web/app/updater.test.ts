// The update flow against a stand-in for the shell's updater (the real updater is
// driven by the browser suite through `ombrix --serve`).

import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../testing/slices';

const shell = vi.hoisted(() => ({
  check: vi.fn(),
  download: vi.fn(),
  install: vi.fn(),
}));
vi.mock('../core/shell', () => ({
  checkForUpdate: async () => {
    const info = await shell.check();
    return info && { ...info, download: shell.download, install: shell.install };
  },
}));

let updater: typeof import('./updater');
let store: typeof import('../core/store');
let services: typeof import('./services');

beforeEach(async () => {
  await freshModules();
  for (const f of Object.values(shell)) f.mockReset();
  store = await import('../core/store');
  services = await import('./services');
  updater = await import('./updater');
});

const dialog = () => store.appStore.getState().dialog;

async function nextDialog() {
  for (let i = 0; i < 50 && !dialog(); i++) await new Promise((r) => setTimeout(r, 0));
  return dialog();
}

async function answer(label: string) {
  const d = await nextDialog();
  if (!d) throw new Error(`no dialog to answer ${label}`);
  d.actions.find((a) => a.label === label)!.run();
  await new Promise((r) => setTimeout(r, 0));
}

function doc(id: string, name: string, dirty: boolean) {
  return {
    id, kind: 'text' as const, path: `/w/${name}`, name, dirty, encoding: 'UTF-8', bom: false,
    eol: 'LF' as const, language: 'Plain Text', readonly: false, modifiedMs: 0,
  };
}

describe('checkForUpdates', () => {
  it('silent: no update and a failing check show nothing', async () => {
    shell.check.mockResolvedValueOnce(null);
    await updater.checkForUpdates(true);
    shell.check.mockRejectedValueOnce('no network');
    await updater.checkForUpdates(true);
    expect(dialog()).toBeNull();
  });

  it('not silent: says why, or that Ombrix is up to date', async () => {
    shell.check.mockRejectedValueOnce('this build has no update address');
    const first = updater.checkForUpdates(false);
    expect((await nextDialog())?.message).toBe("Couldn't check for updates.\n\nthis build has no update address");
    await answer('OK');
    await first;
    shell.check.mockResolvedValueOnce(null);
    const second = updater.checkForUpdates(false);
    expect((await nextDialog())?.message).toBe('Ombrix is up to date.');
    await answer('OK');
    await second;
  });

  it('asks only after the wait, with trimmed notes, and a second check meanwhile does nothing', async () => {
    shell.check.mockResolvedValue({ version: '1.1.0', currentVersion: '1.0.1', body: '  Faster.\n ' });
    let open!: () => void;
    const wait = new Promise<void>((r) => (open = r));
    const flow = updater.checkForUpdates(true, wait);
    await new Promise((r) => setTimeout(r, 10));
    expect(dialog()).toBeNull();
    await updater.checkForUpdates(false);
    expect(shell.check).toHaveBeenCalledTimes(1);
    open();
    const d = await nextDialog();
    expect(d?.title).toBe('Update available');
    expect(d?.message).toBe('Ombrix 1.1.0 is available (you have 1.0.1).\n\nFaster.');
    await answer('Later');
    await flow;
    expect(shell.download).not.toHaveBeenCalled();
  });

  it('unsaved work blocks the install before the download, with the name or the count', async () => {
    shell.check.mockResolvedValue({ version: '1.1.0', currentVersion: '1.0.1', body: null });
    services.provideServices({ needsSavePromptOnExit: (d) => d.dirty, textLength: () => 0, flushSession: async () => true });
    store.appStore.getState().addDoc(doc('d1', 'notes.txt', true));
    let flow = updater.checkForUpdates(false);
    await answer('Install and Restart');
    expect((await nextDialog())?.message).toBe('Save your changes (notes.txt), then run Help › Check for Updates again.');
    await answer('OK');
    await flow;
    store.appStore.getState().addDoc(doc('d2', 'a.txt', true));
    store.appStore.getState().addDoc(doc('d3', 'b.txt', true));
    flow = updater.checkForUpdates(false);
    await answer('Install and Restart');
    expect((await nextDialog())?.message).toBe('Save your changes (3 files), then run Help › Check for Updates again.');
    await answer('OK');
    await flow;
    expect(shell.download).not.toHaveBeenCalled();
  });

  it('work left unsaved during the download stops the install; nothing is stopped or installed', async () => {
    shell.check.mockResolvedValue({ version: '1.1.0', currentVersion: '1.0.1', body: null });
    const killAllTerminals = vi.fn(async () => undefined);
    const flushSession = vi.fn(async () => true);
    services.provideServices({ needsSavePromptOnExit: (d) => d.dirty, textLength: () => 0, flushSession, killAllTerminals });
    store.appStore.getState().addDoc(doc('d1', 'notes.txt', false));
    shell.download.mockImplementation(async () => {
      // The user types into a tab whose text the session cannot keep.
      store.appStore.getState().updateDoc('d1', { dirty: true });
    });
    const flow = updater.checkForUpdates(false);
    await answer('Install and Restart');
    expect((await nextDialog())?.title).toBe('Save first');
    await answer('OK');
    await flow;
    expect(shell.download).toHaveBeenCalledTimes(1);
    expect(flushSession).toHaveBeenCalledTimes(1);
    expect(killAllTerminals).not.toHaveBeenCalled();
    expect(shell.install).not.toHaveBeenCalled();
  });

  it('writes the session again after the download, stops terminals and servers, then installs', async () => {
    shell.check.mockResolvedValue({ version: '1.1.0', currentVersion: '1.0.1', body: null });
    const order: string[] = [];
    services.provideServices({
      needsSavePromptOnExit: () => false,
      flushSession: async () => (order.push('flush'), true),
      killAllTerminals: async () => order.push('terminals'),
      stopAllLanguageServers: async () => order.push('servers'),
    });
    shell.download.mockImplementation(async () => order.push('download'));
    shell.install.mockImplementation(async () => order.push('install'));
    const flow = updater.checkForUpdates(false);
    await answer('Install and Restart');
    await flow;
    expect(order).toEqual(['flush', 'download', 'flush', 'terminals', 'servers', 'install']);
    expect(store.appStore.getState().toasts.map((t) => t.message)).toContain('Downloading Ombrix 1.1.0…');
  });

  it('a session that cannot be written, or a failed install, is said', async () => {
    shell.check.mockResolvedValue({ version: '1.1.0', currentVersion: '1.0.1', body: null });
    services.provideServices({ needsSavePromptOnExit: () => false, flushSession: async () => false });
    let flow = updater.checkForUpdates(false);
    await answer('Install and Restart');
    expect((await nextDialog())?.message).toBe("Couldn't save the session, so the update was not started. Try again.");
    await answer('OK');
    await flow;
    services.provideServices({ flushSession: async () => true });
    shell.install.mockRejectedValue('the program folder is read-only');
    flow = updater.checkForUpdates(false);
    await answer('Install and Restart');
    const d = await nextDialog();
    expect([d?.title, d?.message]).toEqual(['Update failed', 'The update could not be installed.\n\nthe program folder is read-only']);
    await answer('OK');
    await flow;
  });
});
