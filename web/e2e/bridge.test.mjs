// The command bridge in Chromium against `ombrix --serve`.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { frames, hook, launchBrowser, makeProfile, openPage, pageInvoke, request, runProgram, startServer, upgrade } from './harness.mjs';

let profile;
let server;
let browser;
let page;
let problems;
let workDir;
let notes;

before(async () => {
  profile = makeProfile();
  workDir = join(profile.root, 'work');
  mkdirSync(join(workDir, 'src'), { recursive: true });
  notes = join(workDir, 'notes.txt');
  writeFileSync(notes, 'hello\n');
  // A relative path, a missing one (dropped), an option (skipped) and a folder.
  server = await startServer({ profile, cwd: workDir, args: ['notes.txt', 'missing.txt', '-x', 'src'] });
  browser = await launchBrowser();
  // The bridge alone: the interface would open the start-up paths and ask to trust the folder.
  ({ page, problems } = await openPage(browser, server, { withoutEntry: true }));
});

after(async () => {
  await browser?.close();
  await server?.stop();
  profile?.remove();
});

describe('commands', () => {
  it('answers startup_paths', async () => {
    assert.deepEqual(await pageInvoke(page, 'startup_paths'), { ok: true, value: [notes, join(workDir, 'src')] });
  });

  it('rejects with the argument-decoding text of the dispatcher', async () => {
    const cases = [
      [{ text: 'a', count: 3, flag: true }, { ok: true, value: { text: 'a', count: 3, flag: true } }],
      [{ text: 'a', count: 3, flag: null, extra: 1 }, { ok: true, value: { text: 'a', count: 3, flag: null } }],
      [{ count: 3 }, 'invalid args `text` for command `__test_echo`: command __test_echo missing required key text'],
      [{ text: 5, count: 3 }, /^invalid args `text` for command `__test_echo`: /],
      [{ text: 'a', count: -1 }, /^invalid args `count` for command `__test_echo`: /],
      [{ text: 'a', count: 4294967296 }, /^invalid args `count` for command `__test_echo`: /],
      [{ text: 'a', count: 1.5 }, /^invalid args `count` for command `__test_echo`: /],
      [{ text: 'a', count: 1, flag: 'yes' }, /^invalid args `flag` for command `__test_echo`: /],
    ];
    for (const [args, expected] of cases) {
      const answer = await pageInvoke(page, '__test_echo', args);
      if (expected instanceof RegExp) {
        assert.equal(answer.ok, false, JSON.stringify(args));
        assert.equal(typeof answer.error, 'string');
        assert.match(answer.error, expected);
      } else if (typeof expected === 'string') {
        assert.deepEqual(answer, { ok: false, error: expected });
      } else {
        assert.deepEqual(answer, expected);
      }
    }
  });

  it('rejects an unknown command with its name as given', async () => {
    for (const name of ['no_such_command', 'STARTUP_PATHS', 'startup_paths ', 'x']) {
      assert.deepEqual(await pageInvoke(page, name), { ok: false, error: `Command ${name} not found` });
    }
  });

  it('resolves a raw-bytes answer to the exact bytes', async () => {
    const big = await pageInvoke(page, '__test_bytes', { size: 300_000 });
    assert.equal(big.ok, true);
    assert.equal(big.value.bytes.length, 300_000);
    assert.ok(big.value.bytes.every((b, i) => b === i % 251));
    const text = await pageInvoke(page, '__test_bytes', { text: 'héllo ✓' });
    assert.deepEqual(text.value.bytes, [...Buffer.from('héllo ✓', 'utf8')]);
    const empty = await pageInvoke(page, '__test_bytes', { size: 0 });
    assert.deepEqual(empty, { ok: true, value: { bytes: [] } });
  });

  it('answers a panic in a pool body with the panic text and keeps running', async () => {
    const answer = await pageInvoke(page, '__test_panic', { message: 'broken "state"' });
    assert.equal(answer.ok, false);
    assert.match(answer.error, /^task \d+ panicked with message "broken \\"state\\""$/);
    assert.equal((await pageInvoke(page, '__test_echo', { text: 'still here', count: 0 })).value.text, 'still here');
  });

  it('keeps the order of many calls made at once', async () => {
    const answers = await page.evaluate(() =>
      Promise.all(Array.from({ length: 200 }, (_, i) => window.__e2eShell.invoke('__test_echo', { text: `m${i}`, count: i }))),
    );
    assert.deepEqual(
      answers.map((a) => a.count),
      Array.from({ length: 200 }, (_, i) => i),
    );
  });
});

