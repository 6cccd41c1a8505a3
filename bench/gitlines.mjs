// Line staging and change markers, timed inside the page (Chromium driven by
// playwright-core against `ombrix --serve`):
// - the picks of a selection over every change of a compare tab with 5,000 changes
//   (hunksOf over the merge view's chunks, then picksForSelection of all lines);
// - a keystroke in a 100,000-line document with change markers against its committed
//   text: the editor's work from the key's transaction to the painted frame (the
//   incremental diff, the change list and the gutter), without the wait for the
//   display's refresh.
// Both must fit one 16 ms frame.
//
//   OMBRIX_PROGRAM=build/ombrix node bench/gitlines.mjs [--runs N]

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';
import { median, percentile } from './stats.mjs';

const args = process.argv.slice(2);
const at = args.indexOf('--runs');
const RUNS = at >= 0 ? Number(args[at + 1]) : 30;
const CHUNKS = 5_000;
const MARKER_LINES = 100_000;
const FRAME_MS = 16;

const ENTRY = `
import { EditorState, Text } from '@codemirror/state';
import { EditorView, lineNumbers } from '@codemirror/view';
import { hunksOf, picksForSelection } from ${webModule('git/lines/picks.ts')};
import { changeMarkers, lineChangesOf, setChangeBase } from ${webModule('editor/gitChanges.ts')};

const lines = (n, edit) => Array.from({ length: n }, (_, i) => edit(i) ?? 'line ' + i + ' of the committed text');

let left = null;
let right = null;
let chunks = null;

/** Two texts with a changed line every fourth line; answers the chunk count. */
export function preparePicks(count) {
  const n = count * 4;
  left = Text.of(lines(n, () => null));
  right = Text.of(lines(n, (i) => (i % 4 === 1 ? 'line ' + i + ' changed in the working tree' : null)));
  // The merge view's chunks of these texts: one per changed line.
  chunks = [];
  for (let i = 1; i < n; i += 4) {
    const a = left.line(i + 1);
    const b = right.line(i + 1);
    chunks.push({ fromA: a.from, toA: a.to + 1, fromB: b.from, toB: b.to + 1 });
  }
  return chunks.length;
}

/** ms for the hunks and the picks of a selection of every line. */
export function timePicks() {
  const t0 = performance.now();
  const hunks = hunksOf(chunks, left, right);
  const picks = picksForSelection(hunks, 1, right.lines, right.lines);
  const t1 = performance.now();
  if (picks.length !== hunks.length) throw new Error('picked ' + picks.length + ' of ' + hunks.length);
  return t1 - t0;
}

let view = null;

/** A view of n lines with markers against a base that differs every 5,000th line. */
export function prepareMarkers(n) {
  const base = Text.of(lines(n, () => null));
  const doc = lines(n, (i) => (i % 5000 === 2500 ? 'line ' + i + ' edited' : null)).join('\\n');
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0;display:flex';
  document.body.appendChild(host);
  view = new EditorView({ parent: host, state: EditorState.create({ doc, extensions: [lineNumbers(), changeMarkers] }) });
  view.dom.style.flex = '1';
  view.dispatch({ effects: setChangeBase.of(base) });
  const middle = view.state.doc.line(Math.floor(n / 2));
  view.dispatch({ selection: { anchor: middle.from + 3 }, scrollIntoView: true });
  return lineChangesOf(view.state).length;
}

/** One typed character: ms of the work in the transaction and in the frame that paints it. */
export function timeKeystroke(i) {
  return new Promise((resolve) => {
    const t0 = performance.now();
    const pos = view.state.selection.main.head;
    view.dispatch({ changes: { from: pos, insert: i % 5 === 4 ? '\\n' : 'x' }, selection: { anchor: pos + 1 }, userEvent: 'input.type' });
    const handled = performance.now() - t0;
    requestAnimationFrame(() => {
      const frameStart = performance.now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve({ work: handled + (performance.now() - frameStart), changes: lineChangesOf(view.state).length });
      channel.port2.postMessage(null);
    });
  });
}
`;

async function main() {
  const built = await bundle(ENTRY, 'Bench');
  const profile = makeProfile();
  const server = await startServer({ profile });
  const browser = await launchBrowser();
  let failed = false;
  try {
    const { page } = await openPage(browser, server);
    await page.setViewportSize({ width: 1280, height: 820 });
    await page.evaluate(built.js);

    const chunks = await page.evaluate((n) => window.Bench.preparePicks(n), CHUNKS);
    if (chunks !== CHUNKS) throw new Error(`built ${chunks} chunks`);
    for (let i = 0; i < 5; i++) await page.evaluate(() => window.Bench.timePicks());
    const picks = [];
    for (let i = 0; i < RUNS; i++) picks.push(await page.evaluate(() => window.Bench.timePicks()));

    const marked = await page.evaluate((n) => window.Bench.prepareMarkers(n), MARKER_LINES);
    if (marked !== MARKER_LINES / 5000) throw new Error(`marked ${marked} changes`);
    for (let i = 0; i < 10; i++) await page.evaluate((i) => window.Bench.timeKeystroke(i), i);
    const keys = [];
    for (let i = 0; i < RUNS * 10; i++) keys.push((await page.evaluate((i) => window.Bench.timeKeystroke(i), i)).work);

    const rows = [
      [`hunksOf + picksForSelection, ${CHUNKS.toLocaleString('en')} changes`, percentile(picks, 99), median(picks)],
      [`keystroke with markers, ${MARKER_LINES.toLocaleString('en')} lines (${marked} marked)`, percentile(keys, 99), median(keys)],
    ];
    console.log(`git lines: ${RUNS} runs of the picks, ${RUNS * 10} keystrokes, in the page`);
    console.log(`${'operation'.padEnd(52)}${'p99 ms'.padStart(9)}${'median'.padStart(9)}  target`);
    for (const [name, p99, med] of rows) {
      const ok = p99 <= FRAME_MS;
      if (!ok) failed = true;
      console.log(`${name.padEnd(52)}${p99.toFixed(2).padStart(9)}${med.toFixed(2).padStart(9)}  p99 <= ${FRAME_MS} ms${ok ? '' : '  MISSED'}`);
    }
  } finally {
    await browser.close();
    await server.stop();
    profile.remove();
  }
  if (failed) console.log('git lines: some targets were missed');
}

await main();
