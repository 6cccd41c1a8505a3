import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../core/shell', () => import('../core/testShell'));

// Each case starts from a page whose client's code has not been fetched: a fresh module graph.
async function freshPage() {
  vi.resetModules();
  const { registerAllSlicesForTests } = await import('../testing/slices');
  registerAllSlicesForTests();
  // The stand-in that the fresh modules reach (the mock's instance, kept across the resets).
  const { fakeShell } = (await import('../core/shell')) as unknown as typeof import('../core/testShell');
  const { appStore } = await import('../core/store');
  const { useLspServers } = await import('./state');
  const loader = await import('./loader');
  // Every call answers this folder: the files' project root, not trusted.
  fakeShell.invoke.mockClear();
  fakeShell.answer = '/w';
  const calls = () => fakeShell.invoke.mock.calls.map(([cmd]) => cmd as string);
  return { appStore, useLspServers, loader, calls };
}

function doc(id: string, path: string | null, kind: 'text' | 'big' = 'text') {
  const name = path?.split('/').pop() ?? 'Untitled';
  return { id, kind, path, name, dirty: false, encoding: 'UTF-8', bom: false, eol: 'LF' as const, language: 'Plain Text', readonly: false, modifiedMs: 0 };
}

describe('the language-server client loaded on first need', () => {
  beforeEach(() => {
    // No idle moment comes in these tests: only a need fetches the client's code.
    vi.stubGlobal('requestAnimationFrame', () => 0);
  });

  it.each([
    ['a C file', true, [], [doc('1', '/w/a.c')], true],
    ['a TypeScript file among plain texts', true, [], [doc('1', '/w/n.txt'), doc('2', '/w/a.ts')], true],
    ['only plain texts and an untitled tab', true, [], [doc('1', '/w/n.txt'), doc('2', null)], false],
    ['code intelligence turned off', false, [], [doc('1', '/w/a.c')], false],
    ['the language turned off', true, ['c'], [doc('1', '/w/a.c')], false],
    ['a large file of a served language', true, [], [doc('1', '/w/a.c', 'big')], false],
  ])('%s: needs a server %s', async (_what, lspEnabled, lspDisabled, docs, needed) => {
    const { appStore, loader } = await freshPage();
    const settings = { ...appStore.getState().settings, lspEnabled, lspDisabled };
    expect(loader.needsServer({ settings, docs })).toBe(needed);
  });

  it('stops every server at exit without fetching the code', async () => {
    const { loader, calls } = await freshPage();
    await loader.stopAllLanguageServers();
    expect(calls()).toEqual(['lsp_stop_all']);
    expect(loader.loadedClient()).toBeNull();
    expect(loader.clientSnapshot()).toEqual({ servers: [], processes: [], tabs: {} });
  });

  it('starts without the code and fetches it for the first file of a served language, which is then attached', async () => {
    const { appStore, useLspServers, loader, calls } = await freshPage();
    loader.installLanguageClient();
    appStore.setState({ docs: [doc('1', '/w/notes.txt')] });
    expect(loader.loadedClient()).toBeNull();
    appStore.setState({ docs: [doc('1', '/w/notes.txt'), doc('2', '/w/a.c')] });
    // The attach found the project folder untrusted: the tab is kept without a server.
    await vi.waitFor(() => expect(useLspServers.getState().restricted).toEqual({ '2': '/w' }), { timeout: 10_000 });
    expect(loader.loadedClient()).not.toBeNull();
    expect(calls()).toContain('lsp_find_root');
  });

  it('a restart before the code is in stops the servers, then fetches it and attaches the open files', async () => {
    const { appStore, useLspServers, loader, calls } = await freshPage();
    appStore.setState({ docs: [doc('1', '/w/a.c')] });
    await loader.restartLanguageServers();
    await vi.waitFor(() => expect(useLspServers.getState().restricted).toEqual({ '1': '/w' }), { timeout: 10_000 });
    const sent = calls();
    expect(sent[0]).toBe('lsp_stop_all');
    expect(sent.indexOf('lsp_find_root')).toBe(sent.lastIndexOf('lsp_find_root'));
  });
});