describe('events', () => {
  it('arrive in the order they were emitted, in batches', async () => {
    await page.evaluate(async () => {
      window.__seen = [];
      window.__off = await window.__e2eShell.listen('test:seq', (e) => window.__seen.push(e.payload));
    });
    const events = Array.from({ length: 500 }, (_, i) => ({ name: i % 2 ? 'test:seq' : 'test:other', payload: i }));
    await hook(server, 'emit', { events });
    await hook(server, 'emit', { events: [{ name: 'test:seq', payload: 'last' }] });
    await page.waitForFunction(() => window.__seen.at(-1) === 'last');
    const seen = await page.evaluate(() => window.__seen);
    assert.deepEqual(seen, [...events.filter((e) => e.name === 'test:seq').map((e) => e.payload), 'last']);

    // After unlisten the page gets no more.
    await page.evaluate(() => window.__off());
    await hook(server, 'emit', { events: [{ name: 'test:seq', payload: 'late' }] });
    await pageInvoke(page, '__test_echo', { text: 'sync', count: 0 });
    assert.equal(await page.evaluate(() => window.__seen.at(-1)), 'last');
  });

  it('delivers dropped files as a drag-drop event', async () => {
    await page.evaluate(async () => {
      window.__drops = [];
      await window.__e2eShell.onDragDropEvent((e) => window.__drops.push(e.payload));
    });
    await hook(server, 'drop', { paths: ['/a.txt', '/b.txt'] });
    await page.waitForFunction(() => window.__drops.length === 1);
    assert.deepEqual(await page.evaluate(() => window.__drops[0]), {
      type: 'drop',
      paths: ['/a.txt', '/b.txt'],
      position: { x: 0, y: 0 },
    });
  });
});

