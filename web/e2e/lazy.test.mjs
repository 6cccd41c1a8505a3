// Views whose code loads on first use, in the whole interface served by `ombrix --serve`:
// the start loads none of them, a panel's code arrives when it is first shown (or once the
// start-up is over), and a view whose code cannot be fetched says so in its place while
// the rest of the window works. The language-server client's code comes the same way: a
// file opened while it is still arriving gets its server once it is in. Screenshots of
// the failure in light and dark go to test-results/.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots, startServer } from './harness.mjs';
import { lspFixture } from './lspFixture.mjs';

const RESULTS = path.join(WEB, 'test-results');

// A language server that reports one problem for every file opened in it.
const SERVER = lspFixture(String.raw`
for msg in messages():
    method = msg.get("method")
    if method == "initialize":
        send({"jsonrpc": "2.0", "id": msg["id"], "result": {"capabilities": {"textDocumentSync": 1}}})
    elif method == "textDocument/didOpen":
        uri = msg["params"]["textDocument"]["uri"]
        problem = {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 3}},
                   "severity": 1, "source": "fixture", "message": "fixture problem"}
        send({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics", "params": {"uri": uri, "diagnostics": [problem]}})
    elif method == "shutdown":
        send({"jsonrpc": "2.0", "id": msg["id"], "result": None})
    elif method == "exit":
        sys.exit(0)
`);

/** The page's script files loaded so far, by name without the hash. */
const loadedScripts = (page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((e) => new URL(e.name).pathname.split('/').pop())
      .filter((n) => n.endsWith('.js'))
      .map((n) => n.replace(/-[\w-]{8}\.js$/, '')),
  );

describe('views loaded on first use', () => {
  let profile;
  let server;
  let browser;

  before(async () => {
    profile = makeProfile();
    server = await startServer({ profile });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('draws the first frame without the panels\' code and loads it once the start-up is over', async () => {
    const { page, context, problems } = await openPage(browser, server, { viewport: { width: 1280, height: 800 } });
    try {
      await page.waitForSelector('.app .statusbar');
      // Once the start-up is over, the hidden panels are drawn in idle time.
      await page.waitForSelector('aside.panel-settings .pref-page', { state: 'attached', timeout: 15_000 });
      const scripts = await loadedScripts(page);
      for (const name of ['SettingsPage', 'ApiPanel', 'JsonToolsPanel', 'ScriptsPanel', 'MacrosPanel', 'SourceControlPanel']) {
        assert.ok(scripts.includes(name), `${name} is loaded after the start: ${scripts.join(', ')}`);
      }
      // The terminal's code waits for the first terminal.
      assert.equal(scripts.includes('view'), false, 'no terminal code before a terminal');
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  });

  it('says in its place that a panel could not be loaded, and the rest goes on', async () => {
    const { page, context } = await openPage(browser, server, { viewport: { width: 1280, height: 800 } });
    try {
      // The API Requests panel's code is refused from the start.
      await context.route(/\/assets\/ApiPanel-[\w-]+\.js$/, (route) => route.abort('connectionrefused'));
      await page.reload();
      await page.waitForSelector('.app .statusbar');
      await page.click('.rail-btn.panel-api');
      const failed = page.locator('aside.panel-api .lazy-view-failed');
      await failed.waitFor();
      assert.equal(await failed.textContent(), 'Could not load the API Requests panel: its code could not be fetched from the program. Reload the window to try again.');
      assert.equal(await failed.getAttribute('role'), 'alert');
      await shots(page, path.join(RESULTS, 'lazy-failed'), { theme: (t) => setTheme(page, t, { via: 'attribute', settleMs: 100 }) });

      // Another panel still opens with its content.
      await page.click('.rail-btn.panel-json');
      await page.waitForSelector('aside.panel-json .json-panel');
    } finally {
      await context.close();
    }
  });
});

describe('the language-server client loaded on first use', () => {
  let profile;
  let server;
  let browser;

  before(async () => {
    profile = makeProfile();
    const work = path.join(profile.root, 'work');
    mkdirSync(work);
    const serverPath = path.join(profile.root, 'fixture_server.py');
    writeFileSync(serverPath, SERVER);
    writeFileSync(path.join(work, 'main.c'), 'int a;\n');
    const configDir = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(configDir, { recursive: true });
    writeFileSync(path.join(configDir, 'settings.json'), JSON.stringify({ trustAllFolders: true, lspCommands: { c: `python3 ${serverPath}` } }));
    server = await startServer({ profile, args: [path.join(work, 'main.c')] });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('draws the window and the file while its code is arriving, then serves the file', async () => {
    const { page, context, problems } = await openPage(browser, server, { viewport: { width: 1280, height: 800 } });
    let release;
    const held = new Promise((resolve) => (release = resolve));
    try {
      let asked = 0;
      await context.route(/\/assets\/loaded-[\w-]+\.js$/, async (route) => {
        asked += 1;
        await held;
        await route.continue();
      });
      await page.reload();
      await page.waitForSelector('.app .statusbar');
      await page.waitForSelector('.cm-content:has-text("int a;")');
      assert.ok(asked >= 1, 'the client\'s code is asked for');
      assert.equal(await page.locator('.statusbar .lsp-status').count(), 0, 'no server before the client\'s code is in');
      release();
      await page.waitForSelector('.statusbar .lsp-counts', { timeout: 30_000 });
      assert.equal(await page.textContent('.statusbar .lsp-count-errors'), '1');
      assert.equal(await page.textContent('.statusbar .lsp-status:not(.lsp-counts)'), 'clangd');
      await page.waitForSelector('.cm-lintRange-error');
      assert.deepEqual(problems, []);
    } finally {
      release();
      await context.close();
    }
  });

  it('says in the Console that its code could not be fetched, and the file is still edited', async () => {
    const { page, context } = await openPage(browser, server, { viewport: { width: 1280, height: 800 } });
    try {
      await context.route(/\/assets\/loaded-[\w-]+\.js$/, (route) => route.abort('connectionrefused'));
      await page.reload();
      await page.waitForSelector('.cm-content:has-text("int a;")');
      await page.keyboard.press('Control+j');
      const line = page.locator('.bottom-body', { hasText: 'language-server client' });
      await line.waitFor();
      assert.match(
        await line.textContent(),
        /Could not load the language-server client: its code could not be fetched from the program\. Reload the window to try again\./,
      );
      assert.equal(await page.locator('.statusbar .lsp-status').count(), 0);
      await page.click('.cm-content');
      await page.keyboard.type('x');
      await page.waitForSelector('.cm-content:has-text("x")');
    } finally {
      await context.close();
    }
  });
});
