// The commit graph tab on generated histories (bench/lib/history.mjs: a main line and 40
// long-lived branches merged late, rows past 16 lanes with lines cut short), measured inside
// the page served by `ombrix --serve`:
// - first rows painted: from the command that opens the tab to the frame after its first rows,
//   beside the first page's own `git log` run directly (median of several openings);
// - a scroll of the list from end to end, pages loaded as the list nears its end as they are
//   for a person scrolling: frames per second, the longest frame, the longest task, and the
//   most rows in the page at once beside the rows the view holds;
// - the script heap: with the first page loaded on a history of a tenth of the size and on
//   the full one (the same rows loaded, so the same heap), and after every page is loaded.
// Targets: first rows within 1.5x the log; 60 frames per second, no task over 50 ms; rows in
// the page bounded by the view; the heap grows with the pages loaded, not with the history.
//   OMBRIX_PROGRAM=build/ombrix node bench/graph_scroll.mjs [COMMITS]

import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';
import { history } from './lib/history.mjs';

const COMMITS = Number(process.argv[2] ?? 100_000);
const SMALLER = Math.max(1000, Math.floor(COMMITS / 10));
const OPENINGS = 5;
const FIRST_PAGE_TARGET = 1.5;
const HEAP_TARGET = 1.1;
const LOG_FORMAT = '--format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%D%x00%s';

