// The editor against bare CodeMirror 6, side by side, on one generated document
// of 1,000,000 lines (60 MB). Each operation is timed inside the page, from the
// user's action (or the call that stands for it) to the first frame painted after
// it, in Chromium driven by playwright-core against `ombrix --serve`. The bare page
// is CodeMirror's view with multiple selections and its own selection drawing and
// nothing else, so the ratio is what the editor's extensions cost.
// A key press's figure holds the wait for the display's next refresh (up to one
// refresh interval) on top of the work, for both pages alike.
//
//   OMBRIX_PROGRAM=build/ombrix node bench/editor.mjs [--lines N] [--runs N]

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';
import { median, percentile } from './stats.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const LINES = option('--lines', 1_000_000);
const RUNS = option('--runs', 3);
const KEYSTROKES = 300;
const CURSORS = Math.min(10_000, LINES);
// Every tenth line holds the word searched for.
const MATCHES = Math.min(100_000, Math.floor(LINES / 10));

const ENTRY = `
import { createElement as h } from 'react';
import { createRoot } from 'react-dom/client';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView, drawSelection } from '@codemirror/view';
import { SearchQuery } from '@codemirror/search';
import { appStore } from ${webModule('core/store.ts')};
import { editor, EditorHost } from ${webModule('editor/index.ts')};

/** 60-byte lines; every tenth holds "needle" once. */
export function makeDocument(lines) {
  const parts = new Array(lines);
  for (let i = 0; i < lines; i++) {
    const head = 'line ' + String(i + 1).padStart(7, '0') + (i % 10 === 0 ? ' needle ' : ' plain  ');
    parts[i] = (head + 'lorem ipsum dolor sit amet consectetur ').slice(0, 59);
  }
  return parts.join('\\n') + '\\n';
}

// The first frame painted after now: the frame's callback runs before its paint,
// a message posted from it is delivered once that frame is done.
export function painted() {
  return new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(performance.now());
    channel.port2.postMessage(null);
  }));
}

let view = null;
let host = null;

function container() {
  host?.remove();
  host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0;z-index:10;display:flex;background:var(--mica-fallback)';
  document.body.appendChild(host);
  return host;
}

/** Opens the document; answers the milliseconds to the first painted frame. */
export async function open(kind, text) {
  const parent = container();
  const t0 = performance.now();
  if (kind === 'bare') {
    view = new EditorView({
      parent,
      state: EditorState.create({ doc: text, extensions: [EditorState.allowMultipleSelections.of(true), drawSelection()] }),
    });
    view.dom.style.flex = '1';
  } else {
    const id = 'bench-doc';
    appStore.getState().addDoc({ id, kind: 'text', path: '/bench/big.txt', name: 'big.txt', dirty: false,
      encoding: 'UTF-8', bom: false, eol: 'LF', language: 'Plain Text', readonly: false, modifiedMs: 0 });
    await editor.create(id, text, '/bench/big.txt');
    const root = document.createElement('div');
    root.style.cssText = 'flex:1;display:flex;min-width:0';
    parent.appendChild(root);
    createRoot(root).render(h(EditorHost, { pane: 0, visible: true }));
    while (!editor.view || editor.view.state.doc.length !== text.length) await new Promise((r) => setTimeout(r, 0));
    view = editor.view;
  }
  const t1 = await painted();
  return t1 - t0;
}

/** Places the cursor in the middle of the document and focuses the editor. */
export function prepareTyping() {
  const line = view.state.doc.line(Math.floor(view.state.doc.lines / 2));
  view.dispatch({ selection: { anchor: line.from + 20 }, scrollIntoView: true });
  view.focus();
}

// Key presses are timed from the page's own keydown to the frame painted after it.
// The frame is asked for inside the keydown, before the editor handles the key.
// Beside that figure each press gets its work: the time until the page has handled the
// key's events (the editor updates its state and document synchronously in them), plus
// the time from the start of the frame to its paint (the editor's measuring, layout and
// painting). What lies between the two is the wait for the display's next refresh,
// which no page can shorten and which alone can come near a whole refresh interval.
const keyTimes = [];
const workTimes = [];
let measured = 0;
let handledAt = 0;
// Listeners on the window in the bubbling phase run after the editor's own, so each of
// them sees the key's events handled so far.
function markHandled() {
  handledAt = performance.now();
}
window.addEventListener('keydown', (e) => {
  if (e.repeat || ['Control', 'Shift', 'Alt'].includes(e.key)) return;
  const t0 = performance.now();
  handledAt = t0;
  requestAnimationFrame(() => {
    const frameStart = performance.now();
    const handled = Math.min(handledAt, frameStart);
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const t1 = performance.now();
      keyTimes.push(t1 - t0);
      workTimes.push(handled - t0 + (t1 - frameStart));
      measured += 1;
    };
    channel.port2.postMessage(null);
  });
}, true);
for (const type of ['keydown', 'keypress', 'beforeinput', 'input']) window.addEventListener(type, markHandled);
/** How many key presses have been timed to their painted frame. */
export function measuredKeys() {
  return measured;
}
/** The painted-frame time of the last timed key press. */
export function lastKeyTime() {
  return keyTimes[keyTimes.length - 1];
}
export function takeKeyTimes() {
  return keyTimes.splice(0);
}
export function takeKeyWork() {
  return workTimes.splice(0);
}

/** One cursor on each of the first lines (one per hundred lines), focused. */
export function placeCursors(n) {
  const { doc } = view.state;
  const step = Math.max(1, Math.floor(doc.lines / n));
  const ranges = [];
  for (let i = 0; i < n; i++) ranges.push(EditorSelection.cursor(doc.line(1 + i * step).from + 5));
  view.dispatch({ selection: EditorSelection.create(ranges, 0) });
  view.focus();
  return view.state.selection.ranges.length;
}

export function selectAll() {
  view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } });
  view.focus();
}

/** Counts "needle" up to the cap, the find bar's way for the editor; answers ms to the painted count. */
export async function findCount(kind, cap) {
  const t0 = performance.now();
  let total = 0;
  if (kind === 'bare') {
    const cursor = new SearchQuery({ search: 'needle' }).getCursor(view.state);
    for (let s = cursor.next(); !s.done && total < cap; s = cursor.next()) total++;
  } else {
    appStore.getState().setFindBar({ open: true, query: 'needle' });
    while ((appStore.getState().findBar.count?.total ?? 0) < cap) await new Promise((r) => setTimeout(r, 0));
    total = appStore.getState().findBar.count.total;
  }
  const t1 = await painted();
  if (kind !== 'bare') appStore.getState().setFindBar({ open: false, query: '' });
  return { ms: t1 - t0, total };
}

/** Scrolls to the end; answers ms until the last line is laid out and painted. */
export async function scrollToEnd() {
  const t0 = performance.now();
  view.dispatch({ effects: EditorView.scrollIntoView(view.state.doc.length, { y: 'end' }) });
  while (view.viewport.to < view.state.doc.length) await new Promise((r) => requestAnimationFrame(r));
  const t1 = await painted();
  return t1 - t0;
}

export function docLength() {
  return view.state.doc.length;
}

`;