describe('security', () => {
  it('sends the policy with the script hashes and enforces it: an inline script is blocked', async () => {
    const response = await request(server, '/');
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('content-type'), 'text/html');
    const policy = response.headers.get('content-security-policy');
    assert.match(policy, /^default-src 'self' ombrix: ws:\/\/127\.0\.0\.1:\*; script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]{43}=')+; style-src 'self' 'unsafe-inline'; /);
    const html = await response.text();
    const scripts = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+\.js)"/g)].map((m) => m[1]);
    assert.ok(scripts.length >= 2);
    for (const path of scripts) {
      const js = await request(server, path);
      assert.equal(js.status, 200, path);
      assert.equal(js.headers.get('content-type'), 'text/javascript');
    }

    const blocked = await page.evaluate(
      () =>
        new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(e.effectiveDirective), { once: true });
          const script = document.createElement('script');
          script.textContent = 'window.__inlineRan = true;';
          document.head.append(script);
        }),
    );
    assert.equal(blocked, 'script-src-elem');
    assert.equal(await page.evaluate(() => window.__inlineRan), undefined);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).margin), '0px', 'the inline style still applies');
  });

  it('refuses requests without the token and sets the cookie from the printed address', async () => {
    for (const path of ['/', '/index.html', '/ombrix.svg', '/__test/state', '/bridge']) {
      assert.equal((await request(server, path, { token: null })).status, 403, path);
      assert.equal((await request(server, path, { token: 'f'.repeat(32) })).status, 403, path);
    }
    assert.equal((await request(server, `/?token=${'0'.repeat(32)}`, { token: null })).status, 403);

    const entry = await request(server, `/?token=${server.token}`, { token: null });
    assert.equal(entry.status, 303);
    assert.equal(new URL(entry.headers.get('location'), server.origin).href, `${server.origin}/`);
    const cookie = entry.headers.get('set-cookie');
    assert.match(cookie, new RegExp(`^ombrix_token=${server.token}; `));
    assert.match(cookie, /HttpOnly/);
    assert.match(cookie, /SameSite=Strict/);
    const withCookie = await request(server, '/', { token: null, headers: { Cookie: `ombrix_token=${server.token}` } });
    assert.equal(withCookie.status, 200);
    const cookies = await page.context().cookies();
    assert.ok(cookies.some((c) => c.name === 'ombrix_token' && c.httpOnly && c.sameSite === 'Strict'));
  });

  it('refuses a WebSocket from another origin or host and without the token', async () => {
    const { port } = new URL(server.origin);
    const token = { 'X-Ombrix-Token': server.token };
    const cases = [
      [{ ...token, Origin: 'http://evil.example', Host: `127.0.0.1:${port}` }, 403],
      [{ ...token, Origin: `http://127.0.0.1:${Number(port) + 1}`, Host: `127.0.0.1:${port}` }, 403],
      [{ ...token, Origin: 'null', Host: `127.0.0.1:${port}` }, 403],
      [{ ...token, Origin: `http://127.0.0.1:${port}`, Host: `rebound.example:${port}` }, 403],
      [{ Origin: `http://127.0.0.1:${port}`, Host: `127.0.0.1:${port}` }, 403],
      [{ ...token, Origin: `http://127.0.0.1:${port}`, Host: `127.0.0.1:${port}` }, 101],
      [{ ...token, Origin: `http://localhost:${port}`, Host: `localhost:${port}` }, 101],
    ];
    for (const [headers, status] of cases) {
      const result = await upgrade(server, headers);
      assert.equal(result.status, status, JSON.stringify(headers));
      result.socket?.destroy();
    }
  });

  it('answers malformed and unknown messages on the socket and keeps running', async () => {
    const { port } = new URL(server.origin);
    const { status, socket, head } = await upgrade(server, {
      'X-Ombrix-Token': server.token,
      Origin: `http://127.0.0.1:${port}`,
      Host: `127.0.0.1:${port}`,
    });
    assert.equal(status, 101);
    const ws = frames(socket, head);
    ws.sendText('{"t":"call","id":1,');
    assert.match(JSON.parse((await ws.next()).text).e, /^malformed message: not JSON/);
    ws.sendText('{"t":"call","id":2,"cmd":"__test_echo","args":[1]}');
    assert.deepEqual(JSON.parse((await ws.next()).text), { t: 'err', id: 2, e: 'malformed message: "args" must be an object' });
    ws.sendText('{"t":"shell","id":3,"op":"window.show"}');
    assert.deepEqual(JSON.parse((await ws.next()).text), { t: 'err', id: 3, e: 'shell operation window.show is not allowed' });
    ws.sendBinary(Buffer.from([1, 2, 3]));
    assert.equal(JSON.parse((await ws.next()).text).t, 'fault');
    ws.sendText('{"t":"call","id":4,"cmd":"__test_bytes","args":{"text":"ab"}}');
    assert.deepEqual(JSON.parse((await ws.next()).text), { t: 'bytes', id: 4 });
    const frame = await ws.next();
    assert.equal(frame.opcode, 2);
    assert.deepEqual([...frame.data], [4, 0, 0, 0, 97, 98]);
    ws.close();
    // The page's own connection is unaffected.
    assert.equal((await pageInvoke(page, '__test_echo', { text: 'ok', count: 1 })).ok, true);
  });
});

