// Merging, rebasing and switching as a person meets them in the page: the whole interface
// (bundled by the test so it can run the commands a picker row runs and read the store), the
// branch picker opened from the palette, a real repository with
// a local bare remote, the real back end and git. A fast-forward merge, a diverged merge that
// stops on a conflict, a rebase of pushed commits and a switch to a remote branch with an
// unsaved tab open; what reaches the repository is checked with git itself. Screenshots go to
// test-results/git-merge.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB, bundle, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'git-merge');

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { openPath } from ${webModule('documents/index.ts')};
export { editor } from ${webModule('editor/index.ts')};
export * as git from ${webModule('git/index.ts')};
`;

describe('merge, rebase and switch flows', { timeout: 240_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let env;
  let repo;
  let bare;
  const gitIn = (...args) => execFileSync('git', ['-C', repo, ...args], { env, encoding: 'utf8' }).trim();
  const E = (fn, arg) => page.evaluate(fn, arg);
  const toasts = () => E(() => window.OmbrixApp.appStore.getState().toasts.map((t) => t.message));
  const shots = (name) =>
    takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 300 }) });
  const commit = (file, text, message = `${file}: ${text.trim()}`) => {
    writeFileSync(path.join(repo, file), text);
    gitIn('add', '-A');
    gitIn('commit', '-q', '-m', message);
  };

  // Runs a command as a picker row does, without waiting for it; `settle()` waits for its answer.
  async function start(id, arg) {
    await E(([id, arg]) => {
      window.flow = window.OmbrixApp.runCommand(id, arg);
    }, [id, arg]);
    return { settle: () => E(() => window.flow) };
  }
  // Picks a branch in the picker that a palette command opens, as a person does.
  async function pick(title, branch, shot = null) {
    await page.keyboard.press('Control+Shift+P');
    await page.waitForSelector('.palette input');
    await page.keyboard.type(title.replace('…', ''));
    await page.locator('.palette-item', { has: page.locator('.palette-title', { hasText: new RegExp(`^Git: ${title}$`) }) }).click();
    await page.waitForSelector('.branch-picker');
    await page.keyboard.type(branch);
    await page.locator('.branch-picker .palette-item.active .palette-title', { hasText: new RegExp(`(^|: )${branch}$`) }).waitFor();
    if (shot) await page.screenshot({ path: path.join(SHOTS, `${shot}.png`) });
    await page.keyboard.press('Enter');
  }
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
  async function settledStatus() {
    // The flows end with a status refresh: wait until the store shows no action running.
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().git.busy === null);
  }

  before(async () => {
    profile = makeProfile();
    const config = path.join(profile.env.HOME, '.gitconfig');
    writeFileSync(config, '[user]\n\tname = Page User\n\temail = page@example.com\n[init]\n\tdefaultBranch = main\n');
    env = { ...process.env, ...profile.env, GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' };
    const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(appData, { recursive: true });
    writeFileSync(path.join(appData, 'settings.json'), JSON.stringify({ trustAllFolders: true }));
    repo = path.join(profile.root, 'repo');
    bare = path.join(profile.root, 'origin.git');
    mkdirSync(repo);
    repo = realpathSync(repo);
    execFileSync('git', ['init', '-q', '--bare', bare], { env });
    gitIn('init', '-q');
    commit('a.txt', 'one\n');
    gitIn('remote', 'add', 'origin', bare);
    gitIn('push', '-q', '-u', 'origin', 'main');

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
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('fast-forwards main to a branch after asking, and says how far it moved', async () => {
    gitIn('switch', '-q', '-c', 'feature');
    commit('b.txt', 'two\n');
    commit('c.txt', 'three\n');
    gitIn('switch', '-q', 'main');
    mkdirSync(SHOTS, { recursive: true });
    await pick('Merge Branch…', 'feature', 'merge-picker-light');
    const box = await dialog('Merge feature into main?');
    assert.deepEqual(await box.locator('.actions button').allTextContents(), ['Fast-forward', 'Create a Merge Commit', 'Cancel']);
    assert.match(await box.textContent(), /main has no commits of its own, so main can simply move forward by 2 commits \(a fast-forward\)/);
    await shots('fast-forward-question');
    await box.locator('.actions button:has-text("Fast-forward")').click();
    await waitForToast(/^main moved forward to feature \(2 commits\)$/);
    assert.equal(gitIn('rev-parse', 'main'), gitIn('rev-parse', 'feature'));
    await settledStatus();

    // Merging it again has nothing to do: a notice, no question.
    await clearToasts();
    const again = await start('git.mergeRef', 'feature');
    assert.equal(await again.settle(), false);
    assert.deepEqual(await toasts(), ['main already contains feature: nothing to merge.']);
    await clearToasts();
  });

  it('refuses uncommitted changes with the clean-state dialog, or merges past them when the setting allows it', async () => {
    gitIn('switch', '-q', '-c', 'side');
    commit('side.txt', 'side\n');
    gitIn('switch', '-q', 'main');
    writeFileSync(path.join(repo, 'a.txt'), 'one, edited\n');
    writeFileSync(path.join(repo, 'b.txt'), 'two, edited\n');
    const refused = await start('git.mergeRef', 'side');
    const box = await dialog('Commit or discard your changes first');
    assert.match(await box.textContent(), /There are 2 uncommitted changes to tracked files\. A merge is only started from a clean state/);
    assert.deepEqual(await box.locator('.actions button').allTextContents(), ['Show Source Control', 'Close']);
    await shots('clean-state');
    await box.locator('.actions button:has-text("Close")').click();
    assert.equal(await refused.settle(), false);

    await E(() => window.OmbrixApp.appStore.setState((s) => ({ settings: { ...s.settings, gitMergeWithChanges: true } })));
    const allowed = await start('git.mergeRef', 'side');
    const question = await dialog('Merge side into main?');
    assert.match(
      await question.locator('#dialog-message').textContent(),
      /\n\nYour 2 uncommitted changes stay as they are: git refuses the merge if it would change those files\. If the merge stops on a conflict, Abort may not be able to bring them back exactly; commit or stash them first to be safe\.\n\nNothing is rewritten either way\.$/,
    );
    await shots('merge-with-changes');
    await question.locator('.actions button:has-text("Fast-forward")').click();
    assert.equal(await allowed.settle(), true);
    assert.equal(gitIn('rev-parse', 'main'), gitIn('rev-parse', 'side'));
    assert.equal(gitIn('status', '--porcelain', '--untracked-files=no'), 'M a.txt\n M b.txt');
    await E(() => window.OmbrixApp.appStore.setState((s) => ({ settings: { ...s.settings, gitMergeWithChanges: false } })));
    gitIn('checkout', '--', 'a.txt', 'b.txt');
    await settledStatus();
    await clearToasts();
  });

  it('stops a diverged merge on a conflict and leaves it in progress', async () => {
    const base = gitIn('rev-parse', 'HEAD');
    gitIn('switch', '-q', '-c', 'left');
    commit('a.txt', 'left\n');
    gitIn('switch', '-q', '-c', 'right', base);
    commit('a.txt', 'right\n');
    await page.waitForFunction(() => Object.values(window.OmbrixApp.appStore.getState().git.repos)[0]?.branch !== undefined);
    await E(() => window.OmbrixApp.runCommand('git.refresh'));
    await page.waitForFunction(() => Object.values(window.OmbrixApp.appStore.getState().git.repos)[0]?.branch === 'right');
    await pick('Merge Branch…', 'left');
    const box = await dialog('Merge left into right?');
    assert.deepEqual(await box.locator('.actions button').allTextContents(), ['Merge', 'Cancel']);
    assert.match(await box.textContent(), /The commit of left that right does not have is brought into right and joined with a merge commit\./);
    await shots('diverged-question');
    await box.locator('.actions button:has-text("Merge")').click();
    await waitForToast(/^Stopped on a conflict\./);
    const notice = (await toasts()).find((t) => t.startsWith('Stopped on a conflict.'));
    assert.equal(
      notice,
      'Stopped on a conflict. Resolve the files under Merge Changes in Source Control and commit, or press Abort to go back.\n\nCONFLICT (content): Merge conflict in a.txt',
    );
    assert.equal(gitIn('rev-parse', '-q', '--verify', 'MERGE_HEAD'), gitIn('rev-parse', 'left'));
    const stored = await E(() => Object.values(window.OmbrixApp.appStore.getState().git.repos)[0].operation);
    assert.equal(stored, 'merge');
    await shots('conflict-notice');

    // While the merge is in progress another start is refused with a notice.
    await clearToasts();
    await settledStatus();
    const refused = await start('git.rebaseOnto', 'main');
    assert.equal(await refused.settle(), false);
    assert.deepEqual(await toasts(), ['Finish or abort the merge first.']);
    gitIn('merge', '--abort');
    gitIn('switch', '-q', 'main');
    await clearToasts();
  });

  it('asks before rebasing commits that are already pushed, then marks the branch rewritten', async () => {
    gitIn('switch', '-q', '-c', 'topic');
    commit('t1.txt', 't1\n');
    commit('t2.txt', 't2\n');
    gitIn('push', '-q', '-u', 'origin', 'topic');
    gitIn('switch', '-q', 'main');
    commit('m.txt', 'main moves\n');
    gitIn('switch', '-q', 'topic');
    // The store must know the current branch before the flow reads it.
    await E(() => window.OmbrixApp.runCommand('git.refresh'));
    await page.waitForFunction(() => Object.values(window.OmbrixApp.appStore.getState().git.repos)[0]?.branch === 'topic');
    await setTheme(page, 'dark', { via: 'OmbrixApp', settleMs: 300 });
    await pick('Rebase onto Branch…', 'main', 'rebase-picker-dark');
    await setTheme(page, 'light', { via: 'OmbrixApp', settleMs: 300 });
    const box = await dialog('Rebase commits that are already pushed?');
    const text = await box.textContent();
    assert.match(text, /All 2 commits to replay are already on origin\/topic:/);
    assert.match(text, /Merging main into topic instead rewrites nothing\./);
    assert.deepEqual(await box.locator('.actions button').allTextContents(), ['Rebase Anyway', 'Cancel']);
    await shots('pushed-rebase-question');
    await box.locator('.actions button:has-text("Rebase Anyway")').click();
    await waitForToast(/^Rebased topic onto main \(2 commits replayed\)$/);
    assert.equal(gitIn('rev-parse', 'topic~2'), gitIn('rev-parse', 'main'));
    await page.waitForFunction(() => Object.keys(window.OmbrixApp.appStore.getState().git.rewrotePushed).length === 1);
    const rewrote = await E(() => Object.values(window.OmbrixApp.appStore.getState().git.rewrotePushed));
    assert.deepEqual(rewrote, ['topic']);
    await clearToasts();
  });

  it('switches to a remote branch after the unsaved-tab question, speaking of the local branch', async () => {
    execFileSync('git', ['--git-dir', bare, 'branch', 'remote-only', 'main'], { env });
    gitIn('fetch', '-q', 'origin');
    gitIn('switch', '-q', 'main');
    await E(() => window.OmbrixApp.runCommand('git.refresh'));
    await page.waitForFunction(() => Object.values(window.OmbrixApp.appStore.getState().git.repos)[0]?.branch === 'main');
    await E((file) => window.OmbrixApp.openPath(file), path.join(repo, 'a.txt'));
    await page.waitForSelector('.cm-content');
    await page.locator('.cm-content').click();
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('unsaved ');
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().docs.some((d) => d.dirty));

    const flow = await start('git.checkoutTo', 'origin/remote-only');
    const box = await dialog('Unsaved changes in a.txt');
    assert.match(await box.textContent(), /Switching to remote-only can rewrite files in this repository/);
    await shots('switch-guard');
    await box.locator('.actions button:has-text("Continue Without Saving")').click();
    await flow.settle();
    assert.equal(gitIn('symbolic-ref', '--short', 'HEAD'), 'remote-only');
    assert.equal(gitIn('rev-parse', '--abbrev-ref', 'remote-only@{u}'), 'origin/remote-only');
    await waitForToast(/^Switched to origin\/remote-only$/);
    assert.equal(await E(() => window.OmbrixApp.editor.textOf(window.OmbrixApp.appStore.getState().activeId).startsWith('unsaved ')), true);
    await shots('switched');

    // A name that would read as an option is refused by the back end, and nothing moves.
    await clearToasts();
    const bad = await start('git.createBranch', '--orphan=x');
    await bad.settle();
    await waitForToast(/is not a valid branch name/);
    assert.deepEqual(await toasts(), ['"--orphan=x" is not a valid branch name.']);
    assert.equal(gitIn('symbolic-ref', '--short', 'HEAD'), 'remote-only');
  });
});