// The page's clock times the key press; the test only waits until it has been timed.
async function typeTimed(page, key) {
  const before = await page.evaluate(() => window.Bench.measuredKeys());
  await page.keyboard.press(key);
  await page.waitForFunction((n) => window.Bench.measuredKeys() > n, before, { timeout: 120_000 });
  return page.evaluate(() => window.Bench.lastKeyTime());
}

async function measure(browser, server, kind, built, withKeys) {
  const { page, context } = await openPage(browser, server);
  await page.setViewportSize({ width: 1280, height: 820 });
  await page.addStyleTag({ content: built.css });
  await page.evaluate(built.js);
  await page.evaluate((lines) => {
    window.__benchText = window.Bench.makeDocument(lines);
  }, LINES);
  const out = {};
  out.open = await page.evaluate((kind) => window.Bench.open(kind, window.__benchText), kind);
  await page.evaluate(() => delete window.__benchText);

  if (withKeys) {
    await page.evaluate(() => window.Bench.prepareTyping());
    for (let i = 0; i < 10; i++) await typeTimed(page, 'a');
    await page.evaluate(() => [window.Bench.takeKeyTimes(), window.Bench.takeKeyWork()]);
    for (let i = 0; i < KEYSTROKES; i++) await typeTimed(page, i % 5 === 4 ? 'Backspace' : 'b');
    out.keys = await page.evaluate(() => window.Bench.takeKeyTimes());
    out.work = await page.evaluate(() => window.Bench.takeKeyWork());
  }

  const placed = await page.evaluate((n) => window.Bench.placeCursors(n), CURSORS);
  if (placed !== CURSORS) throw new Error(`${kind}: placed ${placed} cursors`);
  out.cursors = await typeTimed(page, 'x');
  await page.evaluate(() => window.Bench.takeKeyTimes());

  const found = await page.evaluate(([kind, cap]) => window.Bench.findCount(kind, cap), [kind, MATCHES]);
  if (found.total !== MATCHES) throw new Error(`${kind}: counted ${found.total} matches`);
  out.find = found.ms;

  out.scroll = await page.evaluate(() => window.Bench.scrollToEnd());

  await page.evaluate(() => window.Bench.selectAll());
  out.replaceAll = await typeTimed(page, 'z');
  const left = await page.evaluate(() => window.Bench.docLength());
  if (left !== 1) throw new Error(`${kind}: select-all-and-replace left ${left} characters`);
  await context.close();
  return out;
}

