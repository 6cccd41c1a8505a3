// The large-file viewer on a generated 2 GiB log of 22 million lines, in the whole
// interface served by `ombrix --serve`, in Chromium driven by playwright-core. Every
// figure is taken inside the page:
//   - open: from `openPath` to the first frame painted with rows of text;
//   - drag: the scroll bar's thumb dragged from the top to the bottom and back by the
//     mouse, as a person drags it: frames per second, the longest gap between two
//     frames, the tasks over 50 ms (the browser's long-task entries) and the share of
//     frames that showed text rather than placeholders;
//   - the same drag on a fresh open whose file was dropped from the page cache, so
//     that its line index is still being built while the thumb moves.
// The figure of a filter of 1,000,000 lines scrolled end to end belongs to the filter
// list and is printed by its own benchmark.
//
//   OMBRIX_PROGRAM=build/ombrix node bench/bigview.mjs [--mib N] [--runs N]

import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, openSync, writeSync } from 'node:fs';
import { join } from 'node:path';

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';
import { median } from './stats.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const MIB = option('--mib', 2048);
const RUNS = option('--runs', 3);
const LINE_BYTES = 98; // 2 GiB / 98 B = 21.9 million lines
const DRAG_STEPS = 90; // mouse moves per direction, one a frame: a drag of about 1.5 s

const ENTRY = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { closeDocument, openPath } from ${webModule('documents/index.ts')};

function painted() {
  return new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve(performance.now());
    channel.port2.postMessage(null);
  }));
}

const textRow = () => document.querySelector('.big-row .big-text:not(.big-loading)');

/** Opens a file; answers the milliseconds from the call to the first frame painted with text rows. */
export async function open(path) {
  const t0 = performance.now();
  void openPath(path);
  await new Promise((resolve) => {
    if (textRow()) return resolve();
    const observer = new MutationObserver(() => {
      if (textRow()) {
        observer.disconnect();
        resolve();
      }
    });
    observer.observe(document.body, { childList: true, subtree: true });
  });
  return (await painted()) - t0;
}

export async function closeAll() {
  for (const d of appStore.getState().docs) await closeDocument(d.id, true).catch(() => undefined);
}

export function indexing() {
  return document.querySelector('.big-banner-index') !== null;
}

let recording = null;

/** Starts counting frames and long tasks. */
export function startFrames() {
  const rec = { frames: [], loaded: 0, longTasks: [], indexingFrames: 0, observer: null, on: true };
  rec.observer = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) rec.longTasks.push(e.duration);
  });
  rec.observer.observe({ type: 'longtask' });
  const tick = (t) => {
    if (!rec.on) return;
    rec.frames.push(t);
    const box = document.querySelector('.big-scroll').getBoundingClientRect();
    const probe = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (probe && !probe.closest('.big-row')?.querySelector('.big-loading')) rec.loaded += 1;
    if (indexing()) rec.indexingFrames += 1;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  recording = rec;
}

export function stopFrames() {
  const rec = recording;
  rec.on = false;
  rec.observer.disconnect();
  const gaps = rec.frames.slice(1).map((t, i) => t - rec.frames[i]);
  const span = rec.frames.at(-1) - rec.frames[0];
  return {
    fps: ((rec.frames.length - 1) * 1000) / span,
    worstGap: Math.max(...gaps),
    p95Gap: gaps.sort((a, b) => a - b)[Math.floor(gaps.length * 0.95)],
    longTasks: rec.longTasks.length,
    worstTask: Math.max(0, ...rec.longTasks),
    loaded: rec.loaded / rec.frames.length,
    indexing: rec.indexingFrames / rec.frames.length,
  };
}

