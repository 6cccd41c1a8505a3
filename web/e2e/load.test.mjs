// The bridge of `ombrix --serve` under load and abuse, on loopback: many connections at once,
// a flood of calls, clients that vanish in the middle of a large answer, a message over the
// size limit, broken WebSocket frames, broken JSON and invalid UTF-8. Through all of it the
// program keeps answering the pages that behave, its memory returns to where it was, and it
// writes no crash-log entry.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { frames, launchBrowser, makeProfile, openPage, pageInvoke, startServer, upgrade } from './harness.mjs';

// The protocol refuses a text message above this many bytes with an answer of its own.
const MESSAGE_LIMIT = 320 * 1024 * 1024;
// The largest byte answer the test command makes.
const LARGE_ANSWER = 64 * 1024 * 1024;
const MiB = 1024 * 1024;

let profile;
let server;
let browser;
let page; // the well-behaved page, asked after every kind of abuse
let pageHeaders;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The resident memory of the program, in bytes. */
function residentBytes() {
  const status = readFileSync(`/proc/${server.child.pid}/status`, 'utf8');
  return Number(status.match(/^VmRSS:\s+(\d+) kB$/m)[1]) * 1024;
}

function crashLog() {
  return join(profile.env.XDG_DATA_HOME, 'com.ombrix.app', 'logs', 'crash.log');
}

/** A connection to the bridge as the page makes it (its cookies, origin and host). */
async function connect() {
  const { status, socket, head } = await upgrade(server, pageHeaders);
  assert.equal(status, 101, 'the bridge accepts a connection made as the page makes it');
  const closed = new Promise((resolve) => socket.on('close', resolve));
  socket.on('error', () => {});
  return { socket, ws: frames(socket, head), closed };
}

/** Resolves the next frame, or null when the server closed the connection first. */
async function nextOrClosed(conn, ms = 10_000) {
  let timer;
  const timeout = new Promise((resolve) => (timer = setTimeout(() => resolve('timeout'), ms)));
  const frame = await Promise.race([conn.ws.next(), conn.closed.then(() => null), timeout]);
  clearTimeout(timer);
  assert.notEqual(frame, 'timeout', 'the server neither answered nor closed the connection');
  return frame && frame.opcode === 8 ? null : frame;
}

/** One client frame written by hand: any opcode, flags and length, masked unless told not to. */
function rawFrame(opcode, payload, { fin = true, rsv = 0, mask = true, claimedLength } = {}) {
  const data = Buffer.from(payload);
  const length = claimedLength ?? data.length;
  let header;
  if (length < 126) {
    header = Buffer.from([0, length]);
  } else if (length < 65536) {
    header = Buffer.alloc(4);
    header[1] = 126;
    header.writeUInt16BE(length, 2);
  } else {
    header = Buffer.alloc(10);
    header[1] = 127;
    header.writeBigUInt64BE(BigInt(length), 2);
  }
  header[0] = (fin ? 0x80 : 0) | (rsv << 4) | opcode;
  if (!mask) return Buffer.concat([header, data]);
  header[1] |= 0x80;
  // A zero masking key leaves the payload as it is, which keeps huge frames cheap to make.
  return Buffer.concat([header, Buffer.alloc(4), data]);
}

/** The well-behaved page still answers, with its own text. */
async function pageAnswers(tag) {
  assert.deepEqual(await pageInvoke(page, '__test_echo', { text: tag, count: 1 }), {
    ok: true,
    value: { text: tag, count: 1, flag: null },
  });
}

/** Waits until the resident memory is back within `slack` bytes of `level`; answers it. */
async function settledMemory(level, slack, ms = 20_000) {
  const until = Date.now() + ms;
  let now = residentBytes();
  while (now > level + slack && Date.now() < until) {
    await sleep(250);
    now = residentBytes();
  }
  return now;
}

let baseline;

before(async () => {
  profile = makeProfile();
  server = await startServer({ profile });
  browser = await launchBrowser();
  let context;
  ({ page, context } = await openPage(browser, server));
  const { port } = new URL(server.origin);
  const cookies = (await context.cookies(server.origin)).map((c) => `${c.name}=${c.value}`).join('; ');
  pageHeaders = { ...(cookies ? { Cookie: cookies } : {}), Origin: server.origin, Host: `127.0.0.1:${port}` };
  // One warm-up round of everything the tests do, so that what the program keeps for good
  // (threads of the pool, caches of the libraries) is in the level the tests compare with.
  const conns = await Promise.all(Array.from({ length: 20 }, () => connect()));
  await Promise.all(
    conns.map(async (c, i) => {
      c.ws.sendText(JSON.stringify({ t: 'call', id: 1, cmd: '__test_bytes', args: { size: 1000 + i } }));
      await c.ws.next();
      await c.ws.next();
      c.ws.close();
    }),
  );
  await page.evaluate(() =>
    Promise.all(Array.from({ length: 1000 }, (_, i) => window.__e2eShell.invoke('__test_echo', { text: `w${i}`, count: i }))),
  );
  await sleep(500);
  baseline = residentBytes();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  profile?.remove();
});

