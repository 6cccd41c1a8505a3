// The Source Control panel with many changed files, measured inside the page served by
// `ombrix --serve`: the time from the status answer reaching the store to the panel's rows
// being drawn; a scroll of the file list from end to end, with a refresh that finds the same
// status half way (frames and tasks over 50 ms);
// whether a refresh that changes one file keeps the other rows' elements; and the first
// Commits page against `git_log` alone.
// Targets: drawn within 100 ms of the status; 60 frames per second with no task over 50 ms;
// the other rows kept; Commits within git_log's own time + 50 ms.
// Each run starts a program and a page of its own (a fresh profile, so no session of an
// earlier run opens the folder at start); the figures are the medians of the runs.
//   OMBRIX_PROGRAM=build/ombrix node bench/scm_panel.mjs [files] [runs]

import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';

const FILES = Number(process.argv[2] ?? 10000);
const RUNS = Number(process.argv[3] ?? 5);

const LAYER = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { git } from ${webModule('git/api.ts')};
export { refreshGit } from ${webModule('git/store.ts')};
`;

// The repository lives in a folder of its own, shared by the runs.
const fixture = makeProfile();
const config = path.join(fixture.env.HOME, '.gitconfig');
writeFileSync(config, '[user]\n\tname = Bench\n\temail = b@example.com\n[init]\n\tdefaultBranch = main\n');
const env = { ...process.env, ...fixture.env, GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' };
let repo = path.join(fixture.root, 'repo');
mkdirSync(repo);
repo = realpathSync(repo);
const gitIn = (...args) => execFileSync('git', ['-C', repo, ...args], { env, stdio: 'pipe' });
gitIn('init', '-q');
const file = (i) => path.join(repo, `d${i % 50}`, `f${i}.txt`);
for (let i = 0; i < FILES; i++) {
  mkdirSync(path.dirname(file(i)), { recursive: true });
  writeFileSync(file(i), `file ${i}\n`);
}
gitIn('add', '-A');
gitIn('commit', '-q', '-m', 'files');
for (let i = 0; i < 40; i++) gitIn('commit', '-q', '--allow-empty', '-m', `empty ${i}`);
// A remote as most repositories have (without one the panel opens its Add Remote form, which
// takes the focus and scrolls the panel down to it), two commits ahead of it.
const bare = path.join(fixture.root, 'remote.git');
execFileSync('git', ['init', '-q', '--bare', bare], { env, stdio: 'pipe' });
gitIn('remote', 'add', 'origin', bare);
gitIn('push', '-q', '-u', 'origin', 'HEAD~2:refs/heads/main');
gitIn('branch', '-q', '--set-upstream-to', 'origin/main');
for (let i = 0; i < FILES; i++) writeFileSync(file(i), `changed ${i}\n`);

/** One run in the page: the figures of one fresh start. */
async function measure([repo, files]) {
  const b = window.OmbrixScmBench;
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  // A message posted from a frame's callback is handled once that frame has been painted.
  const painted = () =>
    new Promise((r) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => r(performance.now());
      channel.port2.postMessage(null);
    });
  /** The time the first frame in which `test` holds has been painted. */
  const until = async (test) => {
    if (!test()) {
      await new Promise((resolve) => {
        const watch = new MutationObserver(() => {
          if (!test()) return;
          watch.disconnect();
          resolve();
        });
        watch.observe(document.body, { childList: true, subtree: true });
      });
    }
    await frame();
    return painted();
  };
  const longTasks = [];
  new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ entryTypes: ['longtask'] });
  b.appStore.setState((s) => ({ settings: { ...s.settings, trustAllFolders: true } }));
  await b.runCommand('git.showPanel');
  const panel = document.querySelector('.scm-panel');
  if (!panel || panel.getClientRects().length === 0) throw new Error('the Source Control panel is not shown');

  // The Commits section's first page: from its request to its rows on screen.
  const log = b.git.log;
  let logAsked = 0;
  b.git.log = (...args) => {
    if (!logAsked) logAsked = performance.now();
    return log(...args);
  };
  let answered = 0;
  const off = b.appStore.subscribe((s) => {
    const r = Object.values(s.git.repos)[0];
    if (!answered && r && r.files.length >= files) answered = performance.now();
  });
  b.appStore.getState().set({ folder: repo, extraFolders: [] });
  const drawn = await until(() => document.querySelector('.scm-groups .scm-row'));
  off();
  const draw = drawn - answered;
  const list = document.querySelector('.scm-groups');
  if (list.clientHeight === 0 || list.getBoundingClientRect().top < panel.getBoundingClientRect().top) throw new Error('the file list is not shown');
  const rowsInDom = list.querySelectorAll('.scm-row').length;
  const commitsShown = await until(() => document.querySelector('.scm-commits-section .scm-commit-row'));
  const commits = commitsShown - logAsked;
  b.git.log = log;

  // Scroll end to end, one step a frame.
  await frame();
  longTasks.length = 0;
  const steps = 240;
  const start = await frame();
  const gaps = [];
  let last = start;
  for (let i = 1; i <= steps; i++) {
    // Half way, a refresh (as a file watcher's would) that finds the same status.
    if (i === steps / 2) b.refreshGit(0);
    list.scrollTop = (list.scrollHeight - list.clientHeight) * (i / steps);
    const t = await frame();
    gaps.push(t - last);
    last = t;
  }
  const fps = (steps * 1000) / (last - start);
  const worstFrame = Math.max(...gaps);
  const worstTask = longTasks.length ? Math.max(...longTasks) : 0;
  const rows = [...list.querySelectorAll('.scm-row')];
  const lastPath = rows.length ? rows[rows.length - 1].dataset.path : null;
  const shown = Object.values(b.appStore.getState().git.repos)[0].files.length;
  if (list.scrollTop < list.scrollHeight - list.clientHeight - 1 || !lastPath || shown !== files) throw new Error('the scroll did not reach the end');

  // A refresh that changes one file: the other rows keep their elements.
  list.scrollTop = 0;
  list.dispatchEvent(new Event('scroll'));
  await frame();
  await frame();
  const top = [...list.querySelectorAll('.scm-row')];
  const keepA = top[5];
  const keepB = top[6];
  const g = b.appStore.getState().git;
  const k = Object.keys(g.repos)[0];
  const r = g.repos[k];
  const t0 = performance.now();
  const changedFiles = r.files.map((f, i) => (i === 0 ? { ...f, index: 'M', worktree: '.' } : f));
  b.appStore.setState((s) => ({ git: { ...s.git, repos: { ...s.git.repos, [k]: { ...r, files: changedFiles } } } }));
  await frame();
  const refresh = performance.now() - t0;
  const kept = keepA.isConnected && keepB.isConnected;

  // git_log alone, without the panel drawing its answer.
  const alone = [];
  for (let i = 0; i < 5; i++) {
    const l0 = performance.now();
    await log(repo, 0, 30);
    alone.push(performance.now() - l0);
  }
  const logAlone = alone.sort((a, c) => a - c)[2];
  return { draw, rowsInDom, commits, fps, worstFrame, worstTask, refresh, kept, logAlone };
}

const layer = await bundle(LAYER, 'OmbrixScmBench');
const browser = await launchBrowser();
const runs = [];
try {
  for (let run = 0; run < RUNS; run++) {
    const profile = makeProfile();
    const server = await startServer({ profile });
    try {
      const { page, context } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1200, height: 900 } });
      await page.addStyleTag({ content: layer.css });
      await page.evaluate(layer.js);
      await page.waitForSelector('.app .statusbar');
      // The start-up restores the session (which brings up the Explorer) and then writes it:
      // the measuring starts after that.
      const session = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'session.json');
      for (let waited = 0; !existsSync(session); waited += 50) {
        if (waited > 20_000) throw new Error('the start-up did not write its session');
        await sleep(50);
      }
      runs.push(await page.evaluate(measure, [repo, FILES]));
      await context.close();
    } finally {
      await server.stop();
      profile.remove();
    }
  }
} finally {
  await browser.close();
  fixture.remove();
}

const median = (name) => {
  const xs = runs.map((r) => r[name]).sort((a, c) => a - c);
  return xs[Math.floor(xs.length / 2)];
};
const all = (name, digits = 1) => runs.map((r) => r[name].toFixed(digits)).join(', ');
const ms = (n) => `${n.toFixed(1)} ms`;
const line = (label, figure, target, ratio, pass, name, unit = 'ms') =>
  console.log(`${label.padEnd(34)}${figure.padStart(12)}   target ${target.padEnd(10)} ratio ${ratio.toFixed(2)}  ${pass ? 'ok' : 'MISSED'}   (runs: ${all(name)} ${unit})`);

const draw = median('draw');
const fps = median('fps');
const worstTask = median('worstTask');
const worstFrame = median('worstFrame');
const commits = median('commits');
const logAlone = median('logAlone');
const refresh = median('refresh');
console.log(`changed files: ${FILES}; runs: ${RUNS} (medians); rows in the page: ${median('rowsInDom')}`);
line('drawn after the status answer', ms(draw), '100 ms', draw / 100, draw <= 100, 'draw');
// Frames follow the display's 60 Hz, so a run without a missed frame measures just below 60.
line('scroll end to end', `${fps.toFixed(1)} fps`, '60 fps', fps / 60, fps >= 59.5, 'fps', 'fps');
line('  longest task while scrolling', ms(worstTask), '50 ms', worstTask / 50, worstTask <= 50, 'worstTask');
line('  longest frame while scrolling', ms(worstFrame), '(none)', worstFrame / (1000 / 60), true, 'worstFrame');
line('first Commits page shown', ms(commits), `${ms(logAlone + 50)}`, commits / (logAlone + 50), commits <= logAlone + 50, 'commits');
console.log(`  (git_log of 30 alone: ${ms(logAlone)}; target = git_log alone + 50 ms)`);
line('refresh changing one file', ms(refresh), '(none)', refresh / (1000 / 60), true, 'refresh');
const kept = runs.every((r) => r.kept);
console.log(`  other rows kept: ${kept} (target true)  ${kept ? 'ok' : 'MISSED'}`);
