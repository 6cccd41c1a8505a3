// The API Requests panel as a person uses it: the real interface against the real back end,
// which runs the real curl against a loopback server of this test. Requests are typed into
// the panel and sent; their responses open in tabs; a request with a secret header is saved
// and its file read back from disk. Screenshots of the panel's states in the light and dark
// themes go to test-results/.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, pageInvoke, setTheme, shots as takeShots, startServer } from './harness.mjs';
import { openApp, run, state } from './terminal-layer.mjs';

const RESULTS = path.join(WEB, 'test-results');
const PANEL = 'aside.panel-api';


/** Each state light and dark; the PNGs are looked at by a person. */
const shots = (page, name) => takeShots(page, path.join(RESULTS, `http-${name}`), { theme: (t) => theme(page, t) });
const theme = (page, t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 200 });

const clearToasts = (page) => page.evaluate(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));
const statusText = (page) => page.locator(`${PANEL} .api-status`).textContent();
const statusClass = (page) => page.locator(`${PANEL} .api-status`).getAttribute('class');

async function fill(page, label, text) {
  await page.locator(`${PANEL} [aria-label="${label}"]`).fill(text);
}

/** A loopback server: JSON, echo, empty, missing and held-open answers. */
function startSite() {
  const seen = [];
  const held = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      seen.push({ method: req.method, url: req.url, headers: req.headers, body });
      if (req.url.startsWith('/v1/items')) {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end('{"items":[{"id":1,"name":"first"},{"id":2,"name":"second"}],"total":2}');
      } else if (req.url === '/echo') {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        res.end(`${req.method} ${body}`);
      } else if (req.url === '/large.csv') {
        res.writeHead(200, { 'Content-Type': 'text/csv' });
        res.end('id,name\n'.padEnd(1_048_576, 'x'));
      } else if (req.url === '/empty') {
        res.writeHead(204);
        res.end();
      } else if (req.url === '/slow') {
        res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': '1000000' });
        res.write('partial');
        held.push(res);
      } else {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('no such thing');
      }
    });
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({
        url: (p) => `http://127.0.0.1:${server.address().port}${p}`,
        seen,
        held,
        close: () => new Promise((done) => {
          for (const res of held) res.destroy();
          server.closeAllConnections();
          server.close(done);
        }),
      }),
    ),
  );
}