describe('the bridge under load', { timeout: 240_000 }, () => {
  it('serves 200 connections at once, each its own answers', async () => {
    const conns = await Promise.all(Array.from({ length: 200 }, () => connect()));
    const pending = pageAnswers('during 200 connections');
    await Promise.all(
      conns.map(async (c, n) => {
        for (let i = 1; i <= 5; i++) {
          c.ws.sendText(JSON.stringify({ t: 'call', id: i, cmd: '__test_echo', args: { text: `c${n}`, count: i } }));
        }
        c.ws.sendText(JSON.stringify({ t: 'call', id: 6, cmd: '__test_bytes', args: { size: 4096 } }));
        for (let i = 1; i <= 5; i++) {
          assert.deepEqual(JSON.parse((await c.ws.next()).text), { t: 'ok', id: i, v: { text: `c${n}`, count: i, flag: null } });
        }
        assert.deepEqual(JSON.parse((await c.ws.next()).text), { t: 'bytes', id: 6 });
        const bytes = await c.ws.next();
        assert.equal(bytes.opcode, 2);
        assert.equal(bytes.data.length, 4 + 4096);
        assert.equal(bytes.data.readUInt32LE(0), 6);
      }),
    );
    await pending;
    for (const c of conns) c.ws.close();
    await Promise.all(conns.map((c) => c.closed));
    await pageAnswers('after 200 connections');
  });

  it('answers a flood of 10,000 calls from one page in order, and the other page meanwhile', async () => {
    const { page: flooding, context } = await openPage(browser, server);
    const flood = flooding.evaluate(() =>
      Promise.all(
        Array.from({ length: 10_000 }, (_, i) => window.__e2eShell.invoke('__test_echo', { text: `f${i}`, count: i })),
      ),
    );
    await pageAnswers('during the flood');
    const answers = await flood;
    assert.equal(answers.length, 10_000);
    answers.forEach((a, i) => assert.deepEqual(a, { text: `f${i}`, count: i, flag: null }));
    await context.close();
    await pageAnswers('after the flood');
  });

  it('lets a client go in the middle of a large answer', async () => {
    for (let round = 0; round < 4; round++) {
      const conn = await connect();
      let received = 0;
      const gotSome = new Promise((resolve) =>
        conn.socket.on('data', (d) => {
          received += d.length;
          if (received > 4 * MiB) resolve();
        }),
      );
      conn.ws.sendText(JSON.stringify({ t: 'call', id: 1, cmd: '__test_bytes', args: { size: LARGE_ANSWER } }));
      // Every other round goes before the answer is made, the others in the middle of it.
      if (round % 2 === 0) await gotSome;
      conn.socket.destroy();
      await conn.closed;
    }
    await pageAnswers('after clients left mid-answer');
  });

  it('answers a message over the size limit with the limit and keeps the connection', async () => {
    const conn = await connect();
    const head = '{"t":"call","id":77,"cmd":"__test_echo","args":{"text":"';
    const tail = '","count":1}}';
    const text = Buffer.alloc(MESSAGE_LIMIT + 1, 'x');
    text.write(head, 0);
    text.write(tail, text.length - tail.length);
    conn.socket.write(rawFrame(1, text));
    const answer = JSON.parse((await nextOrClosed(conn, 60_000)).text);
    assert.equal(answer.t, 'err');
    assert.equal(answer.id, 77);
    assert.match(answer.e, /^message too large: 335544321 bytes \(the limit is 335544320 bytes\)/);
    conn.ws.sendText(JSON.stringify({ t: 'call', id: 78, cmd: '__test_echo', args: { text: 'small', count: 2 } }));
    assert.equal(JSON.parse((await conn.ws.next()).text).id, 78);
    conn.ws.close();
    await pageAnswers('after the oversized message');
  });

  it('closes connections that send broken frames, and only those', async () => {
    const call = Buffer.from(JSON.stringify({ t: 'call', id: 1, cmd: '__test_echo', args: { text: 'x', count: 1 } }));
    const cases = [
      ['an unmasked client frame', rawFrame(1, call, { mask: false })],
      ['reserved bits without an extension', rawFrame(1, call, { rsv: 4 })],
      ['an unknown opcode', rawFrame(3, call)],
      ['a control frame over 125 bytes', rawFrame(9, Buffer.alloc(200))],
      ['a fragmented control frame', rawFrame(9, Buffer.alloc(4), { fin: false })],
      ['a continuation with nothing to continue', rawFrame(0, call)],
      ['a new message inside a fragmented one', Buffer.concat([rawFrame(1, call.subarray(0, 5), { fin: false }), rawFrame(1, call)])],
      ['a close frame with a one-byte reason', rawFrame(8, Buffer.from([3]))],
      ['a close frame with a reserved code', rawFrame(8, Buffer.from([0x03, 0xe7]))],
      ['a length far over the limit', rawFrame(1, Buffer.alloc(0), { claimedLength: 2 ** 40 })],
      ['a 64-bit length with its top bit set', Buffer.concat([Buffer.from([0x81, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 1]), Buffer.alloc(4)])],
      ['bytes that are no frame at all', Buffer.from('GET / HTTP/1.1\r\n\r\n')],
    ];
    for (const [name, bytes] of cases) {
      const conn = await connect();
      conn.socket.write(bytes);
      // The WebSocket protocol fails such a connection: it is closed, nothing in it is read.
      assert.equal(await nextOrClosed(conn), null, name);
      conn.socket.destroy();
    }
    // A frame cut short, then the client is gone.
    const cut = await connect();
    cut.socket.write(rawFrame(1, call).subarray(0, 9));
    cut.socket.destroy();
    await pageAnswers('after broken frames');
  });

  it('answers every malformed message on the connection that sent it', async () => {
    const deep = 100_000;
    const cases = [
      '',
      ' ',
      'null',
      '[]',
      '"call"',
      '{"t":"call","id":1,',
      '{"t":"call","id":"1","cmd":"__test_echo"}',
      '{"t":"call","id":1e3,"cmd":"__test_echo"}',
      '{"t":"call","id":-0,"cmd":"__test_echo"}',
      '{"t":"call","id":18446744073709551616,"cmd":"__test_echo"}',
      '{"t":"call","id":1,"cmd":"__test_echo","args":{"text":"x","count":1e999}}',
      '{"t":"call","id":1,"cmd":"__test_echo","args":{"text":"\\ud800","count":1}}',
      '{"t":"call","id":1,"cmd":"__test_echo","args":{"text":"\\u0000","count":1},"t":"shell"}',
      '\ufeff{"t":"call","id":1,"cmd":"__test_echo","args":{"text":"x","count":1}}',
      '{"t":"call","id":1,"cmd":"__test_echo","args":{"text":"x","count":1,"flag":' + '['.repeat(deep) + ']'.repeat(deep) + '}}',
      '['.repeat(deep),
      '{"t":"call","id":1,"cmd":"' + 'c'.repeat(1_000_000) + '"}',
      '{"t":"shell","id":1,"op":"window.setTitle","args":{"title":' + '{"a":'.repeat(deep) + '1' + '}'.repeat(deep) + '}}',
      '{"t":"listen","event":5}',
      '{"t":"call","id":1,"cmd":"__test_echo","args":{"text":"x","count":1}} trailing',
    ];
    const conn = await connect();
    for (const text of cases) {
      conn.socket.write(rawFrame(1, Buffer.from(text, 'utf8')));
      const frame = await nextOrClosed(conn);
      assert.ok(frame, `the connection stays open after ${JSON.stringify(text.slice(0, 60))}`);
      assert.ok(['ok', 'err', 'fault'].includes(JSON.parse(frame.text).t), text.slice(0, 60));
    }
    conn.ws.close();
    await pageAnswers('after malformed messages');
  });

  it('closes connections that send text frames that are not UTF-8, and only those', async () => {
    const cases = [
      Buffer.from([0xff, 0xfe, 0xfd]),
      Buffer.concat([Buffer.from('{"t":"call","id":5,"cmd":"__test_echo","args":{"text":"'), Buffer.from([0xc3, 0x28]), Buffer.from('","count":1}}')]),
      Buffer.concat([Buffer.from('{"t":"call","id":6,"cmd":"__test_echo","args":{"text":"'), Buffer.from([0xed, 0xa0, 0x80]), Buffer.from('","count":1}}')]),
      Buffer.concat([Buffer.from('{"t":"call","id":7,"cmd":"'), Buffer.from([0xf4, 0x90, 0x80, 0x80]), Buffer.from('"}')]),
    ];
    for (const bytes of cases) {
      const conn = await connect();
      conn.socket.write(rawFrame(1, bytes));
      // A text frame must be UTF-8: the connection is failed, the frame never read as text.
      assert.equal(await nextOrClosed(conn), null, bytes.toString('hex').slice(0, 60));
      conn.socket.destroy();
    }
    await pageAnswers('after invalid UTF-8');
  });

  it('is back to its memory level, has no crash-log entry and ends normally', async (t) => {
    // Everything the tests sent or asked for (hundreds of megabytes) is released: what is left
    // is less than one large answer above where the program was before.
    const slack = 32 * MiB;
    const now = await settledMemory(baseline, slack);
    t.diagnostic(`resident memory ${(baseline / MiB).toFixed(1)} MiB before the load, ${(now / MiB).toFixed(1)} MiB after it`);
    assert.ok(
      now <= baseline + slack,
      `resident memory ${(now / MiB).toFixed(1)} MiB, before the load ${(baseline / MiB).toFixed(1)} MiB`,
    );
    assert.equal(existsSync(crashLog()), false, existsSync(crashLog()) ? readFileSync(crashLog(), 'utf8') : '');
    await pageAnswers('at the end');
    await server.stop();
    // The program ends on a termination signal through its normal exit, with 128 + SIGTERM.
    assert.deepEqual(await server.exited, { code: 143, signal: null });
  });
});
