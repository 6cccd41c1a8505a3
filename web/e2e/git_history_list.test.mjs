// The history list and the message strip of the commit graph tab as a person uses them: the
// list opened from a commit's menu, a plan made with the keys (a move, a reword typed in its
// box, a squash and a drop) and run against a real repository, the discard question, a list
// opened again, a rewrite stopped on a conflict, and a reword and a squash typed in the strip.
// What reaches the repository is checked with git itself. Screenshots go to
// test-results/git-history-list.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB, bundle, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'git-history-list');

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
`;

describe('history list and message strip', { timeout: 240_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let env;
  let repo;
  const gitIn = (...args) => execFileSync('git', ['-C', repo, ...args], { env, encoding: 'utf8' }).trim();
  const E = (fn, arg) => page.evaluate(fn, arg);
  const shots = (name) =>
    takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 300 }) });
  const commit = (file, text, message) => {
    writeFileSync(path.join(repo, file), text);
    gitIn('add', '-A');
    gitIn('commit', '-q', '-m', message);
    return gitIn('rev-parse', 'HEAD');
  };
  const subjects = () => gitIn('log', '--format=%s').split('\n');
  const editor = () => page.locator('.history-editor');
  const row = (summary) => page.locator('.history-row', { has: page.locator('.history-message', { hasText: new RegExp(`^${summary}$`) }) });
  const actions = () => page.locator('.history-row .select-label').allTextContents();
  const messages = () => page.locator('.history-row .history-message').allTextContents();
  async function dialog(title) {
    await page.waitForSelector(`.dialog:has(#dialog-title:text-is("${title}"))`);
    return page.locator('.dialog');
  }
  async function settled() {
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().git.busy === null);
  }
  async function refreshed() {
    const tip = gitIn('rev-parse', 'HEAD');
    await E(() => window.OmbrixApp.runCommand('git.refresh'));
    await page.waitForFunction(
      (t) => Object.values(window.OmbrixApp.appStore.getState().git.repos)[0]?.head?.startsWith(t.slice(0, 7)) ?? false,
      tip,
    );
  }
  // The commit's menu in the graph, and one of its entries.
  async function menuEntry(summary, label) {
    await E(() => window.OmbrixApp.runCommand('git.graph'));
    const r = page.locator('.graph-row', { has: page.locator('.graph-summary', { hasText: new RegExp(`^${summary}$`) }) }).first();
    await r.waitFor();
    await r.click({ button: 'right' });
    return page.locator('.graph-menu [role="menuitem"]', { has: page.locator('.menu-label', { hasText: label }) }).first();
  }
  async function openListFrom(summary) {
    await (await menuEntry(summary, /^Edit History from Here…$/)).click();
    await editor().waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains('history-list'));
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
    mkdirSync(repo);
    repo = realpathSync(repo);
    gitIn('init', '-q');
    for (const name of ['Base', 'One', 'Two', 'Three', 'Four', 'Five']) commit(`${name.toLowerCase()}.txt`, `${name}\n`, name);

    server = await startServer({ profile });
    browser = await launchBrowser();
    const { js, css } = await bundle(APP_SOURCE, 'OmbrixApp');
    ({ page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1100, height: 640 } }));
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

  it('makes a plan with the keys, a move, a reword, a squash and a drop, and runs it', async () => {
    await refreshed();
    const one = gitIn('rev-parse', '--short', 'HEAD~4');
    await openListFrom('Two');
    assert.equal(await page.locator('.history-title').textContent(), `Edit history of main: 4 commits since ${one}`);
    assert.equal(await page.locator('.history-foot-text').textContent(), `${one} One and earlier commits are not changed`);
    assert.deepEqual(await messages(), ['Five', 'Four', 'Three', 'Two']);
    assert.equal(await page.locator('.history-foot button:text-is("Run")').getAttribute('title'), 'Nothing is changed yet');
    // The search field and the graph's rows give way to the list.
    assert.equal(await page.locator('.graph-find').isVisible(), false);
    assert.equal(await page.locator('.graph-list').isVisible(), false);

    // Three up above Four, then reworded in its box.
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Alt+ArrowUp');
    assert.deepEqual(await messages(), ['Five', 'Three', 'Four', 'Two']);
    await page.keyboard.press('r');
    const box = page.locator('textarea[aria-label^="New message for"]');
    await box.waitFor();
    assert.equal(await box.evaluate((el) => [el.selectionStart, el.value.length, document.activeElement === el].join()), '5,5,true');
    await page.keyboard.type(' again');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.activeElement?.classList.contains('history-list'));
    assert.equal(await box.count(), 0);
    assert.equal(await row('Three again').locator('.history-badge').first().textContent(), 'reworded');
    assert.equal(await row('Three again').locator('.history-message').getAttribute('title'), 'Was: Three');

    // Four squashed into Two, which then shows its joined message for good; Five dropped.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('s');
    const joined = page.locator('textarea[aria-label^="Message for"]');
    assert.equal(await joined.inputValue(), 'Two\n\nFour');
    assert.equal(await row('Two').locator('.history-badge').textContent(), '+1');
    await page.keyboard.press('Home');
    await page.keyboard.press('d');
    // S on the last row changes nothing; nor does Alt+Down there.
    await page.keyboard.press('End');
    await page.keyboard.press('s');
    await page.keyboard.press('Alt+ArrowDown');
    assert.deepEqual(await actions(), ['Drop', 'Reword', 'Squash', 'Pick']);
    assert.equal(await row('Four').locator('.history-folds').getAttribute('title'), `Folds into ${gitIn('rev-parse', '--short', 'HEAD~3')} Two`);
    await shots('plan');

    await page.keyboard.press('Control+Enter');
    const question = await dialog('Rewrite 4 commits on main?');
    const text = await question.locator('#dialog-message').textContent();
    assert.match(text, /Five \(dropped\)/);
    assert.match(text, /Three \(reworded to "Three again"\)/);
    await question.locator('.actions button:has-text("Rewrite 4 Commits")').click();
    await settled();
    await editor().waitFor({ state: 'detached' });
    assert.deepEqual(subjects(), ['Three again', 'Two', 'One', 'Base']);
    assert.equal(gitIn('log', '-1', '--format=%B', 'HEAD~1'), 'Two\n\nFour');
    assert.equal(gitIn('show', '--format=', '--name-only', 'HEAD~1'), 'four.txt\ntwo.txt');
    assert.equal(gitIn('ls-files'), 'base.txt\nfour.txt\none.txt\nthree.txt\ntwo.txt');
  });

  it('asks before a changed list is discarded; a list opened again starts afresh', async () => {
    await refreshed();
    await openListFrom('One');
    // Unchanged: Escape closes at once.
    await page.keyboard.press('Escape');
    await editor().waitFor({ state: 'detached' });

    await openListFrom('One');
    await page.keyboard.press('d');
    assert.equal(await page.locator('.history-foot button:text-is("Reset List")').isEnabled(), true);
    await E(() => window.OmbrixApp.runCommand('git.editHistory'));
    await page.waitForFunction(() => [...document.querySelectorAll('.history-row .select-label')].every((e) => e.textContent === 'Pick'));
    assert.equal((await actions()).length, 4);

    // A row dragged by its handle below the next one.
    const handle = await row('Three again').locator('.history-handle').boundingBox();
    const below = await row('Two').boundingBox();
    await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
    await page.mouse.down();
    await page.mouse.move(handle.x + handle.width / 2, below.y + below.height * 0.75, { steps: 4 });
    assert.equal(await page.locator('.history-row.drop-below').count(), 1);
    await page.mouse.up();
    assert.deepEqual(await messages(), ['Two', 'Three again', 'One', 'Base']);
    await page.locator('.history-foot button:text-is("Reset List")').click();
    assert.deepEqual(await messages(), ['Three again', 'Two', 'One', 'Base']);
    // Reword chosen in a row's selector opens its box at once, the cursor after the message.
    await row('Two').locator('.select-control').click();
    await page.locator('.select-flyout [role="option"]', { hasText: /^Reword/ }).click();
    const box = page.locator('textarea[aria-label^="New message for"]');
    await page.waitForFunction(() => document.activeElement?.tagName === 'TEXTAREA');
    assert.deepEqual(await box.evaluate((el) => [el.selectionStart, el.value]), [9, 'Two\n\nFour']);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.activeElement?.classList.contains('history-list'));
    // The first commit dropped and the one above it folded: nothing is left to fold into.
    await page.keyboard.press('End');
    await page.keyboard.press('d');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('s');
    assert.equal(await row('One').locator('.history-problem').textContent(), 'Nothing below to fold into: choose Pick or move it up');
    assert.equal(await page.locator('.history-foot button:text-is("Run")').getAttribute('title'), 'Fix the marked rows first');
    assert.equal(await page.locator('.history-title').textContent(), 'Edit history of main: 4 commits');
    assert.equal(await page.locator('.history-foot-text').textContent(), 'This is the whole history of main');
    await E(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));
    await shots('problem');
    await page.keyboard.press('Escape');
    const question = await dialog('Discard this plan?');
    assert.equal(await question.locator('#dialog-message').textContent(), 'Nothing has been rewritten. The choices you made in the list are forgotten.');
    await question.locator('.actions button:has-text("Keep Editing")').click();
    assert.equal(await editor().isVisible(), true);
    await page.locator('.history-foot button:text-is("Cancel")').click();
    await (await dialog('Discard this plan?')).locator('.actions button:has-text("Discard")').click();
    await editor().waitFor({ state: 'detached' });
    assert.deepEqual(subjects(), ['Three again', 'Two', 'One', 'Base']);
  });

  it('a branch that moved under the list rewrites nothing and opens the list afresh', async () => {
    await refreshed();
    await openListFrom('Two');
    await page.keyboard.press('d');
    commit('late.txt', 'late\n', 'Late');
    const tip = gitIn('rev-parse', 'HEAD');
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => [...document.querySelectorAll('.history-row .history-message')].some((e) => e.textContent === 'Late'));
    assert.deepEqual(await messages(), ['Late', 'Three again', 'Two']);
    assert.deepEqual(await actions(), ['Pick', 'Pick', 'Pick']);
    assert.ok((await E(() => window.OmbrixApp.appStore.getState().toasts.map((t) => t.message))).includes(
      'main has changed since this list was opened. Nothing was rewritten.',
    ));
    assert.equal(gitIn('rev-parse', 'HEAD'), tip);
    await page.keyboard.press('Escape');
    await editor().waitFor({ state: 'detached' });
    gitIn('reset', '-q', '--hard', 'HEAD~1');
  });

  it('a rewrite stopped on a conflict closes the list', async () => {
    commit('g.txt', '1\n', 'G one');
    commit('g.txt', '2\n', 'G two');
    await refreshed();
    const tip = gitIn('rev-parse', 'HEAD');
    await openListFrom('G one');
    await page.keyboard.press('Alt+ArrowDown');
    await page.keyboard.press('Control+Enter');
    await (await dialog('Rewrite 2 commits on main?')).locator('.actions button:has-text("Rewrite 2 Commits")').click();
    await settled();
    await editor().waitFor({ state: 'detached' });
    assert.equal(await E(() => Object.values(window.OmbrixApp.appStore.getState().git.repos)[0].operation), 'rebase');
    gitIn('rebase', '--abort');
    assert.equal(gitIn('rev-parse', 'HEAD'), tip);
  });

  it('rewords and squashes from the strip above the graph', async () => {
    await refreshed();
    await E(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));
    await (await menuEntry('G two', /^Reword Message…$/)).click();
    const box = page.locator('textarea[aria-label="New commit message"]');
    await box.waitFor();
    const strip = page.locator('.history-message-strip');
    assert.match(await strip.locator('label').textContent(), /^New message for \w{7}:$/);
    const reword = strip.locator('button:text-is("Reword")');
    assert.equal(await reword.isDisabled(), true);
    assert.equal(await reword.getAttribute('title'), 'Reword (Ctrl+Enter); asks first');
    // The text is selected: typing replaces it.
    await page.keyboard.type('G two, better');
    assert.equal(await reword.isEnabled(), true);
    await shots('reword-strip');
    await page.keyboard.press('Control+Enter');
    await (await dialog('Reword this commit?')).locator('.actions button:has-text("Reword")').click();
    await settled();
    await strip.waitFor({ state: 'detached' });
    assert.equal(subjects()[0], 'G two, better');

    await refreshed();
    await (await menuEntry('G two, better', /^Squash into Parent…$/)).click();
    const squashBox = page.locator('textarea[aria-label="Message of the combined commit"]');
    await squashBox.waitFor();
    assert.equal(await squashBox.inputValue(), 'G one\n\nG two, better');
    assert.match(await strip.locator('label').textContent(), /^Message for \w{7} \+ \w{7}:$/);
    await shots('squash-strip');
    await page.keyboard.press('Control+Enter');
    await (await dialog('Squash into the parent?')).locator('.actions button:has-text("Squash")').click();
    await settled();
    await strip.waitFor({ state: 'detached' });
    assert.deepEqual(subjects().slice(0, 2), ['G one', 'Three again']);
    assert.equal(gitIn('log', '-1', '--format=%B'), 'G one\n\nG two, better');
    assert.equal(gitIn('show', 'HEAD:g.txt'), '2');
  });

  it('offers Undo only on the tip, and gives each entry its hint', async () => {
    await refreshed();
    const tipEntry = await menuEntry('G one', /^Undo Last Commit…$/);
    assert.equal(await tipEntry.getAttribute('title'), 'Take this commit back and keep its changes staged (asks first)');
    await page.keyboard.press('Escape');
    await menuEntry('Two', /^Drop Commit…$/);
    const labels = await page.locator('.graph-menu .menu-label').allTextContents();
    assert.ok(!labels.includes('Undo Last Commit…'));
    assert.ok(labels.includes('Reword Message…') && labels.includes('Squash into Parent…'));
    await page.keyboard.press('Escape');
  });
});