describe('the API Requests panel', { timeout: 300_000 }, () => {
  let profile;
  let server;
  let site;
  let browser;
  let page;
  let problems;
  let requestsFolder;

  before(async () => {
    mkdirSync(RESULTS, { recursive: true });
    profile = makeProfile();
    requestsFolder = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'requests');
    mkdirSync(requestsFolder, { recursive: true });
    site = await startSite();
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page, problems } = await openApp(browser, server, { width: 1200, height: 820 }));
    // The start-up restores the side panels' state and may hide a panel shown before it ends:
    // shown again until it stays.
    for (let tries = 0; tries < 10; tries += 1) {
      if (await page.locator(`${PANEL} .api-panel`).isVisible()) break;
      await run(page, 'view.api');
      await page.waitForSelector(`${PANEL} .api-panel`, { timeout: 2000 }).catch(() => {});
    }
    await page.waitForSelector(`${PANEL} .api-panel`);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    await site?.close();
    profile?.remove();
  });

  it('shows an empty request and an empty list of saved requests', async () => {
    assert.equal(await page.locator(`${PANEL} .api-picker-label`).textContent(), 'New request');
    assert.equal(await page.locator(`${PANEL} .api-method`).inputValue(), 'GET');
    assert.equal(await page.locator(`${PANEL} [aria-label="Body"]`).count(), 0);
    await clearToasts(page);
    await shots(page, 'empty');
    await page.click(`${PANEL} .api-picker-button`);
    await page.waitForSelector(`${PANEL} .api-picker-empty`);
    assert.match(await page.locator(`${PANEL} .api-picker-empty`).textContent(), /^No saved requests yet\./);
    await shots(page, 'saved-list-empty');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator(`${PANEL} .api-picker-list`).count(), 0);
  });

  it('refuses a bad address in red before anything is sent', async () => {
    const before = site.seen.length;
    await fill(page, 'URL', 'ftp://files.example/x');
    await page.click(`${PANEL} .api-send`);
    assert.equal(await statusText(page), 'The URL must start with http:// or https:// and have no spaces');
    assert.match(await statusClass(page), /\berror\b/);
    await fill(page, 'Header 1 value', 'orphan');
    await fill(page, 'URL', site.url('/v1/items'));
    await page.locator(`${PANEL} [aria-label="URL"]`).press('Enter');
    assert.equal(await statusText(page), 'A header has a value but no name');
    assert.equal(site.seen.length, before);
    await clearToasts(page);
    await shots(page, 'error');
    await fill(page, 'Header 1 value', '');
  });

  it('sends a request and opens its JSON response formatted in a new tab', async () => {
    await fill(page, 'URL', site.url('/v1/items/'));
    // Ctrl+Enter sends from any field of the panel.
    await page.locator(`${PANEL} [aria-label="Header 1 name"]`).press('Control+Enter');
    await page.waitForFunction(() => /^200 OK · /.test(document.querySelector('aside.panel-api .api-status')?.textContent ?? ''));
    assert.match(await statusText(page), /^200 OK · [\d,.]+ ms · 70 B$/);
    assert.match(await statusClass(page), /\bok\b/);
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().docs.some((d) => d.name === '127.0.0.1-items.json'));
    const tab = await state(page, (s) => s.docs.find((d) => d.name === '127.0.0.1-items.json'));
    assert.equal(tab.language, 'JSON');
    assert.equal(tab.path, null);
    const text = await page.evaluate(() => document.querySelector('.cm-content')?.innerText ?? '');
    assert.match(text, /^\{\n {2}"items": \[\n {4}\{\n {6}"id": 1,/);
    // JSON Tools shows the response tab.
    const jsonButton = page.locator(`${PANEL} [aria-label="Show the response in JSON Tools"]`);
    assert.equal(await jsonButton.getAttribute('title'), 'Show 127.0.0.1-items.json in JSON Tools');
    // Pinned, the panel stands beside the response instead of over it.
    await page.click(`${PANEL} .sidebar-pin`);
    await clearToasts(page);
    await shots(page, 'response');
    await page.click(`${PANEL} .sidebar-pin`);
    await jsonButton.click();
    assert.equal(await state(page, (s) => s.sidebarPanel), 'json');
    await run(page, 'view.api');
    await page.waitForSelector(`${PANEL}:not(.hidden)`);
  });

  it('marks a credential header secret, sends it and shows statuses and an empty body', async () => {
    await page.selectOption(`${PANEL} .api-method`, 'POST');
    await fill(page, 'URL', site.url('/echo'));
    await fill(page, 'Header 1 name', 'Authorization');
    await fill(page, 'Header 1 value', 'Bearer e2e-secret');
    assert.equal(await page.locator(`${PANEL} [aria-label="Header 1 value"]`).getAttribute('type'), 'password');
    await fill(page, 'Body', 'hello');
    await page.click(`${PANEL} .api-send`);
    await page.waitForFunction(() => /^200 OK/.test(document.querySelector('aside.panel-api .api-status')?.textContent ?? ''));
    const echoed = site.seen.at(-1);
    assert.equal(echoed.headers.authorization, 'Bearer e2e-secret');
    assert.equal(echoed.body, 'hello');
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().docs.some((d) => d.name === '127.0.0.1-echo.txt'));
    assert.equal(
      await page.locator(`${PANEL} [aria-label="Show the response in JSON Tools"]`).getAttribute('title'),
      'The last response is not JSON',
    );

    await fill(page, 'URL', site.url('/missing'));
    await page.click(`${PANEL} .api-send`);
    await page.waitForFunction(() => /^404 Not Found/.test(document.querySelector('aside.panel-api .api-status')?.textContent ?? ''));
    assert.match(await statusClass(page), /\berror\b/);

    const tabs = await state(page, (s) => s.docs.length);
    await page.selectOption(`${PANEL} .api-method`, 'DELETE');
    await fill(page, 'URL', site.url('/empty'));
    await page.click(`${PANEL} .api-send`);
    await page.waitForFunction(() => /^204 No Content · /.test(document.querySelector('aside.panel-api .api-status')?.textContent ?? ''));
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().toasts.some((t) => t.message === 'The response has no body.'));
    assert.equal(await state(page, (s) => s.docs.length), tabs);
  });

  it('opens a response at the large-file threshold from its file as a large-file tab', async () => {
    await page.evaluate(() => {
      const s = window.OmbrixApp.appStore.getState();
      s.set({ settings: { ...s.settings, largeFileThresholdMb: 1 } });
    });
    await page.selectOption(`${PANEL} .api-method`, 'GET');
    await fill(page, 'URL', site.url('/large.csv'));
    await page.click(`${PANEL} .api-send`);
    await page.waitForFunction(() => /^200 OK · .* · 1\.0 MB$/.test(document.querySelector('aside.panel-api .api-status')?.textContent ?? ''));
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().docs.some((d) => d.kind === 'big'));
    const tab = await state(page, (s) => s.docs.find((d) => d.kind === 'big'));
    const apiFolder = path.join(profile.env.TMPDIR, `ombrix-${process.getuid()}`, 'Ombrix', 'api');
    assert.equal(path.dirname(tab.path), apiFolder);
    assert.match(path.basename(tab.path), /^response-\d+-\d+-\d+\.csv$/);
    assert.equal(statSync(tab.path).size, 1_048_576);
    await page.evaluate(() => {
      const s = window.OmbrixApp.appStore.getState();
      s.set({ settings: { ...s.settings, largeFileThresholdMb: 128 } });
    });
  });

  it('cancels a request that is still running', async () => {
    await page.selectOption(`${PANEL} .api-method`, 'GET');
    await fill(page, 'URL', site.url('/slow'));
    await page.click(`${PANEL} .api-send`);
    await page.waitForFunction(() => document.querySelector('aside.panel-api .api-status')?.textContent === 'Sending…');
    const cancel = page.locator(`${PANEL} .api-send`);
    assert.equal((await cancel.textContent()).trim(), 'Cancel');
    await clearToasts(page);
    await shots(page, 'sending');
    await cancel.click();
    await page.waitForFunction(() => document.querySelector('aside.panel-api .api-status')?.textContent === 'Cancelled');
    assert.equal((await page.locator(`${PANEL} .api-send`).textContent()).trim(), 'Send');
  });

  it('saves a request with its secret header value only in protected form', async () => {
    await page.selectOption(`${PANEL} .api-method`, 'POST');
    await fill(page, 'URL', site.url('/echo'));
    await fill(page, 'Request name', 'Echo / post');
    await fill(page, 'Description', 'Posts hello');
    await page.click(`${PANEL} .api-save-buttons .btn >> text=Save`);
    const file = path.join(requestsFolder, 'Echo _ post.request.json');
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().toasts.some((t) => /request "Echo \/ post"|Could not/.test(t.message)));
    // The form now is the saved request, unchanged, under the name the list shows.
    await page.waitForFunction(() => document.querySelector('aside.panel-api .api-save-buttons .btn')?.title === 'Saved');
    assert.equal(await page.locator(`${PANEL} [aria-label="Request name"]`).inputValue(), 'Echo _ post');
    const saved = readFileSync(file, 'utf8');
    assert.doesNotMatch(saved, /e2e-secret/);
    const data = JSON.parse(saved);
    assert.deepEqual(Object.keys(data), ['description', 'method', 'url', 'headers', 'body', 'createdAt']);
    assert.equal(data.description, 'Posts hello');
    const [auth] = data.headers;
    assert.equal(auth.name, 'Authorization');
    assert.equal(auth.secret, true);
    assert.match(auth.protected, /^[0-9a-f]+$/);
    const back = await pageInvoke(page, 'secret_unprotect', { data: auth.protected });
    assert.deepEqual(back, { ok: true, value: 'Bearer e2e-secret' });
    // The key that protects it is private to the user.
    const key = path.join(profile.env.XDG_DATA_HOME, 'com.ombrix.app', 'protect.key');
    assert.equal(statSync(key).mode & 0o777, 0o600);
  });

  const pickerRows = () => page.locator(`${PANEL} .api-picker-list .api-row-name`).allTextContents();
  const onDisk = () => readdirSync(requestsFolder).sort();
  const waitToast = (pattern) =>
    page.waitForFunction((source) => window.OmbrixApp.appStore.getState().toasts.some((t) => new RegExp(source).test(t.message)), pattern.source);

  async function openPicker() {
    if ((await page.locator(`${PANEL} .api-picker-list`).count()) === 0) await page.click(`${PANEL} .api-picker-button`);
    await page.waitForSelector(`${PANEL} .api-picker-list`);
  }

  async function closePicker() {
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('aside.panel-api .api-picker-list'));
  }

  it('lists the saved requests from disk: a dot name stays visible, broken files are left out, a foreign secret is lost', async () => {
    // Saved from the panel under a name that begins with a dot.
    await run(page, 'api.new');
    await fill(page, 'URL', site.url('/v1/items'));
    await fill(page, 'Request name', '.hidden');
    await page.click(`${PANEL} .api-save-buttons .btn >> text=Save`);
    await waitToast(/Saved request "\.hidden"/);
    // Written by hand beside it: protected by some other key, and not JSON at all.
    const foreign = {
      description: 'From another account',
      method: 'GET',
      url: site.url('/v1/items'),
      headers: [{ name: 'X-Api-Key', secret: true, protected: 'ab'.repeat(60) }],
      body: '',
      createdAt: 1,
    };
    writeFileSync(path.join(requestsFolder, 'Foreign.request.json'), JSON.stringify(foreign, null, 2) + '\n');
    writeFileSync(path.join(requestsFolder, 'Broken.request.json'), '{ not json');
    writeFileSync(path.join(requestsFolder, 'notes.txt'), 'not a request');
    await page.click(`${PANEL} [aria-label="Reload saved requests"]`);
    await openPicker();
    await page.waitForFunction(() => document.querySelectorAll('aside.panel-api .api-picker-list .api-row-name').length === 4);
    assert.deepEqual(await pickerRows(), ['New request', '_hidden', 'Echo _ post', 'Foreign']);
    assert.equal((await page.locator(`${PANEL} .api-picker-count`).textContent()).trim(), '3');
    await clearToasts(page);
    await shots(page, 'saved-list');
    await page.click(`${PANEL} .api-picker-list .api-picker-row:has-text("Foreign")`);
    await page.waitForSelector(`${PANEL} .api-lost`);
    assert.equal(await page.locator(`${PANEL} [aria-label="Header 1 value"]`).getAttribute('placeholder'), 'Type it again');
    const sent = site.seen.length;
    await page.click(`${PANEL} .api-send`);
    assert.match(await statusText(page), /^Type the value of "X-Api-Key" again: it was saved by another/);
    assert.equal(site.seen.length, sent);
    await clearToasts(page);
    await shots(page, 'lost-secret');
  });

  it('loads a saved request back with its secret value', async () => {
    await openPicker();
    await page.click(`${PANEL} .api-picker-list .api-picker-row:has-text("Echo _ post")`);
    await page.waitForFunction(() => document.querySelector('aside.panel-api .api-picker-label')?.textContent === 'POST Echo _ post');
    assert.equal(await page.locator(`${PANEL} [aria-label="URL"]`).inputValue(), site.url('/echo'));
    assert.equal(await page.locator(`${PANEL} [aria-label="Header 1 name"]`).inputValue(), 'Authorization');
    assert.equal(await page.locator(`${PANEL} [aria-label="Header 1 value"]`).inputValue(), 'Bearer e2e-secret');
    assert.equal(await page.locator(`${PANEL} [aria-label="Body"]`).inputValue(), 'hello');
    assert.equal(await page.locator(`${PANEL} [aria-label="Request name"]`).inputValue(), 'Echo _ post');
  });

  it('renames a saved request on disk, refusing a name in use', async () => {
    const before = readFileSync(path.join(requestsFolder, 'Echo _ post.request.json'), 'utf8');
    await openPicker();
    await page.click(`${PANEL} [title='Rename "Echo _ post" (F2)']`);
    const input = page.locator(`${PANEL} [aria-label="New name for Echo _ post"]`);
    await input.fill('Foreign');
    await input.press('Enter');
    await waitToast(/A saved request is already called "Foreign"\./);
    assert.deepEqual(onDisk(), ['Broken.request.json', 'Echo _ post.request.json', 'Foreign.request.json', '_hidden.request.json', 'notes.txt']);
    await openPicker();
    await page.click(`${PANEL} [title='Rename "Echo _ post" (F2)']`);
    await input.fill('Echo renamed');
    await clearToasts(page);
    await shots(page, 'renaming');
    await input.press('Enter');
    await page.waitForFunction(() => document.querySelector('aside.panel-api .api-picker-label')?.textContent === 'POST Echo renamed');
    assert.deepEqual(onDisk(), ['Broken.request.json', 'Echo renamed.request.json', 'Foreign.request.json', '_hidden.request.json', 'notes.txt']);
    // A rename moves the file as it is.
    assert.equal(readFileSync(path.join(requestsFolder, 'Echo renamed.request.json'), 'utf8'), before);
    assert.equal(await page.locator(`${PANEL} [aria-label="Request name"]`).inputValue(), 'Echo renamed');
  });

  it('deletes a saved request into the Trash after asking', async () => {
    await openPicker();
    await page.click(`${PANEL} [title='Delete "Echo renamed" (Delete): moves it to the Trash']`);
    await page.waitForSelector('.dialog');
    assert.equal(await page.locator('.dialog h2').textContent(), 'Delete request "Echo renamed"?');
    assert.match(await page.locator('.dialog').textContent(), /The file is moved to the Trash\./);
    await page.click('.dialog .actions button:has-text("Cancel")');
    assert.ok(existsSync(path.join(requestsFolder, 'Echo renamed.request.json')));
    await openPicker();
    await page.click(`${PANEL} [title='Delete "Echo renamed" (Delete): moves it to the Trash']`);
    await page.click('.dialog .actions button:has-text("Delete")');
    await page.waitForFunction(() => document.querySelector('aside.panel-api .api-picker-label')?.textContent === 'New request');
    assert.deepEqual(onDisk(), ['Broken.request.json', 'Foreign.request.json', '_hidden.request.json', 'notes.txt']);
    const trash = path.join(profile.env.XDG_DATA_HOME, 'Trash');
    assert.ok(existsSync(path.join(trash, 'files', 'Echo renamed.request.json')));
    const info = readFileSync(path.join(trash, 'info', 'Echo renamed.request.json.trashinfo'), 'utf8');
    assert.match(info, /^Path=.*Echo%20renamed\.request\.json$/m);
    assert.equal(await page.locator(`${PANEL} [aria-label="URL"]`).inputValue(), '');
    await openPicker();
    assert.deepEqual(await pickerRows(), ['New request', '_hidden', 'Foreign']);
    await closePicker();
  });

  it('logs nothing to the console', () => {
    assert.deepEqual(problems, []);
  });
});
