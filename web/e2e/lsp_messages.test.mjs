// How the page reads what a language server sends: large diagnostics lists (read off the
// page's thread and applied in slices) keep their order with the messages around them,
// responses that merely mention "method" in their text still reach their request, and text
// that is not JSON is dropped without harm. The server is a small Python program run by the
// real back end through the C entry's command override, so every message takes the real
// way: stdout, the back end's framing reader, "lsp:msg", the page.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from './harness.mjs';
import { lspFixture } from './lspFixture.mjs';

// Hover requests are the triggers: the line of the position says what to send before the answer.
const SERVER = lspFixture(String.raw`
def diagnostics(uri, n, text):
    items = [{"range": {"start": {"line": i % 3, "character": 0}, "end": {"line": i % 3, "character": 2}},
              "severity": 1 + i % 4, "source": "fixture", "message": "%s %d" % (text, i)} for i in range(n)]
    send({"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics", "params": {"uri": uri, "diagnostics": items}})
for msg in messages():
    method = msg.get("method")
    if method == "initialize":
        send({"jsonrpc": "2.0", "id": msg["id"], "result": {"capabilities": {"hoverProvider": True, "textDocumentSync": 1}}})
    elif method == "textDocument/hover":
        uri = msg["params"]["textDocument"]["uri"]
        line = msg["params"]["position"]["line"]
        answer = "plain"
        if line == 0:
            diagnostics(uri, 12000, "large")
        elif line == 1:
            diagnostics(uri, 12000, "large")
            diagnostics(uri, 1, "small")
        elif line == 2:
            raw(b'this is not json')
            raw(b'{"jsonrpc": "2.0", "method": ')
            answer = 'text with "method": inside'
        send({"jsonrpc": "2.0", "id": msg["id"], "result": {"contents": {"kind": "plaintext", "value": answer}}})
    elif method == "shutdown":
        send({"jsonrpc": "2.0", "id": msg["id"], "result": None})
`);

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { openPath } from ${webModule('documents/index.ts')};
export { trustFolder } from ${webModule('workspace/index.ts')};
export { editor } from ${webModule('editor/index.ts')};
export { useLspServers as LanguageServerStore } from ${webModule('lsp/index.ts')};
export { LSPPlugin } from '@codemirror/lsp-client';
export { forEachDiagnostic } from '@codemirror/lint';
`;

describe('messages from a language server', { timeout: 300_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let problems;
  let tab;
  let work;

  /** Sends a hover at `line`; answers the hover text, the tab's problems and the editor's marks. */
  const hoverAt = (line) =>
    page.evaluate(async (line) => {
      const app = window.OmbrixApp;
      const plugin = app.LSPPlugin.get(app.editor.view);
      const result = await plugin.client.request('textDocument/hover', {
        textDocument: { uri: plugin.uri },
        position: { line, character: 0 },
      });
      return result.contents.value;
    }, line);

  const shown = () =>
    page.evaluate((tab) => {
      const app = window.OmbrixApp;
      const list = app.LanguageServerStore.getState().problems[tab] ?? [];
      const marks = [];
      app.forEachDiagnostic(app.editor.view.state, (d) => marks.push(d.message));
      return { count: list.length, first: list[0]?.message, sorted: list.every((p, i) => i === 0 || list[i - 1].from <= p.from), marks };
    }, tab);

  before(async () => {
    profile = makeProfile();
    work = path.join(profile.root, 'work');
    mkdirSync(work);
    const serverPath = path.join(profile.root, 'fixture_server.py');
    writeFileSync(serverPath, SERVER);
    writeFileSync(path.join(work, 'main.c'), 'int a;\nint b;\nint c;\n');
    writeFileSync(path.join(work, 'long.c'), Array.from({ length: 6000 }, (_, i) => `int v${i};`).join('\n'));
    const configDir = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(configDir, { recursive: true });
    writeFileSync(path.join(configDir, 'settings.json'), JSON.stringify({ lspCommands: { c: `python3 ${serverPath}` } }));
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page, problems } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1100, height: 700 } }));
    const { js, css } = await bundle(APP_SOURCE, 'OmbrixApp');
    // The styles of the views that load on first use come with the bundle, not the served page.
    await page.addStyleTag({ content: css });
    await page.evaluate(js);
    await page.waitForSelector('.app .statusbar');
    tab = await page.evaluate(async (work) => {
      await window.OmbrixApp.trustFolder(work);
      return (await window.OmbrixApp.openPath(work + '/main.c')).id;
    }, work);
    await page.waitForFunction(() => {
      const v = window.OmbrixApp.editor.view;
      return v && window.OmbrixApp.LSPPlugin.get(v) !== null;
    }, null, { timeout: 60_000 });
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('shows every problem of a large list, in the store and in the editor', async () => {
    assert.equal(await hoverAt(0), 'plain');
    await page.waitForFunction((tab) => (window.OmbrixApp.LanguageServerStore.getState().problems[tab]?.length ?? 0) > 0, tab);
    // The problems lie on three ranges: one mark each, showing the severest of its problems.
    await page.waitForFunction(() => {
      let n = 0;
      window.OmbrixApp.forEachDiagnostic(window.OmbrixApp.editor.view.state, () => n++);
      return n === 3;
    });
    const now = await shown();
    assert.equal(now.count, 12000);
    assert.ok(now.sorted);
    assert.equal(await page.locator('.cm-lintRange-error').count(), 3);
    // The mark's tooltip lists all 4,000 problems of its range.
    const mark = page.locator('.cm-line').nth(2).locator('.cm-lintRange');
    await mark.hover();
    const tip = page.locator('.cm-tooltip-lint');
    await tip.waitFor({ timeout: 10_000 });
    const messages = await tip.locator('.cm-diagnostic').evaluateAll((nodes) => nodes.map((n) => n.textContent));
    assert.equal(messages.length, 4000);
    assert.ok(messages.every((m) => /large (\d+)/.test(m) && Number(/large (\d+)/.exec(m)[1]) % 3 === 2), messages[0]);
    await page.mouse.move(1000, 650);
  });

  it('keeps a later small list over an earlier large one', async () => {
    assert.equal(await hoverAt(1), 'plain');
    await page.waitForFunction((tab) => window.OmbrixApp.LanguageServerStore.getState().problems[tab]?.[0]?.message === 'small 0', tab);
    // Long enough for a large list still on its way to land over it, were the order lost.
    await page.waitForTimeout(1500);
    const now = await shown();
    assert.deepEqual([now.count, now.first, now.marks], [1, 'small 0', ['small 0']]);
  });

  it('drops text that is not JSON and still answers a response that mentions "method"', async () => {
    assert.equal(await hoverAt(2), 'text with "method": inside');
    assert.equal(await hoverAt(5), 'plain');
  });

  it('marks the problems of a long file wherever the view goes', async () => {
    // One problem on each of 6,000 lines: only those near the view are marked at a time.
    const other = await page.evaluate(async (file) => (await window.OmbrixApp.openPath(file)).id, path.join(work, 'long.c'));
    await page.evaluate((tab) => {
      const { editor } = window.OmbrixApp;
      const doc = editor.view.state.doc;
      const list = [];
      for (let n = 1; n <= doc.lines; n++) list.push({ from: doc.line(n).from, to: doc.line(n).from + 3, severity: 'warning', message: `line ${n}` });
      editor.setLspDiagnostics(tab, list);
    }, other);
    const lastShown = () =>
      page.evaluate(() => {
        const view = window.OmbrixApp.editor.view;
        const marks = [...view.contentDOM.querySelectorAll('.cm-lintRange-warning')];
        const lines = marks.map((m) => view.state.doc.lineAt(view.posAtDOM(m)).number);
        return { lines: lines.length ? Math.max(...lines) : 0, gutter: view.dom.querySelectorAll('.cm-lint-marker-warning').length };
      });
    assert.ok((await lastShown()).lines > 0);
    await page.evaluate(() => {
      const view = window.OmbrixApp.editor.view;
      view.scrollDOM.scrollTop = view.scrollDOM.scrollHeight;
    });
    await page.waitForFunction(() => {
      const view = window.OmbrixApp.editor.view;
      return [...view.contentDOM.querySelectorAll('.cm-lintRange-warning')].some((m) => view.state.doc.lineAt(view.posAtDOM(m)).number === 6000);
    });
    assert.ok((await lastShown()).gutter > 0);
  });

  it('left no page errors', () => {
    assert.deepEqual(problems.filter((p) => !/favicon/.test(p)), []);
  });
});