async function main() {
  const built = await bundle(ENTRY, 'Bench');
  const profile = makeProfile();
  const server = await startServer({ profile });
  const browser = await launchBrowser();
  const results = { bare: [], ours: [] };
  try {
    for (let run = 0; run < RUNS; run++) {
      for (const kind of ['bare', 'ours']) results[kind].push(await measure(browser, server, kind, built, run === 0));
    }
  } finally {
    await browser.close();
    await server.stop();
    profile.remove();
  }

  const rows = [
    ['open to first paint', (r) => median(r.map((x) => x.open))],
    ['keystroke to painted frame, p99', (r) => percentile(r[0].keys, 99)],
    ['keystroke to painted frame, median', (r) => median(r[0].keys)],
    ['keystroke work (without the refresh wait), p99', (r) => percentile(r[0].work, 99)],
    ['keystroke work, median', (r) => median(r[0].work)],
    [`${CURSORS.toLocaleString('en')}-cursor edit`, (r) => median(r.map((x) => x.cursors))],
    ['select all and replace', (r) => median(r.map((x) => x.replaceAll))],
    [`find, ${MATCHES.toLocaleString('en')} matches counted`, (r) => median(r.map((x) => x.find))],
    ['scroll to the end', (r) => median(r.map((x) => x.scroll))],
  ];
  const mb = ((LINES * 60) / 1e6).toFixed(0);
  console.log(`editor: ${LINES.toLocaleString('en')} lines (${mb} MB), ${RUNS} runs, medians unless marked`);
  console.log(`${'operation'.padEnd(38)}${'bare ms'.padStart(10)}${'ours ms'.padStart(10)}${'ratio'.padStart(8)}  target`);
  let failed = false;
  for (const [name, pick] of rows) {
    const bare = pick(results.bare);
    const ours = pick(results.ours);
    const ratio = ours / bare;
    // The 16 ms budget is one refresh interval of the editor's own work; the painted-frame
    // figure also holds the wait for the refresh, so only its ratio is held to a target.
    const isWork = name.startsWith('keystroke work') && name.includes('p99');
    const target = isWork ? 'ours <= 16 ms, ratio <= 1.5' : name.includes('median') ? '' : 'ratio <= 1.5';
    const ok = name.includes('median') || (ratio <= 1.5 && (!isWork || ours <= 16));
    if (!ok) failed = true;
    console.log(
      `${name.padEnd(38)}${bare.toFixed(1).padStart(10)}${ours.toFixed(1).padStart(10)}${ratio.toFixed(2).padStart(8)}  ${target}${target && !ok ? '  MISSED' : ''}`,
    );
  }
  if (failed) console.log('editor: some targets were missed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
