// The command bridge as the page sees it, in both front ends, side by side with `jq` on the
// same file in the same run:
//   - the browser mode: Debian's Chromium through playwright-core against `ombrix --serve`;
//   - the native window: WebKitGTK under Xvfb, driven through `--test-hooks`.
// Every figure is taken inside the page (performance.now around `invoke`): json_validate,
// json_minify and json_format of a ~60 MB document built in the page, fs_write_text of
// 100 MB, a 64 MB text argument and a 64 MB answer (text and raw bytes), and 1,000 small
// round trips. Beside each crossing it prints the floor: what the same engine costs to move
// the same bytes by the fastest means it offers, without the bridge (a trivial WebSocket in
// the browser; the web view's own channels in the native window).
//
//   node bench/bridge.mjs [--browser-only | --native-only]      (./dev bench runs it)
//   OMBRIX_BRIDGE_BENCH_DOC_MB=60  OMBRIX_PROGRAM=build/ombrix
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startDisplay, startNative } from './lib/native_window.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const PROGRAM = path.resolve(process.env.OMBRIX_PROGRAM ?? path.join(ROOT, 'build', 'ombrix'));
process.env.OMBRIX_PROGRAM = PROGRAM;
// The suite's harness reads the program's path when it is loaded.
const { launchBrowser, makeProfile, openPage, startServer } = await import('../web/e2e/harness.mjs');
const DOC_MB = Number(process.env.OMBRIX_BRIDGE_BENCH_DOC_MB ?? 60);
const MiB = 1024 * 1024;

// ---- what runs in the page (the same text in both engines) -------------------------------

// The steps run in the page, one evaluation each (so that a slow one shows where it is):
// each is the body of an async function with the shared state `b` (window.__bench) and
// `params` in scope.
const PAGE_SETUP = String.raw`
  window.__bench = { out: {} };
  const b = window.__bench;
  b.shell = await import(document.querySelector('link[rel=modulepreload][href*="/assets/shell-"]').href);
  // 1,000 round trips one after the other: mean, p50 and p99 in ms.
  window.smallRoundTrips = async (fn) => {
    const times = [];
    const t0 = performance.now();
    for (let i = 0; i < 1000; i++) {
      const s = performance.now();
      await fn(i);
      times.push(performance.now() - s);
    }
    const mean = (performance.now() - t0) / 1000;
    times.sort((x, y) => x - y);
    return { mean, p50: times[499], p99: times[989] };
  };
  b.best = async (runs, fn) => {
    let t = Infinity, value;
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      value = await fn();
      t = Math.min(t, performance.now() - t0);
    }
    return { ms: t, value };
  };
  // A JSON export, pretty-printed with two spaces, of records with text in several scripts.
  const words = ['alpha', 'beta', 'gamma', 'delta', 'Zürich', 'Kraków', '東京', 'naïve', 'façade', 'Ελλάδα', 'café', 'lorem'];
  let seed = 0x9e3779b9;
  const rnd = (n) => {
    seed ^= seed << 13; seed >>>= 0; seed ^= seed >>> 17; seed ^= seed << 5; seed >>>= 0;
    return seed % n;
  };
  const records = [];
  for (let id = 0, size = 0; size < params.docMb * 1024 * 1024; id++) {
    records.push({ id, name: words[rnd(12)] + ' ' + words[rnd(12)], tags: [words[rnd(12)], words[rnd(12)]],
      score: rnd(100000) / 100, active: id % 3 === 0, nested: { a: id * 7, b: [1, 2, 3], note: null,
      text: 'line one\nline "two"\t' + words[rnd(12)] } });
    size += 330;
  }
  b.doc = JSON.stringify(records, null, 2);
  b.out.docBytes = new TextEncoder().encode(b.doc).length;
  b.hundred = ('0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ, and so on.\n').repeat(Math.ceil(100 * 1024 * 1024 / 79)).slice(0, 100 * 1024 * 1024);
  b.text64 = b.hundred.slice(0, 64 * 1024 * 1024);
  return b.out.docBytes;
`;

