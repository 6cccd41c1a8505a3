// The interface's start and its size, in the whole interface served by `ombrix --serve`,
// in Chromium driven by playwright-core. Each run is a fresh program on a fresh profile
// (the welcome screen, no folder, no tabs) and a fresh browser context (nothing cached).
// Every figure is taken inside the page, from the navigation's start (the Performance API):
//   - first paint: the browser's first contentful paint;
//   - interface drawn: the first frame painted once the frame stands (its status bar and
//     the welcome screen are in the page);
//   - the bytes of script and style the page loaded before that frame, and all it loaded
//     until it went quiet (the chunks loaded later, a language's among them), as the
//     browser decoded them, and the number of requests before that frame and in all.
//
// The native window (WebKitGTK on a display server of the bench's own) is measured too,
// from the program's start, in wall-clock time: to its first contentful paint (the frame's
// outline that the page's markup paints before the interface's code has run), and to the
// first frame painted once the frame's status bar is in the page (noted by the test hooks'
// probe). Targets: the first painted frame <= 300 ms in the browser, <= 400 ms natively.
//
// The issue that split the interface into floors asks that start and size be no worse
// than before the split: `--against PROGRAM` measures another build the same way, runs
// interleaved, and prints each figure beside that build's with the margin it is held to
// (the times' noise on a shared machine is about a tenth; the bytes may move by the
// minifier's naming only).
//
//   OMBRIX_PROGRAM=build/ombrix node bench/first_paint.mjs [--runs N] [--against PROGRAM]
//                                                         [--browser-only | --native-only]

import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const RUNS = Number(option('--runs', 7));
const AGAINST = option('--against', null);
const ONCE = args.includes('--once');
// The page counts as quiet once no resource has arrived for this long.
const QUIET_MS = 1_000;
const BROWSER_TARGET_MS = 300;
const NATIVE_TARGET_MS = 400;
const BROWSER = !args.includes('--native-only');
const NATIVE = !args.includes('--browser-only');
const SELF = fileURLToPath(import.meta.url);

// Runs in the page before any of its own scripts: notes the first frame painted after the
// frame's status bar and the welcome screen are in the document.
const PROBE = () => {
  window.__firstPaintProbe = { drawnAt: null };
  const drawn = () => document.querySelector('.app .statusbar') !== null && document.querySelector('.welcome') !== null;
  const observer = new MutationObserver(() => {
    if (!drawn()) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      // A message posted from the frame's callback is delivered once that frame is painted.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        window.__firstPaintProbe.drawnAt = performance.now();
      };
      channel.port2.postMessage(null);
    });
  });
  observer.observe(document, { childList: true, subtree: true });
};

/** The page's figures, read once it is quiet. */
function readFigures(quietMs) {
  return new Promise((resolve) => {
    let last = performance.getEntriesByType('resource').length;
    let since = performance.now();
    const tick = () => {
      const count = performance.getEntriesByType('resource').length;
      if (count !== last) {
        last = count;
        since = performance.now();
      }
      if (performance.now() - since < quietMs) return setTimeout(tick, 100);
      const drawnAt = window.__firstPaintProbe.drawnAt;
      const fcp = performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null;
      const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
      const bytes = { js: 0, css: 0, jsBeforeDrawn: 0, cssBeforeDrawn: 0, wire: 0, requests: 0, requestsBeforeDrawn: 0 };
      for (const e of entries) {
        const path = new URL(e.name).pathname;
        const kind = path.endsWith('.js') ? 'js' : path.endsWith('.css') ? 'css' : null;
        // The bridge's socket and the test hooks are not part of the interface's size.
        if (e.entryType === 'resource' && kind === null) continue;
        bytes.requests += 1;
        if (e.responseEnd <= drawnAt) bytes.requestsBeforeDrawn += 1;
        bytes.wire += e.encodedBodySize;
        if (!kind) continue;
        bytes[kind] += e.decodedBodySize;
        if (e.responseEnd <= drawnAt) bytes[`${kind}BeforeDrawn`] += e.decodedBodySize;
      }
      resolve({ fcp, drawnAt, ...bytes });
    };
    tick();
  });
}

/** One start of the program in OMBRIX_PROGRAM, measured in a fresh browser context. */
async function measureOnce() {
  const { launchBrowser, makeProfile, startServer } = await import('../web/e2e/harness.mjs');
  const profile = makeProfile();
  const server = await startServer({ profile });
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(PROBE);
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.__firstPaintProbe?.drawnAt !== null, null, { timeout: 30_000 });
    return await page.evaluate(readFigures, QUIET_MS);
  } finally {
    await browser.close();
    await server.stop();
    profile.remove();
  }
}

/** One measured start of a program, in a child process of its own (the harness reads the program once). */
function measureProgram(program) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [SELF, '--once'], { env: { ...process.env, OMBRIX_PROGRAM: program } });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    child.on('error', reject);
    child.on('exit', (code) => {
      if (code !== 0) return reject(new Error(`measuring ${program} failed: ${err}`));
      resolve(JSON.parse(out));
    });
  });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const kib = (n) => (n / 1024).toFixed(1);

