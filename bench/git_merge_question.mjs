// How soon the merge question shows once its preview is known: the merge command is run as a
// branch picker row runs it, and the time from the preview's answer reaching the page (the
// bench wraps the page's `git.mergePreview` to note it) to the question's dialog in the page
// is taken, on a branch 5,000 commits behind with 120 of our own commits pushed.
// Target: the question within 100 ms of the preview. Best of 5.
//   OMBRIX_PROGRAM=build/ombrix node bench/git_merge_question.mjs

import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { bundle, webModule } from '../web/e2e/bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from '../web/e2e/harness.mjs';

const ROUNDS = 5;
const BEHIND = 5000;
const OURS = 120;

const SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { dismissDialog } from ${webModule('core/dialogs.ts')};
export { git } from ${webModule('git/index.ts')};
`;

const profile = makeProfile();
const config = path.join(profile.env.HOME, '.gitconfig');
writeFileSync(config, '[user]\n\tname = Bench\n\temail = b@example.com\n[init]\n\tdefaultBranch = main\n');
const env = { ...process.env, ...profile.env, GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' };
const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
mkdirSync(appData, { recursive: true });
writeFileSync(path.join(appData, 'settings.json'), JSON.stringify({ trustAllFolders: true }));
let repo = path.join(profile.root, 'repo');
mkdirSync(repo);
repo = realpathSync(repo);
const gitIn = (args, input) => execFileSync('git', ['-C', repo, ...args], { env, input, stdio: ['pipe', 'pipe', 'pipe'] });
gitIn(['init', '-q']);
let stream = 'commit refs/heads/main\ncommitter B <b@x> 1700000000 +0000\ndata 5\nbase\nM 100644 inline a.txt\ndata 4\none\n';
let time = 1700000001;
const chain = (ref, from, n) => {
  for (let i = 0; i < n; i++) {
    const msg = `${ref} ${i}\n`;
    stream += `commit ${ref}\ncommitter B <b@x> ${time++} +0000\ndata ${msg.length}\n${msg}`;
    if (i === 0) stream += `from ${from}\n`;
  }
};
chain('refs/heads/upstream', 'refs/heads/main', BEHIND);
chain('refs/heads/topic', 'refs/heads/main', OURS);
gitIn(['fast-import', '--quiet'], stream);
gitIn(['checkout', '-q', '-f', 'topic']);
gitIn(['update-ref', 'refs/remotes/origin/topic', 'refs/heads/topic']);

const layer = await bundle(SOURCE, 'OmbrixMergeBench');
const server = await startServer({ profile });
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, server, { withoutEntry: true });
  await page.evaluate(layer.js);
  await page.waitForSelector('.app .statusbar');
  await page.evaluate((folder) => window.OmbrixMergeBench.appStore.getState().set({ folder, extraFolders: [] }), repo);
  await page.waitForFunction(() => Object.keys(window.OmbrixMergeBench.appStore.getState().git.repos).length === 1);
  const rounds = await page.evaluate(async (count) => {
    const b = window.OmbrixMergeBench;
    const original = b.git.mergePreview;
    let answered = 0;
    b.git.mergePreview = (...args) =>
      original(...args).then((answer) => {
        answered = performance.now();
        return answer;
      });
    const out = [];
    for (let r = 0; r < count; r++) {
      const start = performance.now();
      const done = b.runCommand('git.mergeRef', 'upstream');
      await new Promise((resolve) => {
        const look = () => (document.querySelector('.dialog #dialog-title') ? resolve() : requestAnimationFrame(look));
        look();
      });
      const shown = performance.now();
      b.dismissDialog();
      await done;
      out.push({ total: shown - start, question: shown - answered });
    }
    b.git.mergePreview = original;
    return out;
  }, ROUNDS);
  const best = rounds.reduce((a, b) => (b.question < a.question ? b : a));
  console.log(`merge question: ${BEHIND} commits behind, ${OURS} of ours pushed; best of ${ROUNDS}`);
  console.log(
    `  command to dialog ${best.total.toFixed(1)} ms   preview answer to dialog ${best.question.toFixed(1)} ms (target <= 100)`,
  );
} finally {
  await browser.close();
  await server.stop();
  profile.remove();
}
