// History editing as a person meets it in the page: the whole interface, a real repository,
// the real back end and git. Undo Last Commit from the palette, a reword and a drop from
// their questions, a plan of the history list run against the branch, and a rewrite that
// stops on a conflict, aborted from the Source Control flow. What reaches the repository is
// checked with git itself; every notice names the old tip in full. Screenshots go to
// test-results/git-history.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB, bundle, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'git-history');

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export * as git from ${webModule('git/index.ts')};
`;

describe('history editing', { timeout: 240_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let env;
  let repo;
  const gitIn = (...args) => execFileSync('git', ['-C', repo, ...args], { env, encoding: 'utf8' }).trim();
  const E = (fn, arg) => page.evaluate(fn, arg);
  const toasts = () => E(() => window.OmbrixApp.appStore.getState().toasts.map((t) => t.message));
  const shots = (name) =>
    takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 300 }) });
  const commit = (file, text, message) => {
    writeFileSync(path.join(repo, file), text);
    gitIn('add', '-A');
    gitIn('commit', '-q', '-m', message);
    return gitIn('rev-parse', 'HEAD');
  };
  const subjects = () => gitIn('log', '--format=%s').split('\n');
  async function dialog(title) {
    await page.waitForSelector(`.dialog:has(#dialog-title:text-is("${title}"))`);
    return page.locator('.dialog');
  }
  async function waitForToast(pattern) {
    await page.waitForFunction(
      (source) => window.OmbrixApp.appStore.getState().toasts.some((t) => new RegExp(source).test(t.message)),
      pattern.source,
    );
  }
  async function clearToasts() {
    await E(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));
  }
  async function settled() {
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().git.busy === null);
  }
  async function refreshed(tip) {
    await E(() => window.OmbrixApp.runCommand('git.refresh'));
    await page.waitForFunction(
      (t) => Object.values(window.OmbrixApp.appStore.getState().git.repos)[0]?.head?.startsWith(t.slice(0, 7)) ?? false,
      tip,
    );
  }
  // Starts a flow without waiting for it; `settle()` waits for its answer.
  async function start(fn, arg) {
    await E(([source, arg]) => {
      window.flow = new Function('app', 'arg', `return (${source})(app, arg)`)(window.OmbrixApp, arg);
    }, [fn.toString(), arg]);
    return { settle: () => E(() => window.flow) };
  }

  before(async () => {
    profile = makeProfile();
    const config = path.join(profile.env.HOME, '.gitconfig');
    writeFileSync(config, '[user]\n\tname = Page User\n\temail = page@example.com\n[init]\n\tdefaultBranch = main\n[core]\n\tlogAllRefUpdates = false\n');
    env = { ...process.env, ...profile.env, GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' };
    const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(appData, { recursive: true });
    writeFileSync(path.join(appData, 'settings.json'), JSON.stringify({ trustAllFolders: true }));
    repo = path.join(profile.root, 'repo');
    mkdirSync(repo);
    repo = realpathSync(repo);
    gitIn('init', '-q');
    commit('base.txt', 'base\n', 'Base');
    commit('a.txt', 'a\n', 'Add a');
    commit('b.txt', 'b\n', 'Add b');
    commit('c.txt', 'c\n', 'Add c');

    server = await startServer({ profile });
    browser = await launchBrowser();
    const { js, css } = await bundle(APP_SOURCE, 'OmbrixApp');
    ({ page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1000, height: 640 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    // The styles of the views that load on first use come with the bundle, not the served page.
    await page.addStyleTag({ content: css });
    await page.evaluate(js);
    await page.waitForSelector('.app .statusbar');
    await E((folder) => window.OmbrixApp.appStore.getState().set({ folder, extraFolders: [] }), repo);
    await page.waitForFunction(() => Object.keys(window.OmbrixApp.appStore.getState().git.repos).length === 1);
    mkdirSync(SHOTS, { recursive: true });
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('undoes the last commit from the palette, its changes staged and its message kept', async () => {
    const tip = gitIn('rev-parse', 'HEAD');
    await refreshed(tip);
    await page.keyboard.press('Control+Shift+P');
    await page.waitForSelector('.palette input');
    await page.keyboard.type('Undo Last Commit');
    await page.locator('.palette-item', { has: page.locator('.palette-title', { hasText: /^Git: Undo Last Commit…$/ }) }).click();
    const box = await dialog('Undo the last commit?');
    assert.equal(
      await box.locator('#dialog-message').textContent(),
      `${tip.slice(0, 7)} "Add c" leaves main. Its changes stay staged and your files are not touched.`,
    );
    await shots('undo-question');
    await box.locator('.actions button:has-text("Undo Commit")').click();
    await waitForToast(new RegExp(`^Undid the last commit: its changes are staged\\. main was at ${tip}\\.$`));
    await settled();
    assert.deepEqual(subjects(), ['Add b', 'Add a', 'Base']);
    assert.equal(gitIn('diff', '--cached', '--name-only'), 'c.txt');
    assert.match(gitIn('reflog', 'show', '--format=%H %gs', 'main'), /reset: moving to HEAD~1/);
    assert.equal(await E(() => window.OmbrixApp.appStore.getState().git.undone?.message), 'Add c');
    gitIn('commit', '-q', '-m', 'Add c');
    await clearToasts();
  });

  it('rewords a commit below the tip and drops one, each after its question', async () => {
    const tip = gitIn('rev-parse', 'HEAD');
    const a = gitIn('rev-parse', 'HEAD~2');
    await refreshed(tip);
    const reword = await start((app, sha) => app.git.rewordCommit(Object.values(app.appStore.getState().git.repos)[0].root, sha, 'Add a: it\'s "first"'), a);
    const box = await dialog('Reword this commit?');
    assert.match(await box.locator('#dialog-message').textContent(), /^3 commits on main get new ids:\n\n/);
    await shots('reword-question');
    await box.locator('.actions button:has-text("Reword")').click();
    assert.equal(await reword.settle(), true);
    await settled();
    assert.deepEqual(subjects(), ['Add c', 'Add b', 'Add a: it\'s "first"', 'Base']);
    assert.ok((await toasts()).includes(`Reworded the commit. main was at ${tip}.`));
    await clearToasts();

    const tip2 = gitIn('rev-parse', 'HEAD');
    const b = gitIn('rev-parse', 'HEAD~1');
    await refreshed(tip2);
    const drop = await start((app, sha) => app.git.dropCommit(Object.values(app.appStore.getState().git.repos)[0].root, sha), b);
    const question = await dialog('Drop this commit?');
    assert.match(await question.locator('#dialog-message').textContent(), /^\w{7} "Add b" and its changes are removed from main\./);
    await shots('drop-question');
    await question.locator('.actions button:has-text("Drop Commit")').click();
    assert.equal(await drop.settle(), true);
    await settled();
    assert.deepEqual(subjects(), ['Add c', 'Add a: it\'s "first"', 'Base']);
    assert.ok((await toasts()).includes(`Dropped "Add b". main was at ${tip2}.`));
    assert.ok(gitIn('reflog', 'show', '--format=%H', 'main').length > 0);
    await clearToasts();
  });

  it('runs a plan from the list: a fold and a move', async () => {
    const tip = gitIn('rev-parse', 'HEAD');
    await refreshed(tip);
    const outcome = await start(async (app) => {
      const root = Object.values(app.appStore.getState().git.repos)[0].root;
      const opened = await app.git.openHistoryEdit(root, null);
      if (!opened) return 'not opened';
      const edit = app.appStore.getState().git.historyEdit;
      // Newest first: Add c, Add a…, Base. Fold c into a.
      let rows = app.git.initialRows(edit.range.commits);
      rows = app.git.setRowAction(rows, 0, 'fixup');
      return app.git.runHistoryEdit(root, edit.range, rows);
    });
    const box = await dialog('Rewrite 2 commits on main?');
    assert.match(await box.locator('#dialog-message').textContent(), /folded into \w{7}, its message discarded/);
    await shots('plan-question');
    await box.locator('.actions button:has-text("Rewrite 2 Commits")').click();
    assert.equal(await outcome.settle(), 'done');
    await settled();
    assert.deepEqual(subjects(), ['Add a: it\'s "first"', 'Base']);
    assert.equal(gitIn('ls-files'), 'a.txt\nbase.txt\nc.txt');
    assert.ok((await toasts()).some((t) => t === `Rewrote 2 commits on main. It was at ${tip}.`));
    await clearToasts();
  });

  it('a rewrite that stops on a conflict is aborted, and everything comes back', async () => {
    commit('f.txt', '1\n', 'F one');
    commit('f.txt', '2\n', 'F two');
    const tip = gitIn('rev-parse', 'HEAD');
    await refreshed(tip);
    const outcome = await start(async (app) => {
      const root = Object.values(app.appStore.getState().git.repos)[0].root;
      const opened = await app.git.openHistoryEdit(root, null);
      if (!opened) return 'not opened';
      const edit = app.appStore.getState().git.historyEdit;
      const i = edit.range.commits.findIndex((c) => c.summary === 'F one');
      // Put "F two" below "F one": its change no longer applies.
      const rows = app.git.moveRow(app.git.initialRows(edit.range.commits), 0, i);
      return app.git.runHistoryEdit(root, edit.range, rows);
    });
    const box = await dialog('Rewrite 2 commits on main?');
    await box.locator('.actions button:has-text("Rewrite 2 Commits")').click();
    assert.equal(await outcome.settle(), 'stopped');
    await settled();
    assert.equal(await E(() => Object.values(window.OmbrixApp.appStore.getState().git.repos)[0].operation), 'rebase');
    const abort = await start((app) => app.git.abortOperation(Object.values(app.appStore.getState().git.repos)[0].root, 'rebase'));
    const question = await dialog('Abort the rebase?');
    assert.equal(
      await question.locator('#dialog-message').textContent(),
      'Everything goes back to how it was before the rebase started. Conflict resolutions made so far are discarded.',
    );
    await shots('abort-question');
    await question.locator('.actions button:has-text("Abort Rebase")').click();
    await abort.settle();
    await waitForToast(/^Aborted the rebase\.$/);
    assert.equal(gitIn('rev-parse', 'HEAD'), tip);
    assert.equal(gitIn('status', '--porcelain'), '');
    await clearToasts();
  });

  it('reverts a commit from the graph menu after its question', async () => {
    const tip = gitIn('rev-parse', 'HEAD');
    await refreshed(tip);
    await E(() => window.OmbrixApp.runCommand('git.graph'));
    const row = page.locator('.graph-row', { hasText: 'F two' }).first();
    await row.waitFor();
    await row.click({ button: 'right' });
    await page.locator('.graph-menu .menu-label', { hasText: /^Revert This Commit…$/ }).click();
    const box = await dialog('Revert this commit?');
    assert.equal(
      await box.locator('#dialog-message').textContent(),
      `Adds a new commit on "main" that undoes ${tip.slice(0, 7)} "F two". History is kept; nothing is deleted.`,
    );
    await shots('revert-question');
    await box.locator('.actions button:has-text("Revert")').click();
    await waitForToast(new RegExp(`^Reverted ${tip.slice(0, 7)}$`));
    await settled();
    assert.match(gitIn('log', '-1', '--format=%s'), /^Revert "F two"$/);
    assert.equal(gitIn('rev-parse', 'HEAD~1'), tip);
  });
});