// Each row: its name, how a run's figure is read, how it is written, and the margin over
// the other build's figure it is held to.
const ROWS = [
  ['first paint (ms)', (r) => r.fcp, (v) => v.toFixed(1), 1.1],
  ['interface drawn (ms)', (r) => r.drawnAt, (v) => v.toFixed(1), 1.1],
  ['script before drawn (KiB)', (r) => r.jsBeforeDrawn, kib, 1.01],
  ['style before drawn (KiB)', (r) => r.cssBeforeDrawn, kib, 1.01],
  ['script in all (KiB)', (r) => r.js, kib, 1.01],
  ['style in all (KiB)', (r) => r.css, kib, 1.01],
  ['on the wire in all (KiB)', (r) => r.wire, kib, 1.01],
  // Code the page loads on first use arrives after the first frame: only the requests
  // before it are held to the other build's.
  ['requests before drawn', (r) => r.requestsBeforeDrawn, (v) => String(v), 1.0],
  ['requests in all', (r) => r.requests, (v) => String(v), Infinity],
];

/** Start to first frame of the native window, once per run, on one display of our own. */
async function measureNative(program, runs) {
  const { makeProfile } = await import('../web/e2e/harness.mjs');
  const { startDisplay, startNative } = await import('./lib/native_window.mjs');
  const display = await startDisplay();
  const times = [];
  try {
    for (let i = 0; i < runs; i++) {
      const profile = makeProfile();
      const startedAt = performance.timeOrigin + performance.now();
      const window = startNative(program, { display: display.display, env: profile.env });
      try {
        await window.loaded;
        let drawnAt = null;
        for (let k = 0; k < 300 && drawnAt === null; k++) {
          drawnAt = await window.evaluate('return window.__ombrixTestFirstFrame ?? null');
          if (drawnAt === null) await new Promise((r) => setTimeout(r, 20));
        }
        if (drawnAt === null) throw new Error('the native window drew no frame');
        const paintAt = await window.evaluate(
          "const e = performance.getEntriesByName('first-contentful-paint')[0]; return e ? performance.timeOrigin + e.startTime : null",
        );
        if (paintAt === null) throw new Error('the native window noted no first contentful paint');
        times.push({ paint: paintAt - startedAt, drawn: drawnAt - startedAt });
      } finally {
        await window.stop();
        profile.remove();
      }
    }
  } finally {
    await display.stop();
  }
  return times;
}

const verdict = (figure, target) => `target <= ${target} ms, ratio ${(figure / target).toFixed(2)}${figure <= target ? '' : '  MISSED'}`;

async function main() {
  if (ONCE) {
    process.stdout.write(JSON.stringify(await measureOnce()));
    return;
  }
  const program = process.env.OMBRIX_PROGRAM;
  if (!program) throw new Error('OMBRIX_PROGRAM is not set');
  if (NATIVE) {
    const times = await measureNative(program, RUNS);
    console.log(`first frame, native window: ${RUNS} starts, from the program's start`);
    for (const [name, pick, target] of [
      ['first painted frame', (t) => t.paint, NATIVE_TARGET_MS],
      ['interface drawn', (t) => t.drawn, null],
    ]) {
      const xs = times.map(pick);
      const m = median(xs);
      const worst = `median ${m.toFixed(1)} ms, worst ${Math.max(...xs).toFixed(1)} ms`;
      console.log(`${name.padEnd(22)}${worst}${target === null ? '' : `  ${verdict(m, target)}`}`);
    }
  }
  if (!BROWSER) return;
  const ours = [];
  const theirs = [];
  // Interleaved, so that a slow moment of the machine falls on both builds alike.
  for (let i = 0; i < RUNS; i++) {
    ours.push(await measureProgram(program));
    if (AGAINST) theirs.push(await measureProgram(AGAINST));
  }
  console.log(`first paint: ${RUNS} starts${AGAINST ? ` each, against ${AGAINST}` : ''}, medians`);
  console.log(`${'figure'.padEnd(28)}${'ours'.padStart(10)}${AGAINST ? 'theirs'.padStart(10) + 'ratio'.padStart(8) : ''}  ${AGAINST ? 'target' : ''}`);
  let missed = false;
  for (const [name, pick, write, margin] of ROWS) {
    const a = median(ours.map(pick));
    if (!AGAINST) {
      const target = name.endsWith('(ms)') ? `  ${verdict(a, BROWSER_TARGET_MS)}` : '';
      console.log(`${name.padEnd(28)}${write(a).padStart(10)}${target}`);
      continue;
    }
    const b = median(theirs.map(pick));
    const ratio = b === 0 ? (a === 0 ? 1 : Infinity) : a / b;
    const ok = ratio <= margin;
    if (!ok) missed = true;
    const target = margin === Infinity ? '' : margin === 1 ? 'no more' : `ratio <= ${margin.toFixed(2)}`;
    console.log(`${name.padEnd(28)}${write(a).padStart(10)}${write(b).padStart(10)}${ratio.toFixed(3).padStart(8)}  ${target}${ok ? '' : '  MISSED'}`);
  }
  if (missed) console.log('first paint: some targets were missed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
