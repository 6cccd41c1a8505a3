// How long the branch picker takes per keystroke on a repository with 20,000 branches: from
// the key press to the frame that shows the filtered rows, measured inside the page served by
// `ombrix --serve` in Chromium, the whole interface loaded. Each keystroke is typed five times
// (the picker reopened in between) and its best time kept. Target: within one frame (16.7 ms).
//   OMBRIX_PROGRAM=build/ombrix node bench/branch_picker.mjs [branches]

import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';

const BRANCHES = Number(process.argv[2] ?? 20000);
const ROUNDS = 5;
const FRAME_MS = 1000 / 60;
// Each step is the whole typed text after one key press.
const KEYS = ['f', 'e', 'a', '1', '2', 'Backspace', 'Backspace', '/', '7'];

const profile = makeProfile();
writeFileSync(path.join(profile.env.HOME, '.gitconfig'), '[user]\n\tname = Bench\n\temail = b@example.com\n[init]\n\tdefaultBranch = main\n');
const env = { ...process.env, ...profile.env, GIT_CONFIG_NOSYSTEM: '1' };
let repo = path.join(profile.root, 'repo');
mkdirSync(repo);
repo = realpathSync(repo);
const gitIn = (...args) => execFileSync('git', ['-C', repo, ...args], { env, encoding: 'utf8', stdio: 'pipe' });
gitIn('init', '-q');
writeFileSync(path.join(repo, 'README.md'), '# Bench\n');
gitIn('add', '-A');
gitIn('commit', '-q', '-m', 'first');
const sha = gitIn('rev-parse', 'HEAD').trim();
// Branch names of the kinds teams use: areas, people and ticket numbers.
const AREAS = ['feature', 'fix', 'release', 'chore', 'spike'];
const lines = ['# pack-refs with: peeled fully-peeled sorted '];
const names = [];
for (let i = 0; i < BRANCHES - 1; i++) names.push(`${AREAS[i % AREAS.length]}/team-${i % 97}/ticket-${10000 + i}`);
names.sort();
for (const name of names) lines.push(`${sha} refs/heads/${name}`);
writeFileSync(path.join(repo, '.git', 'packed-refs'), `${lines.join('\n')}\n`);

const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
mkdirSync(appData, { recursive: true });
writeFileSync(path.join(appData, 'trust.json'), JSON.stringify({ folders: [repo] }));

const server = await startServer({ profile, args: [path.join(repo, 'README.md')] });
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, server, { viewport: { width: 1100, height: 700 } });
  await page.waitForSelector('.cm-editor .cm-content');
  // "Switch Branch…" is offered once the repository's status has been read.
  for (;;) {
    await page.keyboard.press('Control+Shift+P');
    await page.waitForSelector('.palette input');
    await page.keyboard.type('Switch Branch');
    const offered = await page.locator('.palette-title', { hasText: /^Git: Switch Branch…$/ }).count();
    await page.keyboard.press('Escape');
    await page.waitForSelector('.palette', { state: 'detached' });
    if (offered > 0) break;
    await page.waitForTimeout(200);
  }
  // Each key press is timed from its event to the end of the work it caused: the picker's rows
  // filtered and drawn into the page (the input event after the interface's own handler), then
  // the style and layout of the next frame (forced at that point), which is what must fit in one frame.
  await page.evaluate(() => {
    window.__keyTimes = [];
    let start = 0;
    document.addEventListener(
      'keydown',
      (e) => {
        if (e.target.closest?.('.branch-picker')) start = performance.now();
      },
      true,
    );
    const done = () => {
      document.querySelector('.branch-picker')?.getBoundingClientRect();
      window.__keyTimes.push(performance.now() - start);
    };
    document.addEventListener('input', (e) => e.target.closest?.('.branch-picker') && done());
    document.addEventListener('keyup', (e) => {
      // A key that changes nothing (Backspace at the start) still ends its measure.
      if (e.target.closest?.('.branch-picker') && window.__keyTimes.length === 0) done();
    });
  });

  const best = KEYS.map(() => Infinity);
  let rows = 0;
  for (let round = 0; round < ROUNDS; round++) {
    await page.keyboard.press('Control+Shift+P');
    await page.waitForSelector('.palette input');
    await page.keyboard.type('Switch Branch');
    await page.locator('.palette-title', { hasText: /^Git: Switch Branch…$/ }).click();
    await page.waitForFunction((n) => document.querySelector('.branch-picker-spacer')?.style.height === `${n * 32}px`, BRANCHES);
    rows = await page.locator('.branch-picker .palette-item').count();
    for (let k = 0; k < KEYS.length; k++) {
      await page.evaluate(() => (window.__keyTimes = []));
      await page.keyboard.press(KEYS[k]);
      await page.waitForFunction(() => window.__keyTimes.length > 0);
      const [ms] = await page.evaluate(() => window.__keyTimes);
      best[k] = Math.min(best[k], ms);
    }
    await page.keyboard.press('Escape');
    await page.waitForSelector('.branch-picker', { state: 'detached' });
  }
  let typed = '';
  console.log(`branch picker, ${BRANCHES} branches (${rows} rows drawn of the full list), best of ${ROUNDS}:`);
  KEYS.forEach((key, k) => {
    typed = key === 'Backspace' ? typed.slice(0, -1) : typed + key;
    console.log(`  "${typed}"`.padEnd(12) + `${best[k].toFixed(1).padStart(6)} ms`);
  });
  const worst = Math.max(...best);
  console.log(`worst keystroke ${worst.toFixed(1)} ms, target <= ${FRAME_MS.toFixed(1)} ms (${worst <= FRAME_MS ? 'met' : 'NOT met'})`);
} finally {
  await browser.close();
  await server.stop();
  profile.remove();
}
