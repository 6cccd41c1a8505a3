// The browser suite's harness: starts `ombrix --serve --port 0 --test-hooks` in a profile of
// its own (HOME, XDG_* and TMPDIR in a temporary folder), drives Debian's chromium through
// playwright-core, and calls the page's own shell module from the tests.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { request as httpRequest } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { chromium } from 'playwright-core';

const PROGRAM = process.env.OMBRIX_PROGRAM;
const CHROMIUM = process.env.CHROMIUM ?? '/usr/bin/chromium';
const START_TIMEOUT_MS = 20_000;

/** A profile of its own: every folder the program may touch lies below `root`. */
export function makeProfile() {
  const root = mkdtempSync(join(tmpdir(), 'ombrix-e2e-'));
  const env = {
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_STATE_HOME: join(root, 'state'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
    TMPDIR: join(root, 'tmp'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { root, env, remove: () => rmSync(root, { recursive: true, force: true }) };
}

function programEnv(profile) {
  const env = { ...process.env, ...profile.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

/**
 * Runs the program to its end (for a second start): resolves {code, stdout, stderr}.
 */
export function runProgram(args, { profile, cwd, timeoutMs = START_TIMEOUT_MS } = {}) {
  if (!PROGRAM) throw new Error('OMBRIX_PROGRAM is not set');
  return new Promise((resolve, reject) => {
    const child = spawn(PROGRAM, args, { cwd: cwd ?? profile.root, env: programEnv(profile) });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => (stdout += d));
    child.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`ombrix ${args.join(' ')} did not end: ${stderr}`));
    }, timeoutMs);
    child.on('error', reject);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr });
    });
  });
}

/**
 * Starts the browser front end. Resolves {url, origin, token, child, exited, stderr(), stop()}:
 * `url` is the printed address, "http://127.0.0.1:PORT/TOKEN/", below which the page, its
 * assets, the bridge and the test hooks live.
 */
export async function startServer({ args = [], profile = makeProfile(), cwd } = {}) {
  if (!PROGRAM) throw new Error('OMBRIX_PROGRAM is not set');
  const child = spawn(PROGRAM, ['--serve', '--port', '0', '--test-hooks', ...args], {
    cwd: cwd ?? profile.root,
    env: programEnv(profile),
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

  const url = await new Promise((resolve, reject) => {
    let buffer = '';
    const timer = setTimeout(() => reject(new Error(`no OMBRIX_URL line: ${stderr}`)), START_TIMEOUT_MS);
    child.stdout.on('data', (d) => {
      buffer += d;
      const m = buffer.match(/^OMBRIX_URL=(\S+)$/m);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`ombrix --serve ended with ${code} before it was ready: ${stderr}`));
    });
  });
  const parsed = new URL(url);
  const server = {
    url,
    origin: parsed.origin,
    token: parsed.pathname.split('/')[1],
    child,
    exited,
    profile,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGTERM');
        await exited;
      }
    },
  };
  return server;
}

/**
 * A request to the server below its address ("/" is the page), or, with `outside`, to the
 * path as it stands (without the token).
 */