const PAGE_STEPS = [
  ['write the document', String.raw`
    b.out.writeDoc = (await b.best(1, () => b.shell.invoke('fs_write_text', { path: params.docPath, content: b.doc }))).ms;`],
  ['json_validate', String.raw`
    const r = await b.best(3, () => b.shell.invoke('json_validate', { text: b.doc }));
    if (!r.value.ok) throw new Error('json_validate: ' + JSON.stringify(r.value.error));
    b.out.validate = r.ms;`],
  ['json_minify', String.raw`
    const r = await b.best(3, () => b.shell.invoke('json_minify', { text: b.doc }));
    if (!r.value.ok || typeof r.value.output !== 'string') throw new Error('json_minify failed');
    b.out.minify = r.ms;`],
  ['json_format', String.raw`
    const r = await b.best(3, () => b.shell.invoke('json_format', { text: b.doc, indent: 2 }));
    if (!r.value.ok || r.value.output.length < b.doc.length / 2) throw new Error('json_format failed');
    b.out.format = r.ms;
    b.out.formatBytes = new TextEncoder().encode(r.value.output).length;`],
  ['the document crossing alone', String.raw`
    // The same bytes as json_format's argument and answer, through the bridge without the
    // work: what is left of json_format's time is the back end's.
    const a = await b.best(3, () => b.shell.invoke('__test_sink', { text: b.doc }));
    const t = await b.best(3, () => b.shell.invoke('__test_text', { size: b.out.formatBytes }));
    b.out.formatCrossing = a.ms + t.ms;`],
  ['fs_write_text 100 MiB', String.raw`
    b.out.write100 = (await b.best(2, () => b.shell.invoke('fs_write_text', { path: params.bigPath, content: b.hundred }))).ms;`],
  ['64 MiB argument', String.raw`
    const r = await b.best(3, () => b.shell.invoke('__test_sink', { text: b.text64 }));
    if (r.value !== 64 * 1024 * 1024) throw new Error('__test_sink answered ' + r.value);
    b.out.argument = r.ms;`],
  ['64 MiB answers', String.raw`
    const t = await b.best(3, () => b.shell.invoke('__test_text', { size: 64 * 1024 * 1024 }));
    if (t.value.length !== 64 * 1024 * 1024) throw new Error('__test_text answered ' + t.value.length);
    b.out.answer = t.ms;
    const y = await b.best(3, () => b.shell.invoke('__test_bytes', { size: 64 * 1024 * 1024 }));
    if (y.value.length !== 64 * 1024 * 1024) throw new Error('__test_bytes answered ' + y.value.length);
    b.out.bytes = y.ms;`],
  ['small calls', String.raw`
    // The clock's resolution says how far to trust the single timings.
    let tick = Infinity;
    for (let i = 0; i < 50; i++) {
      const a = performance.now();
      let c = performance.now();
      while (c === a) c = performance.now();
      tick = Math.min(tick, c - a);
    }
    const small = await smallRoundTrips((i) => b.shell.invoke('__test_echo', { text: 'x', count: i }));
    b.out.smallMean = small.mean;
    b.out.smallP50 = small.p50;
    b.out.smallP99 = small.p99;
    b.out.clockMs = tick;`],
  ['the floor', String.raw`
    b.out.floor = await (${'${FLOOR}'})(b.text64, 64 * 1024 * 1024);
    const out = b.out;
    window.__bench = undefined;
    return out;`],
];

// The browser's floor: a WebSocket that only moves bytes (the server's test hook).
const BROWSER_FLOOR = String.raw`async (text, n) => {
  const base = location.href.replace(/[?#].*$/, '').replace(/[^/]*$/, '').replace(/^http/, 'ws');
  const ws = new WebSocket(base + '__test/floor');
  ws.binaryType = 'arraybuffer';
  await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
  const next = () => new Promise((resolve) => { ws.onmessage = (e) => resolve(e.data); });
  const runs = async (k, fn) => { let t = Infinity; for (let i = 0; i < k; i++) { const t0 = performance.now(); await fn(); t = Math.min(t, performance.now() - t0); } return t; };
  const bytes = new TextEncoder().encode(text);
  const out = {
    small: await smallRoundTrips(async () => { const p = next(); ws.send('send 8'); await p; }),
    argumentBytes: await runs(3, async () => { const p = next(); ws.send(bytes); await p; }),
    argument: await runs(3, async () => { const p = next(); ws.send(new TextEncoder().encode(text)); await p; }),
    bytes: await runs(3, async () => { const p = next(); ws.send('send ' + n); await p; }),
    answer: await runs(3, async () => { const p = next(); ws.send('send ' + n); new TextDecoder().decode(await p); }),
  };
  ws.close();
  return out;
}`;

