// The command bridge in Chromium against `ombrix --serve`.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, request as httpRequest } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { frames, hook, launchBrowser, sendFrame, makeProfile, openPage, pageInvoke, request, runProgram, startServer, upgrade } from './harness.mjs';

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
  // A relative path, a missing one (dropped) and a folder.
  server = await startServer({ profile, cwd: workDir, args: ['notes.txt', 'missing.txt', 'src'] });
  browser = await launchBrowser();
  // The bridge alone: the interface would open the start-up paths and ask to trust the folder.
  ({ page, problems } = await openPage(browser, server, { withoutEntry: true }));
});

/** A GET with the headers given as they stand (fetch would not send a foreign Host). */
function rawGet(server, path, headers) {
  const { port } = new URL(server.origin);
  return new Promise((resolve, reject) => {
    const req = httpRequest({ host: '127.0.0.1', port, path, headers: { Host: `127.0.0.1:${port}`, ...headers } }, (res) => {
      let body = '';
      res.on('data', (d) => (body += d));
      res.on('end', () => resolve({ status: res.statusCode, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

/** A connection to the bridge of our own, made as the page makes it. */
async function rawSocket({ read = true } = {}) {
  const { port } = new URL(server.origin);
  const { status, socket, head } = await upgrade(server, { Origin: server.origin, Host: `127.0.0.1:${port}` });
  assert.equal(status, 101);
  socket.on('error', () => {});
  const closed = new Promise((resolve) => socket.on('close', resolve));
  if (!read) {
    // Reads nothing: the kernel's buffers fill and the server's queue grows.
    socket.pause();
    return { sendText: (t) => sendFrame(socket, 1, Buffer.from(t, 'utf8')), closed, socket };
  }
  return { ...frames(socket, head), closed };
}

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
    assert.equal(response.headers.get('referrer-policy'), 'no-referrer');
    const policy = response.headers.get('content-security-policy');
    assert.match(policy, /^default-src 'self' ombrix: ws:\/\/127\.0\.0\.1:\*; script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]{43}=')+; style-src 'self' 'unsafe-inline'; /);
    assert.match(policy, /; frame-ancestors 'none'; base-uri 'none'; form-action 'none'$/);
    const html = await response.text();
    const scripts = [...html.matchAll(/(?:src|href|data-entry)="\.\/(assets\/[^"]+\.js)"/g)].map((m) => m[1]);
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

  it('serves only below the printed address, and checks the host of every request', async () => {
    const { port } = new URL(server.origin);
    for (const path of ['/', '/index.html', '/ombrix.svg', '/__test/state', '/bridge', `/${'f'.repeat(32)}/`, `/?token=${server.token}`]) {
      const outside = await request(server, path, { outside: true });
      assert.equal(outside.status, 403, path);
      assert.equal(await outside.text(), 'forbidden: open the address that ombrix --serve printed');
    }
    assert.equal((await request(server, '/ombrix.svg')).status, 200);
    // A page reaching 127.0.0.1 through a rebound host name, or another site's page.
    for (const [headers, text] of [
      [{ Host: `rebound.example:${port}` }, `forbidden: the host rebound.example:${port} is not this server`],
      [{ Host: `127.0.0.1:${Number(port) + 1}` }, `forbidden: the host 127.0.0.1:${Number(port) + 1} is not this server`],
      [{ Origin: 'http://evil.example' }, 'forbidden: the origin http://evil.example may not use this server'],
    ]) {
      const refused = await rawGet(server, `/${server.token}/ombrix.svg`, headers);
      assert.equal(refused.status, 403, JSON.stringify(headers));
      assert.equal(refused.body, text);
    }
  });

  it('keeps the token from other servers on 127.0.0.1: no cookie, no referrer', async () => {
    const seen = [];
    const other = createServer((req, res) => {
      seen.push({ url: req.url, headers: req.headers });
      res.end('<!doctype html><title>other</title>');
    });
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    const otherPort = other.address().port;
    try {
      assert.deepEqual(await page.context().cookies(), [], 'the page keeps no cookie');
      const tab = await page.context().newPage();
      // The editor's page, then what it links to on the other server.
      await tab.goto(server.url);
      await tab.evaluate((p) => {
        location.href = `http://127.0.0.1:${p}/followed`;
      }, otherPort);
      await tab.waitForURL(`http://127.0.0.1:${otherPort}/followed`);
      await tab.goto(`http://127.0.0.1:${otherPort}/page`);
      await tab.evaluate((p) => fetch(`http://127.0.0.1:${p}/fetched`, { credentials: 'include' }), otherPort);
      await tab.close();
      assert.deepEqual([...new Set(seen.map((r) => r.url).filter((u) => u !== '/favicon.ico'))].sort(), ['/fetched', '/followed', '/page']);
      for (const { url, headers } of seen) {
        const all = JSON.stringify(headers) + url;
        assert.ok(!all.includes(server.token), `${url} carried the token: ${all}`);
        assert.equal(headers.cookie, undefined, url);
      }
    } finally {
      other.close();
    }
  });

  it('refuses a WebSocket from another origin or host and one outside the printed address', async () => {
    const { port } = new URL(server.origin);
    const cases = [
      [{ Origin: 'http://evil.example', Host: `127.0.0.1:${port}` }, 403],
      [{ Origin: `http://127.0.0.1:${Number(port) + 1}`, Host: `127.0.0.1:${port}` }, 403],
      [{ Origin: 'null', Host: `127.0.0.1:${port}` }, 403],
      [{ Origin: `http://127.0.0.1:${port}`, Host: `rebound.example:${port}` }, 403],
      [{ Origin: `http://127.0.0.1:${port}`, Host: `127.0.0.1:${port}` }, 101],
      [{ Origin: `http://localhost:${port}`, Host: `localhost:${port}` }, 101],
    ];
    for (const [headers, status] of cases) {
      const result = await upgrade(server, headers);
      assert.equal(result.status, status, JSON.stringify(headers));
      result.socket?.destroy();
    }
    for (const path of ['/bridge', `/${'0'.repeat(32)}/bridge`]) {
      const result = await upgrade(server, { Origin: server.origin, Host: `127.0.0.1:${port}` }, { path });
      assert.equal(result.status, 403, path);
      result.socket?.destroy();
    }
  });

  it('answers malformed and unknown messages on the socket and keeps running', async () => {
    const ws = await rawSocket();
    ws.sendText('{"t":"call","id":1,');
    assert.match(JSON.parse((await ws.next()).text).e, /^malformed message: not JSON/);
    ws.sendText('{"t":"call","id":2,"cmd":"__test_echo","args":[1]}');
    assert.deepEqual(JSON.parse((await ws.next()).text), { t: 'err', id: 2, e: 'malformed message: "args" must be an object' });
    ws.sendText('{"t":"shell","id":3,"op":"window.show"}');
    assert.deepEqual(JSON.parse((await ws.next()).text), { t: 'err', id: 3, e: 'shell operation window.show is not allowed' });
    ws.sendBinary(Buffer.from([1, 2, 3]));
    assert.deepEqual(JSON.parse((await ws.next()).text), {
      t: 'fault',
      e: 'malformed message: a binary message starts with the 4-byte id of its call',
    });
    ws.sendText('{"t":"call","id":4,"cmd":"__test_bytes","args":{"text":"ab"}}');
    assert.deepEqual(JSON.parse((await ws.next()).text), { t: 'bytes', id: 4 });
    const frame = await ws.next();
    assert.equal(frame.opcode, 2);
    assert.deepEqual([...frame.data], [4, 0, 0, 0, 97, 98]);
    ws.close();
    // The page's own connection is unaffected.
    assert.equal((await pageInvoke(page, '__test_echo', { text: 'ok', count: 1 })).ok, true);
  });

  it('answers a message nested 70,000 levels deep wherever the nesting is, and keeps running', async () => {
    const deep = 70_000;
    const nest = (inner) => '['.repeat(deep) + inner + ']'.repeat(deep);
    const cases = [
      [`{"t":"call","id":11,"cmd":"__test_echo","args":{"text":"x","count":1,"flag":${nest('')}}}`, 11],
      [`{"t":"call","id":${nest('12')},"cmd":"__test_echo"}`, null],
      [`{"t":"call","id":13,"cmd":"__test_echo","args":{"text":"x","count":1},"other":${nest('1')}}`, 13],
      [`{"t":"shell","id":14,"op":"window.setTitle","args":{"title":${'{"a":'.repeat(deep)}1${'}'.repeat(deep)}}}`, 14],
    ];
    const ws = await rawSocket();
    for (const [text, id] of cases) {
      ws.sendText(text);
      const answer = JSON.parse((await ws.next()).text);
      assert.equal(answer.t, id === null ? 'fault' : 'err', text.slice(0, 40));
      if (id !== null) assert.equal(answer.id, id);
      assert.equal(answer.e, 'malformed message: nested deeper than 1024 levels');
    }
    ws.close();
    assert.equal((await pageInvoke(page, '__test_echo', { text: 'alive', count: 1 })).ok, true);
  });

  it('refuses a path with a NUL character before anything touches the file system', async () => {
    const cases = [
      ['fs_exists', { path: '/etc/hosts\u0000.txt' }, 'path'],
      ['fs_stat', { path: '/etc/hosts\u0000' }, 'path'],
      ['fs_write_text', { path: join(workDir, 'a.txt\u0000.json'), content: 'x' }, 'path'],
      ['fs_read_text', { path: `${notes}\u0000` }, 'path'],
      ['app_write', { name: 'x\u0000.json', content: '{}' }, 'name'],
    ];
    for (const [cmd, args, key] of cases) {
      assert.deepEqual(await pageInvoke(page, cmd, args), {
        ok: false,
        error: `invalid args \`${key}\` for command \`${cmd}\`: a path may not contain a NUL character`,
      });
    }
    assert.equal(existsSync(join(workDir, 'a.txt')), false, 'nothing written under the cut name');
    assert.deepEqual(await pageInvoke(page, 'fs_exists', { path: '/etc/hosts' }), { ok: true, value: true });
  });
});

describe('large texts', () => {
  // Twice the threshold at which texts leave the JSON, with text of every UTF-8 length.
  const text = ('abc ✓ é 東京 😀 \n').repeat(12_000);

  it('cross byte for byte in both directions: an argument above the threshold and an answer', async () => {
    const path = join(workDir, 'large.txt');
    const written = await page.evaluate(
      async ([path, text]) => {
        const s = window.__e2eShell;
        await s.invoke('fs_write_text', { path, content: text });
        const echoed = await s.invoke('__test_echo', { text, count: 1 });
        const packed = await s.invoke('fs_read_text', { path });
        return { echoed: echoed.text === text, echoedLength: echoed.text.length, packedLength: packed.length };
      },
      [path, text],
    );
    assert.equal(written.echoed, true);
    assert.equal(written.echoedLength, text.length);
    assert.equal(readFileSync(path, 'utf8'), text);
    assert.ok(written.packedLength > Buffer.byteLength(text));
  });

  it('carries a long output of a hand-written answer beside it, byte for byte', async () => {
    // Strings with quotes, backslashes, line breaks and every UTF-8 length: none of it may
    // come back escaped or changed.
    const result = await page.evaluate(async () => {
      const s = window.__e2eShell;
      const rows = Array.from({ length: 2_000 }, (_, i) => ({ i, text: `"q\\${i}"\n\t✓ é 東京 😀`, list: [i, true, null] }));
      const pretty = JSON.stringify(rows, null, 2);
      const formatted = await s.invoke('json_format', { text: JSON.stringify(rows), indent: 2 });
      const minified = await s.invoke('json_minify', { text: pretty });
      return {
        long: pretty.length > 2 * 65_536,
        formatted: formatted.ok && formatted.output === pretty,
        minified: minified.ok && minified.output === JSON.stringify(rows),
        records: [formatted, minified].map(({ output, ...rest }) => rest),
      };
    });
    assert.deepEqual(result, {
      long: true,
      formatted: true,
      minified: true,
      records: [
        { ok: true, error: null, stripped: false },
        { ok: true, error: null, stripped: false },
      ],
    });
  });

  it('sends a long output as it is, not escaped into its record', async () => {
    const ws = await rawSocket();
    const doc = JSON.stringify(Array.from({ length: 8_000 }, (_, i) => `"${i}"\n`));
    const frame = Buffer.alloc(4 + Buffer.byteLength(doc));
    frame.writeUInt32LE(41, 0);
    frame.write(doc, 4);
    ws.sendBinary(frame);
    ws.sendText(JSON.stringify({ t: 'call', id: 41, cmd: 'json_minify', args: { text: null }, parts: [{ at: ['text'], size: doc.length }] }));
    assert.deepEqual(JSON.parse((await ws.next()).text), {
      t: 'ok',
      id: 41,
      v: { ok: true, output: null, error: null, stripped: false },
      parts: [{ at: ['output'], size: doc.length }],
    });
    const part = await ws.next();
    assert.equal(part.data.readUInt32LE(0), 41);
    assert.equal(part.data.subarray(4).toString('utf8'), doc);
    ws.close();
  });

  it('sends long texts of an answer as binary frames after the answer', async () => {
    const ws = await rawSocket();
    const long = 'x'.repeat(100_000);
    const frame = Buffer.alloc(4 + long.length);
    frame.writeUInt32LE(21, 0);
    frame.write(long, 4);
    ws.sendBinary(frame);
    ws.sendText(JSON.stringify({ t: 'call', id: 21, cmd: '__test_echo', args: { text: null, count: 2 }, parts: [{ at: ['text'], size: long.length }] }));
    assert.deepEqual(JSON.parse((await ws.next()).text), {
      t: 'ok',
      id: 21,
      v: { text: null, count: 2, flag: null },
      parts: [{ at: ['text'], size: long.length }],
    });
    const part = await ws.next();
    assert.equal(part.opcode, 2);
    assert.equal(part.data.readUInt32LE(0), 21);
    assert.equal(part.data.subarray(4).toString('utf8'), long);
    ws.close();
  });

  it('answers bad parts with a clear text and keeps running', async () => {
    const ws = await rawSocket();
    const call = (id, parts, args = { text: null, count: 1 }) => ws.sendText(JSON.stringify({ t: 'call', id, cmd: '__test_echo', args, parts }));
    const part = (id, bytes) => ws.sendBinary(Buffer.concat([Buffer.from([id & 255, (id >> 8) & 255, 0, 0]), Buffer.from(bytes)]));
    // A binary frame that no call follows.
    part(31, 'orphan');
    ws.sendText(JSON.stringify({ t: 'call', id: 32, cmd: '__test_echo', args: { text: 'y', count: 1 } }));
    assert.deepEqual(JSON.parse((await ws.next()).text), {
      t: 'fault',
      e: 'malformed message: 1 text parts for call 31 were not followed by that call',
    });
    assert.equal(JSON.parse((await ws.next()).text).v.text, 'y');
    // A call whose part is missing, or of another size than it says, or not UTF-8.
    call(33, [{ at: ['text'], size: 3 }]);
    assert.deepEqual(JSON.parse((await ws.next()).text), {
      t: 'err',
      id: 33,
      e: 'malformed message: the message names 1 text parts, 0 came before it',
    });
    part(34, 'abcd');
    call(34, [{ at: ['text'], size: 3 }]);
    assert.deepEqual(JSON.parse((await ws.next()).text), {
      t: 'err',
      id: 34,
      e: 'malformed message: text part 0 has 4 bytes, the message says 3',
    });
    part(35, [0x61, 0xc3, 0x28]);
    call(35, [{ at: ['text'], size: 3 }]);
    assert.deepEqual(JSON.parse((await ws.next()).text), {
      t: 'err',
      id: 35,
      e: 'invalid args `text` for command `__test_echo`: the text is not valid UTF-8 (at byte 1)',
    });
    part(36, 'ok');
    call(36, [{ at: ['text'], size: 2 }]);
    assert.deepEqual(JSON.parse((await ws.next()).text), { t: 'ok', id: 36, v: { text: 'ok', count: 1, flag: null } });
    ws.close();
    assert.equal((await pageInvoke(page, '__test_echo', { text: 'alive', count: 1 })).ok, true);
  });
});

describe('a page that reads too little', () => {
  it('has its connection closed and its queue freed; the page connects again; its rests go with it', async () => {
    const big = join(workDir, 'big.txt');
    writeFileSync(big, 'y'.repeat(40 * 1024 * 1024));
    const rss = () => Number(readFileSync(`/proc/${server.child.pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB$/m)[1]) * 1024;
    const before = rss();
    // A client that asks for twenty reads of a 40 MB file and never reads an answer.
    const ws = await rawSocket({ read: false });
    for (let i = 1; i <= 20; i++) ws.sendText(JSON.stringify({ t: 'call', id: i, cmd: 'fs_read_text', args: { path: big } }));
    for (let i = 0; i < 600 && !server.stderr().includes("ombrix: closing a page's connection: the page left"); i++)
      await new Promise((r) => setTimeout(r, 100));
    assert.match(server.stderr(), /closing a page's connection: the page left \d+ bytes of answers and events unread \(at most 536870912 are kept for it\)/);
    // What was sent before the server gave up can still be read, then the connection ends.
    ws.socket.resume();
    await ws.closed;
    let peak = 0;
    for (let i = 0; i < 40; i++) {
      peak = Math.max(peak, rss());
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.ok(rss() < before + 400 * 1024 * 1024, `resident ${(rss() / 2 ** 20).toFixed(0)} MiB after the client was dropped`);

    // The page's own connection, dropped the same way, comes back by itself.
    const token = await page.evaluate(async (path) => {
      const packed = await window.__e2eShell.invoke('fs_read_text', { path, head: 1000 });
      const length = new DataView(packed.buffer, packed.byteOffset).getUint32(0, true);
      return JSON.parse(new TextDecoder().decode(packed.subarray(4, 4 + length))).rest;
    }, big);
    assert.equal(typeof token, 'number');
    await page.evaluate(() => {
      window.__states = [];
      window.__e2eShell.onConnectionState((s) => window.__states.push(s));
    });
    await hook(server, 'drop-pages', {});
    await page.waitForFunction(() => window.__states.includes('open'));
    assert.deepEqual(await page.evaluate(() => window.__states), ['lost', 'open']);
    assert.deepEqual(await pageInvoke(page, 'fs_read_text_rest', { token }), { ok: false, error: 'this part of the file is no longer held' });
    assert.equal((await pageInvoke(page, '__test_echo', { text: 'back', count: 1 })).ok, true);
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
    await hook(server, 'dialog', { answers: [['/x/a.txt', '/x/b.txt'], null] });
    const chosen = await page.evaluate(() => window.__e2eShell.openDialog({ multiple: true, title: 'Open File' }));
    assert.deepEqual(chosen, ['/x/a.txt', '/x/b.txt']);
    assert.equal(await page.evaluate(() => window.__e2eShell.saveDialog({ title: 'Save As' })), null, 'a cancel queued');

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
    assert.equal(second.stdout, `OMBRIX_URL=${server.url}\n`, 'the second start prints the running instance\'s address');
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
    assert.deepEqual(problems.filter((p) => !/WebSocket|connection to Ombrix|Content Security Policy|ERR_CONNECTION_REFUSED/.test(p)), []);
  });
});