export async function request(server, path, { method = 'GET', body, headers = {}, outside = false } = {}) {
  const address = outside ? server.origin + path : server.url + path.replace(/^\//, '');
  const response = await fetch(address, {
    method,
    headers: { ...(body ? { 'Content-Type': 'application/json' } : {}), ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
    redirect: 'manual',
  });
  return response;
}

/** A test hook: POST with a JSON body, or GET for "state". Resolves the JSON answer. */
export async function hook(server, name, body) {
  const response = await request(server, `/__test/${name}`, body === undefined ? {} : { method: 'POST', body });
  if (!response.ok) throw new Error(`test hook ${name}: ${response.status} ${await response.text()}`);
  return response.json();
}

/** Debian's chromium; with `scrollbars` it draws its scroll bars, which headless Chromium hides by default. */
export async function launchBrowser({ scrollbars = false } = {}) {
  return chromium.launch({
    executablePath: CHROMIUM,
    ...(scrollbars ? { ignoreDefaultArgs: ['--hide-scrollbars'] } : {}),
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

/**
 * Opens the address the server printed; resolves the page once its shell module is loaded.
 * With `withoutEntry` the page comes without its entry module, so a test can mount the
 * interface it bundled itself (bundle.mjs) and reach that instance's store.
 */
export async function openPage(browser, server, { withoutEntry = false, viewport } = {}) {
  const context = await browser.newContext(viewport ? { viewport } : {});
  if (withoutEntry) {
    // The page's entry module comes empty; its shell module and style sheet load as usual.
    // Below the run's own prefix, as every address of the page.
    const entry = new RegExp(`^/${server.token}/assets/index-[^/]*\\.js$`);
    await context.route(
      (url) => url.origin === server.origin && entry.test(url.pathname),
      (route) => route.fulfill({ status: 200, contentType: 'text/javascript', body: '' }),
    );
  }
  // The page starts its entry module itself once its first frame is painted; a test goes on
  // once that module has run, as it did when the module was part of the page's markup.
  await context.addInitScript(() => {
    new MutationObserver((_, observer) => {
      const entry = document.querySelector('script[type="module"][src*="/assets/index-"]');
      if (!entry) return;
      observer.disconnect();
      entry.addEventListener('load', () => (window.__e2eEntryRan = true));
      entry.addEventListener('error', () => (window.__e2eEntryRan = false));
    }).observe(document, { childList: true, subtree: true });
  });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(m.text());
  });
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(server.url);
  await page.waitForFunction(() => window.__e2eEntryRan !== undefined);
  await page.waitForFunction(() => document.querySelector('link[rel="modulepreload"][href*="/assets/shell-"]') !== null);
  // Without its entry nothing takes the frame's outline away; a test mounts its own parts.
  if (withoutEntry) await page.evaluate(() => document.getElementById('start-frame')?.remove());
  // The tests reach the page's own shell module (the same instance) as window.__e2eShell.
  await page.evaluate(async () => {
    const { href } = document.querySelector('link[rel="modulepreload"][href*="/assets/shell-"]');
    window.__e2eShell = await import(href);
  });
  return { page, context, problems };
}

/**
 * Calls `invoke` of the page's own shell module (the instance the page uses). Resolves
 * {ok, value} or {ok: false, error}; a byte answer comes back as {bytes: [...]}.
 */
export function pageInvoke(page, cmd, args) {
  return page.evaluate(
    async ([cmd, args]) => {
      try {
        const value = await window.__e2eShell.invoke(cmd, args);
        return { ok: true, value: value instanceof Uint8Array ? { bytes: Array.from(value) } : value };
      } catch (error) {
        return { ok: false, error };
      }
    },
    [cmd, args ?? {}],
  );
}

/**
 * A WebSocket handshake on the bridge (below the server's address, or on `path`) with the
 * headers given (Origin, Host). Resolves {status, socket?, head}: status 101 with the raw
 * socket when the upgrade was accepted.
 */
export function upgrade(server, headers, { path = `/${server.token}/bridge` } = {}) {
  const { port } = new URL(server.origin);
  return new Promise((resolve, reject) => {
    const req = httpRequest({
      host: '127.0.0.1',
      port,
      path,
      headers: {
        Connection: 'Upgrade',
        Upgrade: 'websocket',
        'Sec-WebSocket-Version': '13',
        'Sec-WebSocket-Key': randomBytes(16).toString('base64'),
        ...headers,
      },
    });
    req.on('upgrade', (res, socket, head) => resolve({ status: res.statusCode, socket, head }));
    req.on('response', (res) => {
      res.resume();
      resolve({ status: res.statusCode });
    });
    req.on('error', reject);
    req.end();
  });
}

/**
 * A minimal WebSocket client over an upgraded socket: text frames in and out. A long
 * message, which the bridge sends as pieces (binary frames of call id 0, a kind byte with
 * 0x80 while more follow), comes out put together, as the page sees it.
 */
export function frames(socket, head = Buffer.alloc(0)) {
  let buffer = Buffer.from(head);
  const waiting = [];
  const received = [];
  let pieces = [];
  const whole = (frame) => {
    if (frame.opcode !== 2 || frame.data.length < 5 || frame.data.readUInt32LE(0) !== 0) return frame;
    pieces.push(frame.data.subarray(5));
    const kind = frame.data[4];
    if (kind & 0x80) return null;
    const data = Buffer.concat(pieces);
    pieces = [];
    return kind === 1 ? { opcode: 1, text: data.toString('utf8'), data } : { opcode: 2, text: undefined, data };
  };
  const pump = () => {
    for (;;) {
      if (buffer.length < 2) return;
      let len = buffer[1] & 0x7f;
      let offset = 2;
      if (len === 126) {
        if (buffer.length < 4) return;
        len = buffer.readUInt16BE(2);
        offset = 4;
      } else if (len === 127) {
        if (buffer.length < 10) return;
        len = Number(buffer.readBigUInt64BE(2));
        offset = 10;
      }
      if (buffer.length < offset + len) return;
      const opcode = buffer[0] & 0x0f;
      const payload = buffer.subarray(offset, offset + len);
      buffer = buffer.subarray(offset + len);
      const frame = whole({ opcode, text: opcode === 1 ? payload.toString('utf8') : undefined, data: Buffer.from(payload) });
      if (!frame) continue;
      if (waiting.length) waiting.shift()(frame);
      else received.push(frame);
    }
  };
  socket.on('data', (d) => {
    buffer = Buffer.concat([buffer, d]);
    pump();
  });
  pump();
  const send = (opcode, payload) => sendFrame(socket, opcode, payload);
  return {
    sendText: (text) => send(1, Buffer.from(text, 'utf8')),
    sendBinary: (bytes) => send(2, bytes),
    next: () => (received.length ? Promise.resolve(received.shift()) : new Promise((r) => waiting.push(r))),
    close: () => socket.destroy(),
  };
}

/** Writes one masked client frame (a text frame is opcode 1, a binary one 2). */
export function sendFrame(socket, opcode, payload) {
  const data = Buffer.from(payload);
  const mask = randomBytes(4);
  let header;
  if (data.length < 126) {
    header = Buffer.from([0x80 | opcode, 0x80 | data.length]);
  } else if (data.length < 65536) {
    header = Buffer.from([0x80 | opcode, 0x80 | 126, data.length >> 8, data.length & 255]);
  } else {
    header = Buffer.alloc(10);
    header[0] = 0x80 | opcode;
    header[1] = 0x80 | 127;
    header.writeBigUInt64BE(BigInt(data.length), 2);
  }
  const masked = Buffer.allocUnsafe(data.length);
  for (let i = 0; i < data.length; i++) masked[i] = data[i] ^ mask[i & 3];
  socket.write(Buffer.concat([header, mask, masked]));
}

// ---------------------------------------------------------------------------
// Screens in every theme. Every screen of the suite is drawn light and dark and
// looked at by a person; these helpers switch the theme and take the pictures.

/** The themes a screen is drawn in. */
export const THEMES = ['light', 'dark'];

/**
 * Reads `read()` until `done(value)` holds or `timeoutMs` has passed, and answers the last
 * value read for the test to assert on (a read that throws counts as not done; at the end
 * its error is thrown). For what the program does a moment later, such as a delayed write or
 * the effect of a request, which a busy machine makes later still.
 */
export async function readUntil(read, done, { timeoutMs = 10_000, everyMs = 50 } = {}) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    let value;
    let failure = null;
    try {
      value = await read();
    } catch (error) {
      failure = error;
    }
    if (failure === null && done(value)) return value;
    if (Date.now() >= until) {
      if (failure !== null) throw failure;
      return value;
    }
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}

/**
 * Switches the page to `theme` ('light', 'dark' or 'grey', in any case) and waits until
 * the page shows it. `via` says how: the name of the page's global whose `runCommand`
 * switches it, as a command would (a missing global falls back to the menu); 'menu', the
 * rail's theme menu, as a person does it; 'attribute', the root's `data-theme` itself,
 * for pages without the frame. `settleMs` lets the colour transitions end.
 */
export async function setTheme(page, theme, { via = 'menu', settleMs = 250 } = {}) {
  const name = theme.toLowerCase();
  const title = `${name[0].toUpperCase()}${name.slice(1)}`;
  if (via === 'attribute') {
    await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), name);
  } else if (via !== 'menu' && (await page.evaluate((app) => window[app] !== undefined, via))) {
    await page.evaluate(([app, id]) => window[app].runCommand(id), [via, `view.theme${title}`]);
  } else {
    await page.click('.rail-theme');
    await page.click(`.theme-menu .palette-item:has-text("${title}")`);
  }
  await page.waitForFunction(
    ([t, attributeOnly]) =>
      document.documentElement.getAttribute('data-theme') === (t === 'light' ? 'light' : 'dark') &&
      (attributeOnly || (document.documentElement.getAttribute('data-tone') === 'grey') === (t === 'grey')),
    [name, via === 'attribute'],
  );
  if (settleMs > 0) await page.waitForTimeout(settleMs);
}

/**
 * Takes `file`-`theme`.png of the page in each theme (`file` a path without the ending)
 * and goes back to light. `theme` switches (by default `setTheme` through the menu);
 * `prepare` runs after each switch and `cleanup` after each picture.
 */
export async function shots(page, file, { themes = THEMES, theme = (t) => setTheme(page, t), prepare, cleanup } = {}) {
  mkdirSync(dirname(file), { recursive: true });
  for (const t of themes) {
    await theme(t);
    if (prepare) await prepare();
    await page.screenshot({ path: `${file}-${t}.png` });
    if (cleanup) await cleanup();
  }
  await theme('light');
}
