// How soon the git store shows a saved file's change: from the end of the save (the tab
// turns clean) to the store holding the file's new status, measured inside the page served
// by `ombrix --serve`, beside the time of one `git_status` of the same repository alone.
// Target: within 400 ms plus the status time.
//   OMBRIX_PROGRAM=build/ombrix node bench/git_refresh.mjs [files]

import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';

const FILES = Number(process.argv[2] ?? 5000);
const ROUNDS = 5;

const SOURCE = `
export { appStore } from ${webModule('core/store.ts')};
export { fs } from ${webModule('files/index.ts')};
export { git, installGit, key } from ${webModule('git/index.ts')};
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
for (let i = 0; i < FILES; i++) {
  const dir = path.join(repo, `d${i % 20}`);
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, `f${i}.txt`), `file ${i}\n`);
}
gitIn('add', '-A');
gitIn('commit', '-q', '-m', 'files');

const layer = await bundle(SOURCE, 'OmbrixGitBench');
const server = await startServer({ profile });
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, server);
  await page.evaluate(layer.js);
  const figures = await page.evaluate(
    async ([repo, rounds]) => {
      const g = window.OmbrixGitBench;
      const target = `${repo}/d0/f0.txt`;
      g.appStore.setState((s) => ({ settings: { ...s.settings, trustAllFolders: true } }));
      g.appStore.setState({
        folder: repo,
        extraFolders: [],
        docs: [{ id: 'bench', kind: 'text', path: target, name: 'f0.txt', dirty: true, encoding: 'UTF-8', bom: false, eol: 'LF', language: 'text', readonly: false, modifiedMs: 0 }],
      });
      g.installGit();
      const until = (test) =>
        new Promise((resolve) => {
          if (test(g.appStore.getState().git)) return resolve();
          const off = g.appStore.subscribe((s) => {
            if (test(s.git)) {
              off();
              resolve();
            }
          });
        });
      await until((s) => Object.keys(s.repos).length > 0);
      const refresh = [];
      const status = [];
      for (let r = 0; r < rounds; r++) {
        const modified = r % 2 === 0;
        g.appStore.setState((s) => ({ docs: s.docs.map((d) => ({ ...d, dirty: true })) }));
        await g.fs.writeText(target, modified ? `changed ${r}\n` : 'file 0\n');
        const start = performance.now();
        g.appStore.setState((s) => ({ docs: s.docs.map((d) => ({ ...d, dirty: false })) }));
        await until((s) => (g.key(target) in s.files) === modified);
        refresh.push(performance.now() - start);
        const t0 = performance.now();
        await g.git.status(repo);
        status.push(performance.now() - t0);
      }
      const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      return { refresh: median(refresh), status: median(status) };
    },
    [repo, ROUNDS],
  );
  console.log(`git refresh after a save: repository of ${FILES.toLocaleString()} files`);
  console.log(`  git_status alone              ${figures.status.toFixed(1)} ms`);
  console.log(`  save to store                 ${figures.refresh.toFixed(1)} ms`);
  console.log(
    `  save to store - status = ${(figures.refresh - figures.status).toFixed(1)} ms (target <= 400 ms)`,
  );
} finally {
  await browser.close();
  await server.stop();
  profile.remove();
}