const LAYER = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { trustFolder } from ${webModule('workspace/index.ts')};
export { closeDocument } from ${webModule('documents/close.ts')};
`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const profile = makeProfile();
const config = path.join(profile.env.HOME, '.gitconfig');
writeFileSync(config, '[user]\n\tname = Bench\n\temail = bench@example.com\n[init]\n\tdefaultBranch = main\n');
const env = { ...process.env, ...profile.env, GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' };

function makeRepo(name, commits) {
  const dir = path.join(profile.root, name);
  mkdirSync(dir);
  const root = realpathSync(dir);
  const git = (...args) => execFileSync('git', ['-C', root, ...args], { env, maxBuffer: 1 << 30, encoding: 'utf8' });
  git('init', '-q');
  execFileSync('git', ['-C', root, 'fast-import', '--quiet'], { env, input: history(commits), maxBuffer: 1 << 30 });
  git('checkout', '-q', '-f', 'main');
  return { root, git };
}

let server = null;
let browser = null;
try {
  const small = makeRepo('smaller', SMALLER);
  const full = makeRepo('history', COMMITS);

  // The first page as the tab asks it (the current branch, one row more than the page), run directly.
  const logTimes = [];
  for (let i = 0; i < OPENINGS; i += 1) {
    const t0 = performance.now();
    full.git('log', '-z', '--topo-order', '--decorate=full', LOG_FORMAT, '--max-count=301', 'HEAD');
    logTimes.push(performance.now() - t0);
  }
  const logMs = median(logTimes);

  const layer = await bundle(LAYER, 'OmbrixGraphBench');
  server = await startServer({ profile });
  browser = await launchBrowser();
  const { page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1400, height: 900 } });
  await page.addStyleTag({ content: layer.css });
  await page.evaluate(layer.js);
  await page.waitForSelector('.app .statusbar');
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  await page.evaluate(() => window.OmbrixGraphBench.appStore.setState((s) => ({ settings: { ...s.settings, trustAllFolders: true } })));

  /** Opens the graph tab of `root`: ms from the command to the frame after its first rows. */
  const openTab = (root) =>
    page.evaluate(async (root) => {
      const b = window.OmbrixGraphBench;
      const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
      const s = b.appStore.getState();
      if (s.folder !== root) {
        s.set({ folder: root, extraFolders: [] });
        while (!Object.values(b.appStore.getState().git.repos).some((x) => x.root === root)) await frame();
      }
      const t0 = performance.now();
      await b.runCommand('git.graph');
      while (!document.querySelector('.graph-view .graph-list .graph-row')) await frame();
      // The frame that paints them.
      await frame();
      return (await frame()) - t0;
    }, root);
  const closeTabs = () =>
    page.evaluate(async () => {
      const b = window.OmbrixGraphBench;
      for (const d of b.appStore.getState().docs.filter((d) => d.kind === 'graph')) await b.closeDocument(d.id, true, false);
      while (document.querySelector('.graph-view')) await new Promise((r) => requestAnimationFrame(r));
    });

  // The heap with the first page loaded, on the smaller history and on the full one.
  await openTab(small.root);
  const heapSmall = await heap();
  await closeTabs();
  const paints = [];
  for (let i = 0; i < OPENINGS; i += 1) {
    if (i > 0) await closeTabs();
    paints.push(await openTab(full.root));
  }
  const heapFirst = await heap();

  const scroll = await page.evaluate(async () => {
    const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
    const longTasks = [];
    const observer = new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ entryTypes: ['longtask'] });
    const list = document.querySelector('.graph-view .graph-list');
    const total = () => document.querySelector('.graph-view .graph-total')?.textContent ?? '';
    const step = list.clientHeight * 2;
    const view = Math.ceil(list.clientHeight / 26);
    let mostRows = 0;
    let widest = 0;
    let frames = 0;
    let worstFrame = 0;
    let slowFrames = 0;
    const start = await frame();
    let last = start;
    // Two views a frame; at the end of the loaded rows the list waits for the next page.
    for (;;) {
      const bottom = list.scrollHeight - list.clientHeight;
      const atEnd = list.scrollTop >= bottom - 1;
      if (atEnd && !total().endsWith('+ commits') && !document.querySelector('.graph-view .graph-busy')) break;
      if (!atEnd) list.scrollTop = Math.min(bottom, list.scrollTop + step);
      const t = await frame();
      frames += 1;
      const gap = t - last;
      last = t;
      if (gap > worstFrame) worstFrame = gap;
      if (gap > 1000 / 60 + 8) slowFrames += 1;
      const rows = list.querySelectorAll('.graph-row');
      if (rows.length > mostRows) mostRows = rows.length;
      const svg = list.querySelector('.graph-lanes svg');
      if (svg) widest = Math.max(widest, Math.round((Number(svg.getAttribute('width')) - 6) / 12));
    }
    observer.disconnect();
    return {
      seconds: (last - start) / 1000,
      frames,
      fps: (frames * 1000) / (last - start),
      worstFrame,
      slowFrames,
      worstTask: longTasks.length ? Math.max(...longTasks) : 0,
      longTasks: longTasks.length,
      mostRows,
      view,
      widest,
      total: total(),
    };
  });
  const heapAll = await heap();
  const loaded = Number(scroll.total.replace(/[^0-9]/g, ''));

  const mb = (n) => `${(n / (1 << 20)).toFixed(1)} MB`;
  const bound = scroll.view + 2 * 8 + 1;
  console.log(`graph scroll: ${COMMITS} commits, main and 40 long-lived branches (${scroll.widest} lanes wide)`);
  const paint = median(paints);
  console.log(
    `  first rows painted ${paint.toFixed(0)} ms (median of ${OPENINGS}), first page's git log ${logMs.toFixed(0)} ms: ` +
      `ratio ${(paint / logMs).toFixed(2)} (target <= ${FIRST_PAGE_TARGET})`,
  );
  console.log(
    `  scroll end to end: ${scroll.total} in ${scroll.seconds.toFixed(1)} s, ${scroll.fps.toFixed(1)} frames/s (target 60), ` +
      `${scroll.slowFrames} of ${scroll.frames} frames late, longest frame ${scroll.worstFrame.toFixed(0)} ms`,
  );
  console.log(`  longest task ${scroll.worstTask.toFixed(0)} ms, ${scroll.longTasks} tasks over 50 ms (target: none over 50 ms)`);
  console.log(`  rows in the page at most ${scroll.mostRows}, the view holds ${scroll.view} (target <= ${bound}: the view and 8 on either side)`);
  console.log(
    `  heap with the first page: ${mb(heapSmall)} on ${SMALLER} commits, ` +
      `${mb(heapFirst)} on ${COMMITS}: ratio ${(heapFirst / heapSmall).toFixed(2)} (target <= ${HEAP_TARGET})`,
  );
  console.log(
    `  heap with all ${loaded} rows loaded: ${mb(heapAll)}, ${((heapAll - heapFirst) / Math.max(1, loaded - 300)).toFixed(0)} bytes a loaded row`,
  );
} finally {
  await browser?.close();
  await server?.stop();
  profile.remove();
}