// The native window's floor: the web view's own channels, fastest of each direction.
const NATIVE_FLOOR = String.raw`async (text, n) => {
  const runs = async (k, fn) => { let t = Infinity; for (let i = 0; i < k; i++) { const t0 = performance.now(); await fn(); t = Math.min(t, performance.now() - t0); } return t; };
  const bytes = new TextEncoder().encode(text);
  const out = {};
  // A small round trip: a string through the script channel, a script run in the page back.
  out.small = await smallRoundTrips(() => new Promise((resolve) => {
    window.__ombrixFloorDone = resolve;
    window.webkit.messageHandlers.ombrix.postMessage('{"t":"floor"}');
  }));
  // Page to program: a request body on the app's scheme, a string through the script channel.
  out.argumentBytes = await runs(3, async () => { await (await fetch('/__test/sink', { method: 'POST', body: bytes })).text(); });
  out.argumentPost = await runs(3, async () => { await (await fetch('/__test/sink', { method: 'POST', body: new TextEncoder().encode(text) })).text(); });
  out.argumentMessage = await runs(3, () => new Promise((resolve) => {
    window.__ombrixFloorDone = resolve;
    window.webkit.messageHandlers.ombrix.postMessage('{"t":"floor"}' + text);
  }));
  out.argument = Math.min(out.argumentPost, out.argumentMessage);
  // Program to page: a response body on the app's scheme.
  out.bytes = await runs(3, async () => { await (await fetch('/__test/source/' + n)).arrayBuffer(); });
  out.answer = await runs(3, async () => { new TextDecoder().decode(await (await fetch('/__test/source/' + n)).arrayBuffer()); });
  return out;
}`;

// Runs the steps through `evaluate` (a page's evaluation of an async function body).
async function runSteps(evaluate, floor, params) {
  const prefix = `const params = ${JSON.stringify(params)}; const b = window.__bench;`;
  await evaluate(`const params = ${JSON.stringify(params)};` + PAGE_SETUP);
  let result;
  for (const [name, body] of PAGE_STEPS) {
    const t0 = Date.now();
    result = await evaluate(prefix + body.replace('${FLOOR}', floor));
    if (process.env.OMBRIX_BRIDGE_BENCH_TRACE) console.error(`bench: ${name}: ${Date.now() - t0} ms`);
  }
  return result;
}

// ---- jq on the same file -----------------------------------------------------------------

function timeJq(args, file) {
  let bestS = Infinity;
  for (let i = 0; i < 2; i++) {
    const t0 = process.hrtime.bigint();
    const r = spawnSync('jq', [...args, file], { stdio: ['ignore', 'ignore', 'pipe'], maxBuffer: 1 << 20 });
    if (r.status !== 0) throw new Error(`jq ${args.join(' ')} failed: ${r.stderr}`);
    bestS = Math.min(bestS, Number(process.hrtime.bigint() - t0) / 1e9);
  }
  return bestS * 1000;
}

// ---- the two front ends ------------------------------------------------------------------

async function runBrowser(work) {
  const profile = makeProfile();
  const server = await startServer({ profile });
  const browser = await launchBrowser();
  try {
    const { page } = await openPage(browser, server);
    const params = { docMb: DOC_MB, docPath: path.join(work, 'browser-doc.json'), bigPath: path.join(work, 'browser-100.txt') };
    const result = await runSteps((body) => page.evaluate(`(async () => { ${body} })()`), BROWSER_FLOOR, params);
    result.docPath = params.docPath;
    return result;
  } finally {
    await browser.close();
    await server.stop();
    profile.remove();
  }
}