export function topLine() {
  return Number(document.querySelector('.big-row:not(:has(.big-loading))')?.dataset.line ?? -1);
}
`;

function makeLog(path, mib) {
  const lines = Math.floor((mib * 1_048_576) / LINE_BYTES);
  const fd = openSync(path, 'w');
  const perBlock = 80_000;
  const levels = ['INFO ', 'DEBUG', 'WARN ', 'INFO ', 'ERROR', 'INFO '];
  for (let first = 0; first < lines; first += perBlock) {
    const n = Math.min(perBlock, lines - first);
    const parts = new Array(n);
    for (let i = 0; i < n; i++) {
      const k = first + i;
      const head = `2026-12-19T10:${String(Math.floor(k / 60_000) % 60).padStart(2, '0')}:${String(Math.floor(k / 1000) % 60).padStart(2, '0')}.${String(k % 1000).padStart(3, '0')} ${levels[k % 6]} req=${String(k).padStart(9, '0')} `;
      parts[i] = head.padEnd(LINE_BYTES - 1, 'payload ').slice(0, LINE_BYTES - 1);
    }
    writeSync(fd, parts.join('\n') + '\n');
  }
  closeSync(fd);
  return lines + 1;
}

/** Drops the file from the kernel's page cache (GNU dd's documented way), so indexing has to read it again. */
function dropCache(path) {
  execFileSync('dd', [`of=${path}`, 'oflag=nocache', 'conv=notrunc,fdatasync', 'count=0', 'status=none']);
}

async function drag(page) {
  const box = await page.locator('.big-scroll').boundingBox();
  const x = box.x + box.width - 6;
  const top = box.y + 6;
  const bottom = box.y + box.height + 30;
  await page.mouse.move(x, top);
  await page.mouse.down();
  await page.evaluate(() => window.Bench.startFrames());
  const pace = async (y) => {
    await page.mouse.move(x, y);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  };
  for (let s = 1; s <= DRAG_STEPS; s++) await pace(top + ((bottom - top) * s) / DRAG_STEPS);
  const atBottom = await page.evaluate(() => window.Bench.topLine());
  for (let s = DRAG_STEPS - 1; s >= 0; s--) await pace(top + ((bottom - top) * s) / DRAG_STEPS - (s === 0 ? 40 : 0));
  await page.mouse.up();
  const figures = await page.evaluate(() => window.Bench.stopFrames());
  return { ...figures, atBottom };
}

const f1 = (n) => n.toFixed(1);

async function main() {
  const profile = makeProfile();
  const work = join(profile.root, 'work');
  mkdirSync(work);
  const file = join(work, 'bench.log');
  // The thumb is dragged: the scroll bars must be there.
  const browser = await launchBrowser({ scrollbars: true });
  let server;
  try {
    console.log(`bigview: writing a ${MIB} MiB log…`);
    const lines = makeLog(file, MIB);
    const built = await bundle(ENTRY, 'Bench');
    server = await startServer({ profile, cwd: work });
    const { page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1280, height: 820 } });
    await page.addStyleTag({ content: built.css });
    await page.evaluate(built.js);
    await page.waitForSelector('.app .statusbar');

    const opens = [];
    const drags = [];
    const indexingDrags = [];
    for (let run = 0; run < RUNS; run++) {
      opens.push(await page.evaluate((p) => window.Bench.open(p), file));
      await page.waitForFunction(() => !window.Bench.indexing(), null, { timeout: 120_000 });
      drags.push(await drag(page));
      await page.evaluate(() => window.Bench.closeAll());

      dropCache(file);
      await page.evaluate((p) => window.Bench.open(p), file);
      indexingDrags.push(await drag(page));
      await page.waitForFunction(() => !window.Bench.indexing(), null, { timeout: 120_000 });
      await page.evaluate(() => window.Bench.closeAll());
    }

    const report = (name, list) => {
      const pick = (key) => median(list.map((d) => d[key]));
      console.log(
        `bigview: ${name}: ${f1(pick('fps'))} frames/s (target >= 50), longest frame gap ${f1(pick('worstGap'))} ms, ` +
          `p95 gap ${f1(pick('p95Gap'))} ms, tasks over 50 ms ${pick('longTasks')} (longest ${f1(pick('worstTask'))} ms, target none), ` +
          `frames with text ${Math.round(pick('loaded') * 100)}%` +
          (name.includes('indexing') ? `, frames while indexing ${Math.round(pick('indexing') * 100)}%` : '') +
          `, top line at the bottom ${pick('atBottom') + 1} of ${lines}`,
      );
    };
    console.log(`bigview: ${lines.toLocaleString('en-US')} lines, ${MIB} MiB, ${RUNS} runs, medians`);
    console.log(`bigview: openPath to first rows painted: ${f1(median(opens))} ms (target <= 250 ms; runs ${opens.map(f1).join(', ')})`);
    report('drag top to bottom and back', drags);
    report('drag while indexing', indexingDrags);
    console.log('bigview: filter of 1,000,000 lines scrolled end to end: see the filter list benchmark');
  } finally {
    await browser.close();
    await server?.stop();
    profile.remove();
  }
}

await main();
