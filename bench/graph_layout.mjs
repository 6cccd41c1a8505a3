// The commit graph's lane layout inside the page, over whole generated histories of 100,000
// and 1,000,000 commits (bench/lib/history.mjs: a main line and 40 long-lived branches merged
// late, rows past 16 lanes with lines cut short), beside the `git log` of the whole history
// that it lays out: every row laid out in pages of 4800 on one carried state, as the graph
// tab does when it goes back through the history. Target: the layout within half the log's time.
//   OMBRIX_PROGRAM=build/ombrix node bench/graph_layout.mjs [COMMITS...]

import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync } from 'node:fs';
import path from 'node:path';

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { history } from './lib/history.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';

const SIZES = process.argv.length > 2 ? process.argv.slice(2).map(Number) : [100_000, 1_000_000];
const TARGET = 0.5;
const PAGE = 4800;

const SOURCE = `export { layoutGraphLanes, newLaneState } from ${webModule('git/graph/lanes.ts')};`;
const layer = await bundle(SOURCE, 'OmbrixLanes');
const profile = makeProfile();
const server = await startServer({ profile });
const browser = await launchBrowser();
const { page } = await openPage(browser, server, { withoutEntry: true });
await page.evaluate(layer.js);

try {
  for (const commits of SIZES) {
    const repo = path.join(profile.root, `history-${commits}`);
    mkdirSync(repo);
    const root = realpathSync(repo);
    const git = (args, input) =>
      execFileSync('git', ['-C', root, ...args], { input, maxBuffer: 1 << 30, encoding: 'utf8', env: { ...process.env, ...profile.env } });
    git(['init', '-q']);
    git(['fast-import', '--quiet'], history(commits));
    git(['commit-graph', 'write', '--reachable']);
    const logArgs = ['log', '-z', '--topo-order', '--decorate=full', '--format=%x1e%H%x00%h%x00%P%x00%an%x00%ae%x00%at%x00%D%x00%s', '--all'];
    let started = performance.now();
    git(logArgs);
    const logMs = performance.now() - started;
    // The rows' hashes and parents, the part of a row the layout reads.
    const rows = git(['log', '--topo-order', '--format=%H %P', '--all']);
    await page.evaluate((text) => {
      window.benchRows = text
        .split('\n')
        .filter(Boolean)
        .map((line) => {
          const [sha, ...parents] = line.split(' ');
          return { sha, parents };
        });
    }, rows);
    const result = await page.evaluate((page) => {
      const { layoutGraphLanes, newLaneState } = window.OmbrixLanes;
      const all = window.benchRows;
      const state = newLaneState();
      const t0 = performance.now();
      let width = 1;
      let cuts = 0;
      for (let at = 0; at < all.length; at += page) {
        for (const r of layoutGraphLanes(all.slice(at, at + page), state)) {
          if (r.width > width) width = r.width;
          cuts += r.cut.length;
        }
      }
      const ms = performance.now() - t0;
      window.benchRows = null;
      return { ms, rows: all.length, width, cuts };
    }, PAGE);
    console.log(
      `graph layout: ${result.rows} rows (widest ${result.width} lanes, ${result.cuts} cuts): ` +
        `git log ${logMs.toFixed(0)} ms, layout ${result.ms.toFixed(0)} ms, ratio ${(result.ms / logMs).toFixed(2)} (target <= ${TARGET})`,
    );
  }
} finally {
  await browser.close();
  await server.stop();
  profile.remove();
}