// The native window under its own Xvfb, driven over the test hooks' standard input.
async function runNative(work) {
  const profile = makeProfile();
  const screen = await startDisplay();
  let win;
  try {
    win = startNative(PROGRAM, { display: screen.display, env: profile.env });
    if (process.env.OMBRIX_BRIDGE_BENCH_TRACE) win.child.stderr.on('data', (d) => process.stderr.write(d));
    await win.loaded;
    for (let i = 0; i < 100; i++) {
      if (await win.evaluate('return typeof window.__ombrixReceive === "function" || !!window.__ombrixNative')) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    const params = { docMb: DOC_MB, docPath: path.join(work, 'native-doc.json'), bigPath: path.join(work, 'native-100.txt') };
    const result = await runSteps(win.evaluate, NATIVE_FLOOR, params);
    result.docPath = params.docPath;
    return result;
  } finally {
    await win?.stop();
    await screen.stop();
    profile.remove();
  }
}

// ---- report ------------------------------------------------------------------------------

const ms = (v) => `${v.toFixed(1).padStart(8)} ms`;
const rate = (bytes, t) => `${((bytes / MiB) / (t / 1000)).toFixed(0).padStart(6)} MiB/s`;
const check = (ok) => (ok ? 'meets' : 'MISSES');

function report(name, r, jq, nativeWindow) {
  console.log(`\n== ${name}: ${(r.docBytes / 1e6).toFixed(1)} MB document built in the page`);
  console.log(`   jq . (the same file)            ${ms(jq.pretty)}`);
  console.log(`   jq -c .                         ${ms(jq.compact)}`);
  console.log(`   json_validate                   ${ms(r.validate)}   ${(jq.pretty / r.validate).toFixed(1)}x faster than jq .`);
  console.log(`   json_minify                     ${ms(r.minify)}   ${(jq.compact / r.minify).toFixed(1)}x faster than jq -c .`);
  const formatRatio = jq.pretty / r.format;
  console.log(`   json_format                     ${ms(r.format)}   ${formatRatio.toFixed(1)}x faster than jq .` +
    (nativeWindow ? `   (target >= 10x: ${check(formatRatio >= 10)})` : ''));
  const f = r.floor;
  // The web engine's own cost for json_format's bytes: the fastest way it offers (its
  // floor, or the bridge where that is faster) for the argument and the answer, scaled to
  // their sizes, plus the back end's share of json_format's time.
  const perByte = (t, floor) => Math.min(t, floor) / (64 * MiB);
  const engine = perByte(r.argument, f.argument) * r.docBytes + perByte(r.answer, f.answer) * r.formatBytes;
  const work = Math.max(0, r.format - r.formatCrossing);
  console.log(`   json_format's bytes alone       ${ms(r.formatCrossing)}   through the bridge both ways; the back end's work ${ms(work).trim()}`);
  console.log(`   the engine's floor for them     ${ms(engine)}   (10x jq . would need ${ms(jq.pretty / 10).trim()} in all;` +
    ` the bridge's crossing is ${(r.formatCrossing / engine).toFixed(2)}x the floor` +
    (nativeWindow ? `: ${check(r.formatCrossing <= 1.25 * engine)})` : ')'));
  console.log(`   fs_write_text 100 MiB           ${ms(r.write100)}   ${rate(100 * MiB, r.write100)}`);
  const line = (label, t, floor, bytes) => {
    const ratio = t / floor;
    const fast = (bytes / MiB) / (t / 1000) >= 500;
    const target = nativeWindow ? fast || ratio <= 1.25 : ratio <= 1.25;
    console.log(`   ${label.padEnd(32)}${ms(t)}   ${rate(bytes, t)}   floor ${ms(floor)}   ${ratio.toFixed(2)}x the floor   (${check(target)})`);
  };
  line('64 MiB text argument', r.argument, f.argument, 64 * MiB);
  line('64 MiB text answer', r.answer, f.answer, 64 * MiB);
  line('64 MiB byte answer', r.bytes, f.bytes, 64 * MiB);
  if (f.argumentBytes !== undefined) console.log(`   (the floor for 64 MiB of bytes already encoded: ${ms(f.argumentBytes).trim()})`);
  const res = r.clockMs >= 0.5 ? `; the page's clock ticks in ${r.clockMs.toFixed(2)} ms` : '';
  console.log(`   1,000 small calls: mean ${r.smallMean.toFixed(3)} ms, p50 ${r.smallP50.toFixed(3)} ms, p99 ${r.smallP99.toFixed(3)} ms` +
    `   (targets 0.5 / 3 ms: ${check(r.smallP50 <= 0.5 && r.smallP99 <= 3)}${res})`);
  console.log(`   the engine's own small round trip: mean ${f.small.mean.toFixed(3)} ms, p50 ${f.small.p50.toFixed(3)} ms, p99 ${f.small.p99.toFixed(3)} ms` +
    `   (${nativeWindow ? 'a script message and a script run back' : 'a trivial WebSocket'}; the bridge's mean is ${(r.smallMean / f.small.mean).toFixed(2)}x it)`);
}

async function main() {
  const work = mkdtempSync(path.join(tmpdir(), 'ombrix-bridge-bench-'));
  const which = process.argv[2];
  try {
    if (which !== '--native-only') {
      const r = await runBrowser(work);
      const jq = { pretty: timeJq(['.'], r.docPath), compact: timeJq(['-c', '.'], r.docPath) };
      report('browser mode (Chromium)', r, jq, false);
    }
    if (which !== '--browser-only') {
      const r = await runNative(work);
      const jq = { pretty: timeJq(['.'], r.docPath), compact: timeJq(['-c', '.'], r.docPath) };
      report('native window (WebKitGTK under Xvfb)', r, jq, true);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
