// Branches and tags as a person handles them in the real page served by `ombrix --serve`,
// on a real repository with a local bare remote made here: the branch picker and its row
// menu, renaming and deleting branches (the second question for unmerged commits), pushing
// a branch and a tag to the remote, a push the remote refuses, a tag the remote has on
// another commit, and deleting a branch on the remote. What reached the repositories is
// checked with git itself. Screenshots go to test-results/branches.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'branches');
mkdirSync(SHOTS, { recursive: true });

describe('branches and tags through the picker, the row menu and the commands', { timeout: 300_000 }, () => {
  let profile;
  let repo;
  let remote;
  let other;
  let server;
  let browser;
  let page;
  let problems;
  let env;
  const gitAt = (dir, ...args) => execFileSync('git', ['-C', dir, ...args], { env, encoding: 'utf8', stdio: 'pipe' });
  const gitIn = (...args) => gitAt(repo, ...args);
  const commit = (dir, file, text, message) => {
    writeFileSync(path.join(dir, file), text);
    gitAt(dir, 'add', '-A');
    gitAt(dir, 'commit', '-q', '-m', message);
  };
  const localBranches = () => gitIn('for-each-ref', '--format=%(refname:short)', 'refs/heads').trim().split('\n');
  const remoteRefs = () => gitAt(remote, 'for-each-ref', '--format=%(refname)').trim().split('\n');

  const toasts = () => page.locator('.toast .msg').allTextContents();
  async function toastWith(text) {
    await page.waitForFunction((t) => [...document.querySelectorAll('.toast .msg')].some((m) => m.textContent === t), text);
  }
  async function clearToasts() {
    for (const button of await page.locator('.toasts .toast button').all()) await button.click().catch(() => {});
    await page.waitForFunction(() => document.querySelectorAll('.toasts .toast').length === 0);
  }
  async function idle() {
    // Nothing git runs is shown as busy once the action is over.
    await page.waitForFunction(() => !document.querySelector('.branch-picker'));
  }

  /** Runs a command from the palette by its exact title. */
  async function command(title) {
    await page.keyboard.press('Control+Shift+P');
    await page.waitForSelector('.palette input');
    await page.keyboard.type(title.replace('…', ''));
    const row = page.locator('.palette-item', { has: page.locator('.palette-title', { hasText: new RegExp(`^Git: ${title}$`) }) });
    await row.click();
    const picker = await page.waitForSelector('.branch-picker', { timeout: 1000 }).catch(() => null);
    if (picker) await listsIn();
  }

  /**
   * Waits until the picker's lists are in: it takes keys only then (typed earlier, Enter
   * would pick what the loading list held), and shows "Loading…" until then.
   */
  const listsIn = () => page.waitForFunction(() => !/^Loading/.test(document.querySelector('.branch-picker .palette-empty')?.textContent ?? ''));

  /** The picker's rows as "category: title". */
  const pickerRows = () => page.locator('.branch-picker .palette-item .palette-title').allTextContents();
  async function pickerShows(rows) {
    const shown = await page
      .waitForFunction(
        (want) => JSON.stringify([...document.querySelectorAll('.branch-picker .palette-item .palette-title')].map((e) => e.textContent)) === JSON.stringify(want),
        rows,
        { timeout: 5000 },
      )
      .then(() => true, () => false);
    // On a mismatch, the rows and the empty text as they stand.
    if (!shown) assert.deepEqual({ rows: await pickerRows(), empty: await page.locator('.branch-picker .palette-empty').allTextContents() }, { rows, empty: [] });
  }
  async function dialog() {
    await page.waitForSelector('.dialog h2');
    return {
      title: await page.textContent('.dialog h2'),
      text: await page.textContent('.dialog p'),
      buttons: await page.locator('.dialog .actions button').allTextContents(),
    };
  }
  const answer = (label) => page.locator('.dialog .actions button', { hasText: new RegExp(`^${label}$`) }).click();

  const shots = (name, show) =>
    takeShots(page, path.join(SHOTS, name), {
      theme: async (t) => {
        await page.keyboard.press('Escape');
        await page.keyboard.press('Escape');
        await setTheme(page, t, { settleMs: 0 });
      },
      prepare: show,
    });
  // A question stays open while the theme changes under it.
  const dialogShots = (name) =>
    takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'attribute', settleMs: 100 }) });

  before(async () => {
    profile = makeProfile();
    writeFileSync(
      path.join(profile.env.HOME, '.gitconfig'),
      '[user]\n\tname = Branch User\n\temail = branch@example.com\n[init]\n\tdefaultBranch = main\n',
    );
    env = { ...process.env, ...profile.env, GIT_CONFIG_NOSYSTEM: '1' };
    delete env.GIT_DIR;
    remote = path.join(profile.root, 'remote.git');
    repo = path.join(profile.root, 'repo');
    other = path.join(profile.root, 'other');
    mkdirSync(repo);
    repo = realpathSync(repo);
    execFileSync('git', ['init', '-q', '--bare', remote], { env });
    gitIn('init', '-q');
    commit(repo, 'README.md', '# Project\n', 'first');
    gitIn('remote', 'add', 'origin', remote);
    gitIn('push', '-q', '-u', 'origin', 'main');
    gitAt(remote, 'symbolic-ref', 'HEAD', 'refs/heads/main');
    gitIn('remote', 'set-head', 'origin', 'main');
    gitIn('branch', 'topic');
    gitIn('switch', '-q', '-c', 'feature');
    commit(repo, 'feature.txt', 'feature\n', 'feature work');
    gitIn('switch', '-q', 'main');
    execFileSync('git', ['clone', '-q', remote, other], { env });

    const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(appData, { recursive: true });
    writeFileSync(path.join(appData, 'trust.json'), JSON.stringify({ folders: [repo] }));
    server = await startServer({ profile, args: [path.join(repo, 'README.md')] });
    browser = await launchBrowser();
    ({ page, problems } = await openPage(browser, server, { viewport: { width: 1100, height: 700 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.waitForSelector('.tab[aria-label="README.md"]');
    await page.waitForSelector('.cm-editor .cm-content');
    // "Switch Branch…" is offered once the repository's status has been read.
    for (let tries = 0; ; tries++) {
      await page.keyboard.press('Control+Shift+P');
      await page.waitForSelector('.palette input');
      await page.keyboard.type('Switch Branch');
      const offered = await page.locator('.palette-title', { hasText: /^Git: Switch Branch…$/ }).count();
      await page.keyboard.press('Escape');
      await page.waitForSelector('.palette', { state: 'detached' });
      if (offered > 0) break;
      assert.ok(tries < 50, 'the repository was never followed');
      await page.waitForTimeout(200);
    }
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('lists the branches, offers to create a typed name and shows the row menu of a branch', async () => {
    await command('Switch Branch…');
    await page.waitForSelector('.branch-picker');
    assert.equal(await page.getAttribute('.branch-picker input', 'placeholder'), 'Switch to a branch, or type a name to create one…');
    await pickerShows(['feature', 'current: main', 'topic', 'remote: origin/main']);
    await shots('picker-switch', async () => {
      await command('Switch Branch…');
      await pickerShows(['feature', 'current: main', 'topic', 'remote: origin/main']);
    });

    await command('Switch Branch…');
    await page.keyboard.type('new  idea');
    await pickerShows(['Create branch "new-idea" from here']);
    await page.fill('.branch-picker input', 'top');
    await pickerShows(['Create branch "top" from here', 'topic']);

    // The menu key on the active row opens its menu below the row, 236 pixels wide.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Shift+F10');
    const menu = page.locator('.branch-row-menu[aria-label="Actions for topic"]');
    await menu.waitFor();
    assert.deepEqual(await menu.locator('.palette-item').allTextContents(), [
      'Rename Branch…',
      'Set Upstream…',
      'Push topic to origin',
      'Delete Branch…',
      'Copy Branch Name',
    ]);
    assert.equal((await menu.boundingBox()).width, 236);
    assert.equal(await menu.locator('.palette-item').nth(2).getAttribute('title'), 'Publish it on origin and track it there');
    // Escape closes the menu only; a second one the picker.
    await page.keyboard.press('Escape');
    await menu.waitFor({ state: 'detached' });
    assert.equal(await page.locator('.branch-picker').count(), 1);
    await page.keyboard.press('Escape');
    await idle();

    // The current branch's menu, opened by a right click, cannot delete it.
    await command('Switch Branch…');
    await pickerShows(['feature', 'current: main', 'topic', 'remote: origin/main']);
    await page.locator('.branch-picker .palette-item').nth(1).click({ button: 'right' });
    const own = page.locator('.branch-row-menu[aria-label="Actions for main"]');
    await own.waitFor();
    const del = own.locator('.palette-item', { hasText: 'Delete Branch…' });
    assert.equal(await del.isDisabled(), true);
    assert.equal(await del.getAttribute('title'), 'You are on this branch. Switch to another branch first.');
    assert.equal(await own.locator('.palette-item', { hasText: 'Push main to origin/main' }).getAttribute('title'), 'Push its commits without switching to it (never forced)');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await idle();

    await shots('picker-row-menu', async () => {
      await command('Switch Branch…');
      await pickerShows(['feature', 'current: main', 'topic', 'remote: origin/main']);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      await page.locator('.branch-picker .palette-item.active').hover();
      await page.keyboard.press('Shift+F10');
      await page.locator('.branch-row-menu').waitFor();
    });
  });

  it('renames a branch from its row menu, the new name typed with blanks', async () => {
    await command('Switch Branch…');
    await pickerShows(['feature', 'current: main', 'topic', 'remote: origin/main']);
    await page.locator('.branch-picker .palette-item', { hasText: 'topic' }).hover();
    await page.locator('button[aria-label="Actions for topic"]').click();
    await page.locator('.branch-row-menu .palette-item', { hasText: 'Rename Branch…' }).click();
    // The picker asks for the new name, the old one selected so that typing replaces it.
    await page.waitForFunction(() => document.querySelector('.branch-picker input')?.placeholder === 'New name for "topic"…');
    assert.equal(await page.inputValue('.branch-picker input'), 'topic');
    // The step reads the branches afresh.
    await listsIn();
    assert.equal(await page.textContent('.branch-picker .palette-empty'), 'Type a new name for "topic"');
    await page.keyboard.type('FEATURE');
    assert.equal(await page.textContent('.branch-picker .palette-empty'), 'A branch named "feature" already exists.');
    await page.fill('.branch-picker input', 'topic  two');
    await pickerShows(['Rename "topic" to "topic-two"']);
    await shots('picker-new-name', async () => {
      await command('Rename Branch…');
      await pickerShows(['current: main', 'feature', 'topic']);
      await page.keyboard.type('topic');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('.branch-picker input')?.placeholder === 'New name for "topic"…');
      await page.keyboard.type('topic  two');
      await pickerShows(['Rename "topic" to "topic-two"']);
    });
    await command('Rename Branch…');
    await page.keyboard.type('topic');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.branch-picker input')?.placeholder === 'New name for "topic"…');
    await page.keyboard.type('topic  two');
    await pickerShows(['Rename "topic" to "topic-two"']);
    await page.keyboard.press('Enter');
    await toastWith('Renamed topic to topic-two');
    assert.deepEqual(localBranches(), ['feature', 'main', 'topic-two']);
    await clearToasts();
  });

  it('deletes a merged branch after one question, an unmerged one after two', async () => {
    await command('Delete Branch…');
    assert.equal(await page.getAttribute('.branch-picker input', 'placeholder'), 'Delete which branch?');
    await pickerShows(['feature', 'topic-two']);
    await page.keyboard.type('two');
    await page.keyboard.press('Enter');
    let asked = await dialog();
    assert.equal(asked.title, 'Delete branch "topic-two"?');
    assert.match(asked.text, /^All its commits are in "main", so nothing is lost\. The branch on a remote, if there is one, is not touched\.$/);
    assert.deepEqual(asked.buttons, ['Delete Branch', 'Cancel']);
    await answer('Delete Branch');
    const tip = gitAt(repo, 'rev-parse', '--short', 'main').trim();
    await toastWith(`Deleted branch topic-two (was ${tip})`);
    assert.deepEqual(localBranches(), ['feature', 'main']);
    await clearToasts();

    await command('Delete Branch…');
    await pickerShows(['feature']);
    await page.keyboard.press('Enter');
    asked = await dialog();
    assert.equal(asked.title, 'Delete branch "feature"?');
    assert.equal(asked.text, '1 commit on "feature" is not in "main": you are asked once more before it is lost. The branch on a remote, if there is one, is not touched.');
    await dialogShots('delete-question');
    await answer('Delete Branch');
    asked = await dialog();
    const short = gitIn('rev-parse', '--short', 'feature').trim();
    assert.equal(asked.title, 'Delete "feature" and lose 1 commit?');
    assert.equal(asked.text, `1 commit on "feature" is not in "main". Deleting the branch leaves it on no branch. Its last commit is ${short}, should you need it back.`);
    assert.deepEqual(asked.buttons, ['Delete Anyway', 'Cancel']);
    // Cancel keeps the branch.
    await answer('Cancel');
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.deepEqual(localBranches(), ['feature', 'main']);

    await command('Delete Branch…');
    await pickerShows(['feature']);
    await page.keyboard.press('Enter');
    await dialog();
    await answer('Delete Branch');
    await page.waitForFunction(() => document.querySelector('.dialog h2')?.textContent === 'Delete "feature" and lose 1 commit?');
    await answer('Delete Anyway');
    await toastWith(`Deleted branch feature (was ${short})`);
    assert.deepEqual(localBranches(), ['main']);
    assert.deepEqual(problems, []);
    await clearToasts();
  });

  it('pushes a new branch to the remote and tracks it there, then deletes it on the remote', async () => {
    gitIn('branch', 'publish');
    await command('Push Branch…');
    assert.equal(await page.getAttribute('.branch-picker input', 'placeholder'), 'Push which branch?');
    await pickerShows(['current: main', 'publish']);
    await page.keyboard.type('pub');
    await page.keyboard.press('Enter');
    await toastWith('Pushed publish to origin; it now tracks origin/publish');
    assert.ok(remoteRefs().includes('refs/heads/publish'));
    assert.equal(gitIn('rev-parse', '--abbrev-ref', 'publish@{upstream}').trim(), 'origin/publish');
    await clearToasts();

    await command('Push Branch…');
    await pickerShows(['current: main', 'publish']);
    await page.keyboard.type('pub');
    await page.keyboard.press('Enter');
    await toastWith('publish is already up to date on origin');
    await clearToasts();

    await command('Delete Remote Branch…');
    await pickerShows(['origin/main', 'origin/publish']);
    await page.keyboard.type('publish');
    await page.keyboard.press('Enter');
    const asked = await dialog();
    assert.equal(asked.title, 'Delete "publish" from origin?');
    assert.equal(
      asked.text,
      `This deletes the branch "publish" in the remote repository origin (${remote}), for everyone who uses it. Your local branches are kept.`,
    );
    assert.deepEqual(asked.buttons, ['Delete from origin', 'Cancel']);
    await dialogShots('remote-delete-question');
    await answer('Delete from origin');
    const was = gitIn('rev-parse', '--short', 'publish').trim();
    await toastWith(`Deleted publish from origin (was ${was})`);
    assert.ok(!remoteRefs().includes('refs/heads/publish'));
    assert.deepEqual(localBranches(), ['main', 'publish']);
    await clearToasts();

    // The remote's default branch is refused before anything is sent.
    await command('Delete Remote Branch…');
    await pickerShows(['origin/main']);
    await page.keyboard.press('Enter');
    await toastWith("main is origin's default branch.");
    assert.ok(remoteRefs().includes('refs/heads/main'));
    await clearToasts();
  });

  it('offers a pull when the remote refuses the current branch, a switch for another branch', async () => {
    commit(other, 'other.txt', 'from elsewhere\n', 'elsewhere');
    gitAt(other, 'push', '-q', 'origin', 'main');
    commit(repo, 'mine.txt', 'mine\n', 'mine');
    const remoteTip = gitAt(remote, 'rev-parse', 'main').trim();

    await command('Push Branch…');
    await pickerShows(['current: main', 'publish']);
    await page.keyboard.press('Enter');
    let asked = await dialog();
    assert.equal(asked.title, 'origin did not accept main');
    assert.match(asked.text, /^origin\/main has commits that "main" does not have\. Pull, then push again\.\n\n.*\[rejected\]/s);
    assert.deepEqual(asked.buttons, ['Pull', 'Close']);
    await dialogShots('refused-push');
    await answer('Close');
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.equal(gitAt(remote, 'rev-parse', 'main').trim(), remoteTip);

    // Another branch that the remote refuses: the offer is to switch to it first.
    gitIn('push', '-q', 'origin', 'publish');
    commit(other, 'later.txt', 'later\n', 'later');
    gitAt(other, 'push', '-q', 'origin', 'main:publish');
    gitIn('branch', '-f', 'publish', 'main');
    await command('Push Branch…');
    await page.keyboard.type('publish');
    await page.keyboard.press('Enter');
    asked = await dialog();
    assert.equal(asked.title, 'origin did not accept publish');
    assert.match(asked.text, /^origin\/publish has commits that "publish" does not have\. Switch to "publish" and pull, then push again\./);
    assert.deepEqual(asked.buttons, ['Switch to publish', 'Close']);
    await answer('Close');
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.equal(gitIn('rev-parse', '--abbrev-ref', 'HEAD').trim(), 'main');
  });

  it('pushes a tag, refuses to overwrite a tag the remote has on another commit, and deletes a tag', async () => {
    gitIn('tag', 'v1');
    await command('Push Tag…');
    assert.equal(await page.getAttribute('.branch-picker input', 'placeholder'), 'Push which tag to origin?');
    await pickerShows(['v1']);
    await page.keyboard.press('Enter');
    await toastWith('Pushed tag v1 to origin');
    assert.ok(remoteRefs().includes('refs/tags/v1'));
    await clearToasts();

    gitAt(other, 'fetch', '-q', 'origin');
    gitAt(other, 'tag', 'v2', 'origin/main');
    gitAt(other, 'push', '-q', 'origin', 'v2');
    gitIn('tag', 'v2', 'main~1');
    const remoteV2 = gitAt(remote, 'rev-parse', 'refs/tags/v2').trim();
    await command('Push Tag…');
    await page.keyboard.type('v2');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => [...document.querySelectorAll('.toast .msg')].some((m) => m.textContent.startsWith('origin already has')));
    const [text] = (await toasts()).filter((t) => t.startsWith('origin already has'));
    assert.match(text, /^origin already has a tag v2 on another commit\. Ombrix does not overwrite tags on a remote\.\n\n.*\[rejected\]/s);
    assert.equal(gitAt(remote, 'rev-parse', 'refs/tags/v2').trim(), remoteV2);
    await shots('tag-exists', async () => {
      await command('Push Tag…');
      await page.keyboard.type('v2');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => [...document.querySelectorAll('.toast .msg')].some((m) => m.textContent.startsWith('origin already has')));
    });
    await clearToasts();

    await command('Delete Tag…');
    assert.equal(await page.getAttribute('.branch-picker input', 'placeholder'), 'Delete which tag?');
    await page.keyboard.type('v1');
    await page.keyboard.press('Enter');
    const asked = await dialog();
    const sha = gitIn('rev-parse', '--short', 'v1').trim();
    assert.equal(asked.title, 'Delete tag "v1"?');
    assert.equal(asked.text, `Removes the tag from this computer. The commit ${sha} and its branch are not changed. If the tag was pushed, the remote keeps its copy.`);
    await answer('Delete Tag');
    await toastWith(`Deleted tag v1 (was ${sha})`);
    assert.equal(gitIn('tag', '--list', 'v1').trim(), '');
    assert.ok(remoteRefs().includes('refs/tags/v1'));
    assert.deepEqual(problems, []);
  });

  it('creates a typed branch from the picker and switches to it, then back through the picker', async () => {
    const head = () => gitIn('rev-parse', '--abbrev-ref', 'HEAD').trim();
    async function headBecomes(name) {
      for (let waited = 0; waited < 15_000 && head() !== name; waited += 100) await page.waitForTimeout(100);
      assert.equal(head(), name);
    }
    const tip = gitIn('rev-parse', 'HEAD').trim();
    await command('Switch Branch…');
    await page.keyboard.type('from picker');
    await pickerShows(['Create branch "from-picker" from here']);
    await page.keyboard.press('Enter');
    await headBecomes('from-picker');
    assert.equal(gitIn('rev-parse', 'from-picker').trim(), tip);
    await idle();

    await command('Switch Branch…');
    await page.keyboard.type('main');
    await page.waitForFunction(() => document.querySelector('.branch-picker .palette-item .palette-title')?.textContent === 'main');
    await page.keyboard.press('Enter');
    await headBecomes('main');
    assert.deepEqual(problems, []);
  });
});
