// User scripts as a person runs them: script files in the profile's scripts folder, run over
// real documents through the commands and the Scripts panel, each in the sandboxed frame the
// program serves. A probe script tries every way out (network, the bridge, storage, the
// page) while a loopback server of this test listens. Screenshots of the panel light and dark
// go to test-results/.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, setTheme, shots as takeShots, startServer } from './harness.mjs';
import { clearToasts, editorText, newText, openScriptsApp, run, setSettings, state, toastSeen } from './scripts-layer.mjs';

const RESULTS = path.join(WEB, 'test-results');
const PANEL = 'aside.panel-scripts';
const theme = (page, t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 200 });

describe('user scripts', { timeout: 400_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let folder;
  let site;
  const seen = [];

  const script = (name, body) => {
    const file = path.join(folder, `${name}.js`);
    writeFileSync(file, body);
    return file;
  };

  before(async () => {
    mkdirSync(RESULTS, { recursive: true });
    profile = makeProfile();
    folder = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'scripts');
    mkdirSync(folder, { recursive: true });
    // The older single-file store: moved into the folder at start, a file of the same name kept.
    writeFileSync(path.join(folder, 'kept.js'), '// mine\n');
    writeFileSync(
      path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'scripts.json'),
      JSON.stringify([
        { name: 'Old: one', source: 'doc.text = "old";' },
        { name: 'kept', source: 'doc.text = "replaced";' },
        { name: 'Built in', source: 'x', builtin: true },
      ]),
    );
    site = createServer((req, res) => {
      seen.push(`${req.method} ${req.url}`);
      res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/javascript' });
      res.end('self.leaked = true;');
    });
    site.on('upgrade', (req, socket) => {
      seen.push(`upgrade ${req.url}`);
      socket.destroy();
    });
    await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page } = await openScriptsApp(browser, server, { width: 1200, height: 780 }));
    await setSettings(page, { confirmRuns: false });
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    site?.close();
    profile?.remove();
  });

  it('moves the older store of scripts into the folder once', async () => {
    const app = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    await page.waitForFunction(() => true);
    for (let i = 0; i < 50 && readFileSync(path.join(app, 'scripts.json'), 'utf8') !== ''; i++) await new Promise((r) => setTimeout(r, 100));
    assert.equal(readFileSync(path.join(app, 'scripts.json'), 'utf8'), '');
    assert.equal(readFileSync(path.join(folder, 'Old_ one.js'), 'utf8'), 'doc.text = "old";');
    assert.equal(readFileSync(path.join(folder, 'kept.js'), 'utf8'), '// mine\n');
    assert.ok(!existsSync(path.join(folder, 'Built in.js')));
  });

  it('resets a scripts folder setting that names no usable folder, with a warning', async () => {
    const file = path.join(profile.root, 'not-a-folder');
    writeFileSync(file, 'x');
    await clearToasts(page);
    await setSettings(page, { scriptsDir: `  ${file}\n` });
    await run(page, 'script.panel');
    const message = await page.waitForFunction(() => window.OmbrixApp.appStore.getState().toasts.find((t) => t.message.startsWith('Scripts folder'))?.message);
    assert.match(await message.jsonValue(), new RegExp(`^Scripts folder "${file}" is not usable \\(.+\\)\\. The setting was reset to the default folder\\.$`));
    assert.equal(await state(page, (s) => s.settings.scriptsDir), '');
    await page.waitForFunction((f) => window.OmbrixApp.appStore.getState().scriptsFolder === f, folder);
    // Hidden again: showing it later lists the folder anew.
    await run(page, 'view.scripts');
  });

  it('runs a script over the document as one edit that Ctrl+Z undoes', async () => {
    const upper = script('upper', '// @extensions .txt\ndoc.mapLines((line) => line.toUpperCase());\nconsole.log("lines", doc.lineCount);\n');
    await newText(page, 'alpha\nbeta\ngamma', 'list.txt');
    assert.equal(await run(page, 'script.run', upper), true);
    assert.equal(await editorText(page), 'ALPHA\nBETA\nGAMMA');
    const lines = await state(page, (s) => s.consoleLines.map((l) => `${l.kind}:${l.text}`));
    assert.ok(lines.includes('info:▶ Running script on list.txt'), lines.join('\n'));
    assert.ok(lines.includes('log:lines 3'));
    assert.ok(lines.some((l) => /^success:✓ Done in \d+ ms$/.test(l)));
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(page), 'alpha\nbeta\ngamma');
  });

  it('gets the run message only: no network, no bridge, no storage, no page', async () => {
    const port = site.address().port;
    const bridge = `${server.url.replace('http:', 'ws:')}bridge`;
    const probe = script(
      'probe',
      `const out = {};
const attempt = async (name, fn) => { try { out[name] = 'open: ' + (await fn()); } catch (e) { out[name] = 'blocked'; } };
const socket = (url) => new Promise((resolve, reject) => {
  const ws = new WebSocket(url);
  ws.onopen = () => resolve('opened');
  ws.onerror = () => reject(new Error('error'));
  setTimeout(() => reject(new Error('no answer')), 3000);
});
await attempt('fetch', () => fetch('http://127.0.0.1:${port}/fetch').then((r) => r.status));
await attempt('ownOrigin', () => fetch(${JSON.stringify(server.url)}).then((r) => r.status));
await attempt('xhr', () => new Promise((resolve, reject) => {
  const x = new XMLHttpRequest();
  x.open('GET', 'http://127.0.0.1:${port}/xhr');
  x.onload = () => resolve(x.status);
  x.onerror = () => reject(new Error('error'));
  x.send();
}));
await attempt('socket', () => socket('ws://127.0.0.1:${port}/socket'));
await attempt('bridge', () => socket(${JSON.stringify(bridge)}));
await attempt('importScripts', () => { importScripts('http://127.0.0.1:${port}/import.js'); return String(self.leaked); });
await attempt('indexedDB', () => new Promise((resolve, reject) => {
  const r = indexedDB.open('probe');
  r.onsuccess = () => resolve('db');
  r.onerror = () => reject(r.error);
}));
await attempt('beacon', () => { if (typeof navigator.sendBeacon !== 'function') throw new Error('none'); return navigator.sendBeacon('http://127.0.0.1:${port}/beacon', 'x'); });
out.document = typeof document;
out.parent = typeof parent;
out.location = String(self.location.href).replace(/[0-9a-f-]{36}$/, 'ID');
doc.text = JSON.stringify(out, null, 1);
`,
    );
    await newText(page, 'probe target', 'probe.txt');
    assert.equal(await run(page, 'script.run', probe), true);
    const out = JSON.parse(await editorText(page));
    for (const name of ['fetch', 'ownOrigin', 'xhr', 'socket', 'bridge', 'importScripts', 'indexedDB', 'beacon']) assert.equal(out[name], 'blocked', `${name}: ${out[name]}`);
    assert.equal(out.document, 'undefined');
    assert.equal(out.parent, 'undefined');
    assert.equal(out.location, 'blob:null/ID');
    assert.deepEqual(seen, [], 'the loopback server saw nothing');
    // The frame itself is sandboxed to scripts, with an opaque origin.
    const sandbox = await page.evaluate(() => document.querySelector('iframe.script-host')?.getAttribute('sandbox'));
    assert.equal(sandbox, 'allow-scripts');
    const framePolicy = await page.evaluate(async (u) => (await fetch(`${u}script-host.html`)).headers.get('content-security-policy'), server.url);
    assert.match(framePolicy, /connect-src 'none'/);
  });

  it('reports an error at the script\'s own line, throw or syntax error, and changes nothing', async () => {
    const thrown = script('thrown', 'const a = 1;\nconst b = 2;\nthrow new Error("third line");\n');
    const syntax = script('syntax', 'let x = 1;\nlet y = 2;\nlet = = 3;\n');
    await newText(page, 'keep me', 'keep.txt');
    await clearToasts(page);
    assert.equal(await run(page, 'script.run', thrown), false);
    assert.equal(await toastSeen(page, 'Script failed at line 3: Error: third line'), 'error');
    const stack = await state(page, (s) => s.consoleLines.filter((l) => l.kind === 'error').at(-1).text);
    assert.match(stack, /^Error: third line\n\s+at script:3:\d+/);
    assert.doesNotMatch(stack, /blob:|onRunMessage/);
    assert.equal(await run(page, 'script.run', syntax), false);
    const message = await state(page, (s) => s.toasts.at(-1).message);
    assert.match(message, /^Script failed at line 3: SyntaxError: /);
    assert.equal(await editorText(page), 'keep me');
  });

  it('refuses a change of both the document and the selection, and a restricted script on another file', async () => {
    const both = script('both', 'doc.text = "x";\nselection.text = "y";\n');
    const csv = script('csv only', '// @extensions .csv\ndoc.text = "nope";\n');
    await newText(page, 'as it was', 'notes.txt');
    await clearToasts(page);
    assert.equal(await run(page, 'script.run', both), false);
    await toastSeen(page, 'The script changed both the document (doc) and the selection. Use one or the other in a run; nothing was changed.');
    assert.equal(await run(page, 'script.run', csv), false);
    assert.equal(await toastSeen(page, '"csv only" is for .csv files only; notes.txt doesn\'t match.'), 'warning');
    assert.equal(await editorText(page), 'as it was');
  });

  it('gives three cursors their lines, the third one emptied', async () => {
    const two = script('two lines', 'selection.text = "first\\nsecond";\n');
    await newText(page, 'aa bb cc', 'cursors.txt');
    await page.evaluate(() => {
      const view = window.OmbrixApp.editor.view;
      const Selection = view.state.selection.constructor;
      view.dispatch({ selection: Selection.create([Selection.range(0, 2), Selection.range(3, 5), Selection.range(6, 8)]) });
    });
    assert.equal(await run(page, 'script.run', two), true);
    assert.equal(await editorText(page), 'first second ');
  });

  it('runs ×n and To end from the panel, and shows its run bar', async () => {
    const grow = script('grow', '// Adds a line until there are five.\nif (doc.lineCount < 5) doc.append("\\nmore");\n');
    await newText(page, 'one', 'grow.txt');
    await run(page, 'script.panel');
    await page.waitForSelector(`${PANEL} .tree-row, ${PANEL} [role="treeitem"]`);
    await page.click(`${PANEL} :text("grow.js")`);
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().activeScriptId?.endsWith('/grow.js'));
    await page.locator(`${PANEL} .scripts-runbar`).waitFor();
    assert.equal(await page.locator(`${PANEL} .scripts-runbar-text`).textContent(), 'grow → grow.txt');
    await clearToasts(page);
    await page.click(`${PANEL} button:has-text("To end")`);
    assert.equal(await toastSeen(page, 'Ran 5 times'), 'success');
    assert.equal(await editorText(page), 'one\nmore\nmore\nmore\nmore');
    await page.fill(`${PANEL} [aria-label="How many times to run"]`, '2');
    await page.click(`${PANEL} button:has-text("×2")`);
    await toastSeen(page, 'Ran 2 times');
    assert.equal((await editorText(page)).split('\n').length, 5);
    await clearToasts(page);
    await page.click(`${PANEL} .sidebar-pin`).catch(() => undefined);
    await takeShots(page, path.join(RESULTS, 'scripts-panel'), { theme: (t) => theme(page, t) });
    await page.click(`${PANEL} .sidebar-pin`).catch(() => undefined);
    assert.ok(grow.endsWith('grow.js'));
  });

  it('cancels a runaway script from the status bar, the page live meanwhile', async () => {
    const loop = script('loop', 'for (;;) {}\n');
    await newText(page, 'untouched', 'loop.txt');
    await clearToasts(page);
    const running = run(page, 'script.run', loop);
    await page.waitForSelector('.statusbar .script-status');
    assert.equal(await page.locator('.statusbar .script-status').getAttribute('title'), 'Running script "loop"');
    // The page answers while the worker spins.
    assert.equal(await page.evaluate(() => new Promise((r) => setTimeout(() => r('live'), 10))), 'live');
    await page.click('.statusbar .script-status [aria-label="Cancel script"]');
    assert.equal(await running, false);
    assert.equal(await toastSeen(page, 'Script cancelled.'), 'info');
    assert.equal(await editorText(page), 'untouched');
    assert.equal(await page.locator('.statusbar .script-status').count(), 0);
  });

  it('ends a runaway script after 60 seconds with the page responsive', async () => {
    const loop = script('forever', 'while (true) {}\n');
    await newText(page, 'still here', 'forever.txt');
    await clearToasts(page);
    const started = Date.now();
    const running = run(page, 'script.run', loop);
    await page.waitForSelector('.statusbar .script-status');
    await page.keyboard.type('typed ');
    assert.equal(await editorText(page), 'typed still here');
    assert.equal(await running, false);
    assert.ok(Date.now() - started >= 59_000);
    assert.equal(await toastSeen(page, 'Script timed out after 60s and was terminated.'), 'error');
    assert.equal(await editorText(page), 'typed still here');
  });

  it('always asks before code from a folder that is not trusted, even with confirmRuns off', async () => {
    const outside = mkdtempSync(path.join(profile.root, 'project-scripts-'));
    const file = path.join(outside, 'foreign.js');
    writeFileSync(file, 'doc.text = "foreign";\n');
    await newText(page, 'mine', 'mine.txt');
    const running = run(page, 'script.run', file);
    await page.waitForSelector('.dialog');
    assert.equal(await page.locator('.dialog h2').textContent(), 'Run script "foreign"?');
    assert.match(await page.locator('.dialog p').first().textContent(), /This will edit mine\.txt\. You can undo with Ctrl\+Z\./);
    await clearToasts(page);
    await takeShots(page, path.join(RESULTS, 'scripts-untrusted'), { theme: (t) => theme(page, t) });
    await page.click('.dialog button:has-text("Cancel")');
    assert.equal(await running, false);
    assert.equal(await editorText(page), 'mine');
  });

  it('opens the Script API Reference as a clean tab', async () => {
    await run(page, 'help.scriptApi');
    const tab = await state(page, (s) => s.docs.find((d) => d.name === 'Script API Reference.js'));
    assert.equal(tab.dirty, false);
    const text = await editorText(page);
    assert.match(text, /^\/\/ Ombrix script API\. A script is a \.js file in your scripts folder \(Scripts menu\)\.\n/);
    assert.match(text, /\/\/ {3}doc\.mapLines\(\(line, i\) => …\) {2}— transform lines; return null to delete\n/);
    assert.ok(text.endsWith('//   // @extensions .csv, .tsv  — offer only for these file types\n'));
  });
});