describe('shell operations', () => {
  it('drive the virtual window, dialogs, clipboard and opener', async () => {
    const results = await page.evaluate(async () => {
      const s = window.__e2eShell;
      const out = {};
      await s.appWindow.setTitle('notes.txt — Ombrix');
      out.maxBefore = await s.appWindow.isMaximized();
      await s.appWindow.toggleMaximize();
      out.maxAfter = await s.appWindow.isMaximized();
      await s.appWindow.setTheme('dark');
      await s.writeText('copied ✓');
      out.clipboard = await s.readText();
      out.version = await s.getVersion();
      out.name = await s.getName();
      out.https = await s.openUrl('https://example.org/docs').then(() => 'opened', (e) => e);
      out.file = await s.openUrl('file:///etc/passwd').then(() => 'opened', (e) => e);
      return out;
    });
    assert.deepEqual(results, {
      maxBefore: false,
      maxAfter: true,
      clipboard: 'copied ✓',
      version: '1.0.1',
      name: 'Ombrix',
      https: 'opened',
      file: 'opening file:///etc/passwd is not allowed',
    });
    await hook(server, 'dialog', { answers: [['/x/a.txt', '/x/b.txt']] });
    const chosen = await page.evaluate(() => window.__e2eShell.openDialog({ multiple: true, title: 'Open File' }));
    assert.deepEqual(chosen, ['/x/a.txt', '/x/b.txt']);
    assert.equal(await page.evaluate(() => window.__e2eShell.saveDialog({ title: 'Save As' })), null, 'no answer queued: cancelled');

    const state = await hook(server, 'state');
    assert.equal(state.title, 'notes.txt — Ombrix');
    assert.equal(state.maximized, true);
    assert.equal(state.theme, 'dark');
    assert.deepEqual(state.opened, ['https://example.org/docs']);
    assert.deepEqual(
      state.dialogs.map((d) => [d.kind, d.title]),
      [
        ['open', 'Open File'],
        ['save', 'Save As'],
      ],
    );
  });

  it('checks, downloads and installs an update as the tests set it up', async () => {
    // The page's own start-up may have checked already.
    const before = (await hook(server, 'state')).updater.checks;
    // Until a test sets it up, the browser mode has no update channel.
    assert.equal(
      await page.evaluate(() => window.__e2eShell.checkForUpdate().then(() => 'checked', (e) => e)),
      'this build has no update address',
    );
    await hook(server, 'updater', { none: true });
    assert.equal(await page.evaluate(() => window.__e2eShell.checkForUpdate()), null);
    await hook(server, 'updater', { error: 'the release manifest could not be read' });
    assert.equal(
      await page.evaluate(() => window.__e2eShell.checkForUpdate().then(() => 'found', (e) => e)),
      'the release manifest could not be read',
    );
    await hook(server, 'updater', { available: { version: '1.0.2', body: 'Fixes' } });
    const found = await page.evaluate(async () => {
      const update = await window.__e2eShell.checkForUpdate();
      const info = { version: update.version, currentVersion: update.currentVersion, body: update.body };
      await update.downloadAndInstall();
      return info;
    });
    assert.deepEqual(found, { version: '1.0.2', currentVersion: '1.0.1', body: 'Fixes' });
    assert.deepEqual((await hook(server, 'state')).updater, { checks: before + 4, downloaded: true, installed: true });
  });

  it('opens links with target _blank through the opener and leaves the page where it is', async () => {
    const before = page.url();
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.href = 'https://example.org/blank';
      a.target = '_blank';
      a.textContent = 'site';
      a.id = 'ext-link';
      // Over the frame, which fills the window.
      a.style.cssText = 'position:fixed;left:300px;top:300px;z-index:9999';
      document.body.append(a);
    });
    await page.click('#ext-link');
    await page.waitForFunction(async () => true);
    let state;
    for (let i = 0; i < 50; i++) {
      state = await hook(server, 'state');
      if (state.opened.includes('https://example.org/blank')) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok(state.opened.includes('https://example.org/blank'));
    assert.equal(page.url(), before);
    assert.equal(page.context().pages().length, 1);
  });
});

describe('second start and close', () => {
  it('a second start hands its paths over as "open-paths" and exits 0', async () => {
    const other = join(workDir, 'other.txt');
    writeFileSync(other, 'x');
    await page.evaluate(() => {
      window.__handedOver = [];
      return window.__e2eShell.listen('open-paths', (e) => window.__handedOver.push(e.payload)).then(() => null);
    });
    const second = await runProgram(['--serve', 'other.txt', 'nope.txt'], { profile, cwd: workDir });
    assert.equal(second.code, 0, second.stderr);
    assert.equal(second.stdout, '', 'the second start serves nothing');
    await page.waitForFunction(() => window.__handedOver.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__handedOver), [[other]]);
    const state = await hook(server, 'state');
    assert.ok(state.raiseCount >= 1, 'the window is brought forward');
  });

  it('a close asks the page first, and destroy ends the program with 0', async () => {
    await page.evaluate(async () => {
      window.__closeAsked = 0;
      await window.__e2eShell.appWindow.onCloseRequested((e) => {
        window.__closeAsked += 1;
        if (window.__closeAsked === 1) e.preventDefault();
      });
    });
    await hook(server, 'close', {});
    await page.waitForFunction(() => window.__closeAsked === 1);
    assert.equal((await pageInvoke(page, '__test_echo', { text: 'alive', count: 0 })).ok, true, 'prevented: still running');

    await hook(server, 'close', {});
    const exit = await server.exited;
    assert.deepEqual(exit, { code: 0, signal: null });
    assert.deepEqual(problems.filter((p) => !/WebSocket|connection to Ombrix|Content Security Policy/.test(p)), []);
  });
});
