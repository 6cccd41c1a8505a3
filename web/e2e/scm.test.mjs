// The Source Control panel in the real page against the real back end and real git: a
// repository in the test's own profile with a local bare remote, changed, staged, unstaged,
// committed with Ctrl+Enter, amended, stashed and popped, discarded to the Trash, published
// to the remote, and the states without a repository. Screenshots of each screen in the
// light and dark themes go to test-results/scm.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'scm');

const LAYER = `
import ${webModule('app/main.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { runCommand } from ${webModule('app/commands.ts')};
export { appStore, runCommand };
`;

const AUTHOR = { GIT_AUTHOR_NAME: 'Setup', GIT_AUTHOR_EMAIL: 'setup@example.com', GIT_COMMITTER_NAME: 'Setup', GIT_COMMITTER_EMAIL: 'setup@example.com' };

describe('the Source Control panel on a real repository', { timeout: 240_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let problems;
  let env;
  let repo;
  let bare;
  let plain;
  let untrusted;
  const gitIn = (dir, ...args) => execFileSync('git', ['-C', dir, ...args], { env, encoding: 'utf8' });
  const put = (rel, text) => writeFileSync(path.join(repo, rel), text);
  const theme = (t) => setTheme(page, t, { via: 'OmbrixScm' });
  const shots = (name) => takeShots(page, path.join(SHOTS, name), { theme });
  const openFolder = (folder) =>
    page.evaluate((f) => window.OmbrixScm.appStore.getState().set({ folder: f, extraFolders: [] }), folder);
  const panel = () => page.locator('.scm-panel');
  const toastWith = (text) => page.waitForSelector(`.toast:has-text(${JSON.stringify(text)})`);
  const idle = () => page.waitForFunction(() => window.OmbrixScm.appStore.getState().git.busy === null);
  const rowOf = (group, name) =>
    page.locator(`.scm-group-header:has-text("${group}") ~ .scm-row[data-path$="/${name}"]`).first();
  const clickRowAction = async (row, label) => {
    await row.hover();
    await row.locator(`button[aria-label="${label}"]`).click();
  };
  /** Waits until git's record of the store has no changed file whose path ends with `end` (or, with `staged`, none staged). */
  const waitFiles = (check, arg = null) =>
    page.waitForFunction(
      ([check, arg]) => {
        const repo = Object.values(window.OmbrixScm.appStore.getState().git.repos)[0];
        if (!repo) return false;
        if (check === 'nothing-staged') return repo.files.every((f) => f.index === '.' || f.untracked);
        if (check === 'gone') return !repo.files.some((f) => f.path.endsWith(arg));
        return false;
      },
      [check, arg],
    );

  before(async () => {
    profile = makeProfile();
    const config = path.join(profile.env.HOME, '.gitconfig');
    writeFileSync(config, '[init]\n\tdefaultBranch = main\n');
    env = { ...process.env, ...profile.env, ...AUTHOR, GIT_CONFIG_NOSYSTEM: '1' };
    const base = realpathSync(profile.root);
    repo = path.join(base, 'project');
    bare = path.join(base, 'remote.git');
    plain = path.join(base, 'plain');
    untrusted = path.join(base, 'elsewhere');
    for (const d of [repo, plain, untrusted]) mkdirSync(d);
    gitIn(repo, 'init', '-q');
    put('a.txt', 'one\n');
    mkdirSync(path.join(repo, 'src'));
    put('src/b.txt', 'bee\n');
    gitIn(repo, 'add', '-A');
    gitIn(repo, 'commit', '-q', '-m', 'first');
    gitIn(untrusted, 'init', '-q');
    execFileSync('git', ['init', '-q', '--bare', bare], { env });
    // Trusted before the start, in the trust file the start-up reads.
    const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(appData, { recursive: true });
    writeFileSync(path.join(appData, 'trust.json'), JSON.stringify({ folders: [repo, plain] }, null, 2));
    const layer = await bundle(LAYER, 'OmbrixScm');
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page, problems } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1200, height: 820 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.addStyleTag({ content: layer.css });
    await page.evaluate(layer.js);
    await page.waitForSelector('.app .statusbar');
    // Docked, so that opening a folder (which may bring up the Explorer) leaves it shown.
    await page.evaluate(() => window.OmbrixScm.appStore.setState({ pinnedPanels: ['git'], pinnedHidden: false }));
    await page.evaluate(() => window.OmbrixScm.runCommand('git.showPanel'));
    await page.waitForSelector('.scm-panel');
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('offers to create a repository in a folder that has none', async () => {
    await openFolder(plain);
    await page.waitForSelector('.scm-panel :text("The open folder is not in a git repository.")');
    assert.ok(await panel().locator('button:has-text("Create Repository Here")').isVisible());
    await shots('no-repository');
  });

  it('explains an untrusted folder and offers to trust it', async () => {
    await openFolder(untrusted);
    await page.waitForSelector('.scm-panel button:has-text("Trust This Folder")');
    const note = await panel().locator('.panel-note').innerText();
    assert.match(note, /Source Control is off for elsewhere, because the folder is not trusted\./);
    await shots('untrusted');
  });

  it('asks for the identity the repository lacks, then shows who commits', async () => {
    await openFolder(repo);
    await page.waitForSelector('.scm-form[aria-label="Commit identity"]');
    const form = page.locator('.scm-form[aria-label="Commit identity"]');
    assert.equal(await form.locator('button[title="Cancel"]').count(), 0, 'an incomplete identity cannot be cancelled');
    await shots('identity-needed');
    await form.locator('input[aria-label="Your name"]').fill('Panel User');
    await form.locator('input[aria-label="Your email"]').fill('panel@example.com');
    await form.locator('label:has-text("Only this repository") input').check();
    await form.locator('button:has-text("Save")').click();
    await page.waitForSelector('.scm-kv:has-text("Commits as")');
    assert.equal(gitIn(repo, 'config', '--local', 'user.email').trim(), 'panel@example.com');
  });

  it('stages and unstages a file, then commits with Ctrl+Enter and amends', async () => {
    put('a.txt', 'two\n');
    put('new.txt', 'new\n');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForSelector('.scm-row[data-path$="/new.txt"]');
    await clickRowAction(rowOf('Changes', 'a.txt'), 'Stage');
    await page.waitForSelector('.scm-group-header:has-text("Staged Changes")');
    assert.equal(gitIn(repo, 'diff', '--cached', '--name-only').trim(), 'a.txt');
    await shots('changes');
    await clickRowAction(rowOf('Staged Changes', 'a.txt'), 'Unstage');
    await waitFiles('nothing-staged');
    assert.equal(gitIn(repo, 'diff', '--cached', '--name-only').trim(), '');
    await clickRowAction(rowOf('Changes', 'a.txt'), 'Stage');
    await page.waitForSelector('.scm-commit-button:has-text("Commit 1 Staged")');
    await page.fill('.scm-message', 'second: a changed');
    await page.focus('.scm-message');
    await page.keyboard.press('Control+Enter');
    await toastWith('Committed');
    assert.equal(gitIn(repo, 'log', '-1', '--format=%s%n%ae').trim(), 'second: a changed\npanel@example.com');
    assert.equal(await page.inputValue('.scm-message'), '');
    // Amend with a new message replaces the last commit.
    await idle();
    await page.locator('.scm-commit-extra label:has-text("Amend") input').check();
    await page.waitForSelector('.scm-commit-button:has-text("Amend Last Commit")');
    await page.fill('.scm-message', 'second, amended');
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => !document.querySelector('.scm-commit-extra input[type=checkbox]')?.checked);
    assert.equal(gitIn(repo, 'log', '-2', '--format=%s').trim(), 'second, amended\nfirst');
  });

  it('stashes with and without untracked files, pops, and drops after the question', async () => {
    await idle();
    put('a.txt', 'three\n');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForSelector('.scm-row[data-path$="/a.txt"]');
    await page.click('.scm-stash-section button:has-text("Stash Changes")');
    await page.waitForSelector('.scm-stash-form');
    await page.locator('.scm-stash-form label:has-text("Include untracked files") input').uncheck();
    await page.fill('.scm-stash-form input[aria-label="Stash message"]', 'only a');
    await shots('stash-form');
    await page.click('.scm-stash-form button:has-text("Stash")');
    await toastWith('Stashed 1 file: only a');
    assert.equal(readFile('a.txt'), 'two\n');
    assert.ok(existsSync(path.join(repo, 'new.txt')), 'the untracked file stays');
    await page.waitForSelector('.scm-stash:has-text("only a")');
    // Only untracked files are left: the box off refuses, the box on stashes them.
    await page.click('.scm-stash-section button:has-text("Stash Changes")');
    await page.locator('.scm-stash-form label:has-text("Include untracked files") input').uncheck();
    await page.waitForSelector('.scm-stash-form :text("Only untracked files have changed: tick the box to stash them.")');
    assert.ok(await page.locator('.scm-stash-form button:has-text("Stash")').isDisabled());
    await page.locator('.scm-stash-form label:has-text("Include untracked files") input').check();
    await page.fill('.scm-stash-form input[aria-label="Stash message"]', 'the new file');
    await page.keyboard.press('Enter');
    await toastWith('Stashed 1 file: the new file');
    assert.ok(!existsSync(path.join(repo, 'new.txt')));
    await page.waitForSelector('.scm-stash:has-text("the new file")');
    await shots('stashes');
    // Pop the older stash (a.txt).
    await idle();
    await page.locator('.scm-stash:has-text("only a") button:has-text("Pop")').click();
    await toastWith('Popped stash: only a');
    assert.equal(readFile('a.txt'), 'three\n');
    // Drop the other after the question.
    await idle();
    await page.locator('.scm-stash:has-text("the new file")').focus();
    await page.keyboard.press('Delete');
    await page.waitForSelector('.dialog:has-text("Drop this stash?")');
    assert.match(await page.locator('.dialog').innerText(), /"the new file" \(1 file, made on main/);
    await page.click('.dialog button:has-text("Drop Stash")');
    await toastWith('Dropped stash: the new file');
    assert.equal(gitIn(repo, 'stash', 'list').trim(), '');
  });

  it('discards a change after asking, and moves an untracked file to the Trash', async () => {
    await idle();
    put('gone.txt', 'bye\n');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForSelector('.scm-row[data-path$="/gone.txt"]');
    await clickRowAction(rowOf('Changes', 'gone.txt'), 'Delete (to the Trash)');
    await page.waitForSelector('.dialog:has-text("Discard changes?")');
    assert.match(await page.locator('.dialog').innerText(), /gone\.txt is not tracked by git and will be moved to the Trash\./);
    await page.click('.dialog button:has-text("Discard")');
    await waitFiles('gone', '/gone.txt');
    assert.ok(!existsSync(path.join(repo, 'gone.txt')));
    await clickRowAction(rowOf('Changes', 'a.txt'), 'Discard changes');
    await page.click('.dialog button:has-text("Discard")');
    await page.waitForSelector('.scm-clean:has-text("No uncommitted changes.")');
    assert.equal(readFile('a.txt'), 'two\n');
  });

  it('adds the local remote and pushes, then fetches', async () => {
    await idle();
    const form = page.locator('.scm-form[aria-label="Add remote"]');
    await form.waitFor();
    assert.equal(await form.locator('input[aria-label="Remote name"]').inputValue(), 'origin');
    await shots('add-remote');
    await form.locator('label:has-text("Use an existing repository\'s URL") input').check();
    await form.locator('input[aria-label="Remote URL"]').fill(bare);
    await form.locator('button:has-text("Add and Push")').click();
    await toastWith('Pushed.');
    assert.equal(execFileSync('git', ['-C', bare, 'log', '-1', '--format=%s', 'main'], { env, encoding: 'utf8' }).trim(), 'second, amended');
    // Nothing needs the user any more: the section closes to its summary, and opens on a click.
    await page.waitForSelector('.scm-repo-summary:has-text("Panel User · origin")');
    await page.click('.scm-repo-section .scm-section-header');
    await page.waitForSelector('.scm-remote:has-text("origin")');
    await page.waitForSelector('.scm-sync.ok');
    await idle();
    await page.click('.scm-header button[aria-label="Fetch"]');
    await toastWith('Fetched.');
    await shots('remote');
  });

  it('pages the commits: exactly 30 shows "Show more", which finds nothing new', async () => {
    await idle();
    // 2 commits are there; 28 more make exactly 30.
    for (let i = 0; i < 28; i += 1) gitIn(repo, 'commit', '-q', '--allow-empty', '-m', `empty ${i}`);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForSelector('.scm-commits-section .scm-commit-row:has-text("empty 27")');
    assert.equal(await page.locator('.scm-commits-section .scm-commit-row').count(), 30);
    assert.equal(await page.locator('.scm-commits-section .scm-commit-row.local').count(), 28);
    await page.click('.scm-commits-section button:has-text("Show more")');
    await page.waitForFunction(() => !document.querySelector('.scm-commits-section .scm-more'));
    assert.equal(await page.locator('.scm-commits-section .scm-commit-row').count(), 30);
    await page.locator('.scm-commits-section').scrollIntoViewIfNeeded();
    await shots('commits');
    assert.deepEqual(problems.filter((p) => !/favicon/.test(p)), []);
  });

  it('continues a rebase from the commit button once its conflict is resolved', async () => {
    await idle();
    const start = gitIn(repo, 'rev-parse', '--abbrev-ref', 'HEAD').trim();
    gitIn(repo, 'checkout', '-q', '-b', 'rb-topic');
    put('rb.txt', 'from the topic\n');
    gitIn(repo, 'add', 'rb.txt');
    gitIn(repo, 'commit', '-q', '-m', 'topic side');
    gitIn(repo, 'checkout', '-q', start);
    put('rb.txt', 'from the base\n');
    gitIn(repo, 'add', 'rb.txt');
    gitIn(repo, 'commit', '-q', '-m', 'base side');
    gitIn(repo, 'checkout', '-q', 'rb-topic');
    assert.throws(() => gitIn(repo, 'rebase', '-q', start));
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    const button = page.locator('.scm-commit-button');
    // With the conflict still there the button waits; resolved and staged, it continues.
    await page.waitForFunction(() => document.querySelector('.scm-commit-button')?.textContent?.includes('Resolve 1 Conflict First'));
    assert.equal(await button.isDisabled(), true);
    put('rb.txt', 'both sides, resolved\n');
    gitIn(repo, 'add', 'rb.txt');
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await page.waitForFunction(() => {
      const b = document.querySelector('.scm-commit-button');
      return b?.textContent?.includes('Continue Rebase') && !b.disabled;
    });
    await button.click();
    for (let waited = 0; waited < 15_000 && existsSync(path.join(repo, '.git', 'rebase-merge')); waited += 100) await page.waitForTimeout(100);
    assert.equal(existsSync(path.join(repo, '.git', 'rebase-merge')), false, 'the rebase finished');
    assert.equal(gitIn(repo, 'log', '-1', '--format=%s').trim(), 'topic side');
    assert.equal(readFile('rb.txt'), 'both sides, resolved\n');
    await page.waitForFunction(() => !document.querySelector('.scm-commit-button')?.textContent?.includes('Continue'));
  });

  function readFile(rel) {
    return execFileSync('cat', [path.join(repo, rel)], { encoding: 'utf8' });
  }
});
