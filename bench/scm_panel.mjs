// The Source Control panel with many changed files, measured inside the page served by
// `ombrix --serve`: the time from the status answer reaching the store to the panel's rows
// being drawn; a scroll of the file list from end to end (frames and tasks over 50 ms);
// whether a refresh that changes one file keeps the other rows' elements; and the first
// Commits page against `git_log` alone.
// Targets: drawn within 100 ms of the status; 60 frames per second with no task over 50 ms;
// the other rows kept; Commits within git_log's own time + 50 ms.
//   OMBRIX_PROGRAM=build/ombrix node bench/scm_panel.mjs [files]

import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';

const FILES = Number(process.argv[2] ?? 10000);

const LAYER = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { git } from ${webModule('git/api.ts')};
`;

const profile = makeProfile();
const config = path.join(profile.env.HOME, '.gitconfig');
writeFileSync(config, '[user]\n\tname = Bench\n\temail = b@example.com\n[init]\n\tdefaultBranch = main\n');
const env = { ...process.env, ...profile.env, GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' };
let repo = path.join(profile.root, 'repo');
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
for (let i = 0; i < FILES; i++) writeFileSync(file(i), `changed ${i}\n`);

const layer = await bundle(LAYER, 'OmbrixScmBench');
const server = await startServer({ profile });
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1200, height: 900 } });
  await page.addStyleTag({ content: layer.css });
  await page.evaluate(layer.js);
  await page.waitForSelector('.app .statusbar');
  const figures = await page.evaluate(
    async ([repo, files]) => {
      const b = window.OmbrixScmBench;
      const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
      const longTasks = [];
      new PerformanceObserver((list) => longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ entryTypes: ['longtask'] });
      b.appStore.setState((s) => ({ settings: { ...s.settings, trustAllFolders: true } }));
      await b.runCommand('git.showPanel');
      let answered = 0;
      const off = b.appStore.subscribe((s) => {
        const r = Object.values(s.git.repos)[0];
        if (!answered && r && r.files.length >= files) answered = performance.now();
      });
      b.appStore.getState().set({ folder: repo, extraFolders: [] });
      while (!document.querySelector('.scm-groups .scm-row')) await frame();
      const drawn = await frame();
      off();
      const draw = drawn - answered;
      const rowsInDom = document.querySelectorAll('.scm-groups .scm-row').length;

      // Scroll end to end, one step a frame.
      const list = document.querySelector('.scm-groups');
      longTasks.length = 0;
      const steps = 240;
      const start = await frame();
      const gaps = [];
      let last = start;
      for (let i = 1; i <= steps; i++) {
        list.scrollTop = (list.scrollHeight - list.clientHeight) * (i / steps);
        const t = await frame();
        gaps.push(t - last);
        last = t;
      }
      const fps = (steps * 1000) / (last - start);
      const worstFrame = Math.max(...gaps);
      const worstTask = longTasks.length ? Math.max(...longTasks) : 0;

      // A refresh that changes one file: the other rows keep their elements.
      list.scrollTop = 0;
      list.dispatchEvent(new Event('scroll'));
      await frame();
      await frame();
      const rows = [...document.querySelectorAll('.scm-groups .scm-row')];
      const keepA = rows[5];
      const keepB = rows[6];
      const g = b.appStore.getState().git;
      const k = Object.keys(g.repos)[0];
      const r = g.repos[k];
      const t0 = performance.now();
      const changedFiles = r.files.map((f, i) => (i === 0 ? { ...f, index: 'M', worktree: '.' } : f));
      b.appStore.setState((s) => ({ git: { ...s.git, repos: { ...s.git.repos, [k]: { ...r, files: changedFiles } } } }));
      await frame();
      const refresh = performance.now() - t0;
      const kept = keepA.isConnected && keepB.isConnected;

      // The first Commits page: the panel's rows against git_log alone.
      const l0 = performance.now();
      await b.git.log(repo, 0, 30);
      const logAlone = performance.now() - l0;
      return { draw, rowsInDom, fps, worstFrame, worstTask, refresh, kept, logAlone };
    },
    [repo, FILES],
  );
  const ms = (n) => `${n.toFixed(1)} ms`;
  console.log(`changed files: ${FILES}`);
  console.log(`drawn after the status: ${ms(figures.draw)} (target 100 ms); rows in the page: ${figures.rowsInDom}`);
  console.log(`scroll end to end: ${figures.fps.toFixed(1)} frames/s, worst frame ${ms(figures.worstFrame)}, worst task ${ms(figures.worstTask)} (target 60 frames/s, no task over 50 ms)`);
  console.log(`refresh changing one file: ${ms(figures.refresh)}, other rows kept: ${figures.kept}`);
  console.log(`git_log of 30 alone: ${ms(figures.logAlone)}`);
} finally {
  await browser.close();
  await server.stop();
  profile.remove();
}
