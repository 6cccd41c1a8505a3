// The large-file filter list scrolled end to end: a generated file of 2,000,000 lines of
// which every other one matches, so the filter keeps 1,000,000 lines. The list is scrolled
// from its top to its bottom and back, one step per frame over three seconds each way, as a
// drag of its scroll bar does; frame intervals and long tasks are taken inside the page, in
// Chromium driven by playwright-core against `ombrix --serve`. Then the time from a jump to
// the end until the last rows are drawn with their text.
//
//   OMBRIX_PROGRAM=build/ombrix node bench/bigpanel.mjs [--lines N] [--runs N]

import { mkdirSync, openSync, writeSync, closeSync } from 'node:fs';
import path from 'node:path';
import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';
import { median } from './stats.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const LINES = option('--lines', 2_000_000);
const RUNS = option('--runs', 3);
const KEPT = Math.ceil(LINES / 2);
const FRAMES_EACH_WAY = 180;

const LAYER = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { runCommand } from ${webModule('app/commands.ts')};
import * as documents from ${webModule('documents/index.ts')};
export { appStore, runCommand, documents };

/** Scrolls the filter list top to bottom and back, one step a frame; answers frame intervals and long tasks. */
export function scrollEndToEnd(framesEachWay) {
  const list = document.querySelector('.big-filter-list');
  const max = list.scrollHeight - list.clientHeight;
  const intervals = [];
  const longTasks = [];
  const observer = new PerformanceObserver((entries) => longTasks.push(...entries.getEntries().map((e) => e.duration)));
  observer.observe({ type: 'longtask' });
  return new Promise((resolve) => {
    let k = 0;
    let last = null;
    const step = (t) => {
      if (last !== null) intervals.push(t - last);
      last = t;
      const phase = k / framesEachWay;
      list.scrollTop = phase <= 1 ? max * phase : max * (2 - phase);
      k += 1;
      if (k <= 2 * framesEachWay) requestAnimationFrame(step);
      else {
        // Tasks that ended with the last frame are reported on the next turn.
        setTimeout(() => {
          observer.disconnect();
          resolve({ intervals, longTasks });
        }, 100);
      }
    };
    requestAnimationFrame(step);
  });
}

/** Jumps the list to its end; answers the milliseconds until its last row is drawn with every row's text. */
export function jumpToEnd(kept) {
  const list = document.querySelector('.big-filter-list');
  const t0 = performance.now();
  list.scrollTop = list.scrollHeight;
  return new Promise((resolve) => {
    const check = () => {
      const last = list.querySelector('.big-row[aria-posinset="' + kept + '"]');
      if (last && !list.querySelector('.big-loading')) resolve(performance.now() - t0);
      else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}
`;

function writeLog(file) {
  const fd = openSync(file, 'w');
  let chunk = [];
  for (let i = 0; i < LINES; i++) {
    chunk.push(`2024-01-02 10:00:00 ${i % 2 === 0 ? 'ERROR' : 'INFO'} worker=${i % 16} request ${i} done`);
    if (chunk.length === 100_000) {
      writeSync(fd, chunk.join('\n') + '\n');
      chunk = [];
    }
  }
  if (chunk.length > 0) writeSync(fd, chunk.join('\n') + '\n');
  closeSync(fd);
}

async function main() {
  const profile = makeProfile();
  const dir = path.join(profile.root, 'files');
  mkdirSync(dir);
  const file = path.join(dir, 'filter-bench.log');
  writeLog(file);
  const layer = await bundle(LAYER, 'OmbrixBench');
  const browser = await launchBrowser();
  const server = await startServer({ profile });
  const runs = [];
  try {
    const { page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1280, height: 800 } });
    await page.addStyleTag({ content: layer.css });
    await page.evaluate(layer.js);
    await page.waitForSelector('.app .statusbar');
    await page.evaluate(() => window.OmbrixBench.appStore.getState().updateSettings({ largeFileThresholdMb: 1 }));
    await page.evaluate((p) => window.OmbrixBench.documents.openPath(p), file);
    await page.waitForFunction(() => {
      const s = window.OmbrixBench.appStore.getState();
      return s.docs.find((d) => d.id === s.activeId)?.bigInfo?.indexed === true;
    }, null, { timeout: 120_000 });
    await page.evaluate(() => window.OmbrixBench.runCommand('big.filter'));
    await page.fill('.big-filter input[aria-label="Filter lines"]', 'ERROR');
    await page.press('.big-filter input[aria-label="Filter lines"]', 'Enter');
    const want = `${KEPT.toLocaleString('en-US')} lines`;
    await page.waitForFunction((w) => document.querySelector('.big-filter-status')?.textContent === w, want, { timeout: 120_000 });
    await page.waitForFunction(() => document.querySelector('.big-filter-list .big-row') && !document.querySelector('.big-filter-list .big-loading'));
    for (let run = 0; run < RUNS; run++) {
      const { intervals, longTasks } = await page.evaluate((n) => window.OmbrixBench.scrollEndToEnd(n), FRAMES_EACH_WAY);
      const totalMs = intervals.reduce((a, b) => a + b, 0);
      const settle = await page.evaluate((n) => window.OmbrixBench.jumpToEnd(n), KEPT);
      await page.evaluate(() => {
        document.querySelector('.big-filter-list').scrollTop = 0;
      });
      runs.push({
        fps: (intervals.length * 1000) / totalMs,
        worstFrame: Math.max(...intervals),
        longest: longTasks.length ? Math.max(...longTasks) : 0,
        longCount: longTasks.length,
        settle,
      });
    }
  } finally {
    await browser.close();
    await server.stop();
    profile.remove();
  }
  const fps = median(runs.map((r) => r.fps));
  const longest = Math.max(...runs.map((r) => r.longest));
  const worst = median(runs.map((r) => r.worstFrame));
  const settle = median(runs.map((r) => r.settle));
  console.log(`bigpanel: filter of ${KEPT.toLocaleString('en')} lines out of ${LINES.toLocaleString('en')}, scrolled end to end and back, ${RUNS} runs`);
  const rows = [
    ['frames per second (median)', fps.toFixed(1), '>= 50', fps >= 50],
    ['longest task, ms (over all runs)', longest.toFixed(0), '<= 50', longest <= 50],
    ['worst frame interval, ms (median)', worst.toFixed(1), '', true],
    ['jump to the end until its rows show, ms (median)', settle.toFixed(0), '', true],
  ];
  for (const [name, value, target, ok] of rows) {
    console.log(`${name.padEnd(50)}${value.padStart(10)}  ${target}${ok ? '' : '  MISSED'}`);
  }
  if (rows.some((r) => !r[3])) console.log('bigpanel: some targets were missed');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
