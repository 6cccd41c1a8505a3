// The commit graph tab as a person uses it, on a real repository made by git itself: 320
// commits on main with a merged side branch, a tag and a stash, and a change in the working
// tree. The tab pages the history as the list scrolls, finds in the loaded commits and in the
// whole history, shows a commit's details and follows the working tree. Screenshots go to
// test-results/graph.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB, bundle, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'graph');

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { trustFolder } from ${webModule('workspace/index.ts')};
`;

const MAIN_COMMITS = 320;

/** A fast-import stream: `count` commits on main after `from`, one a second from `start`. */
function chain(count, from, start) {
  let s = '';
  for (let i = 0; i < count; i += 1) {
    const text = `Change number ${i + 1}\n`;
    const when = start + i;
    s += `commit refs/heads/main\nauthor Ann Example <ann@example.com> ${when} +0000\ncommitter Ann Example <ann@example.com> ${when} +0000\n`;
    s += `data ${Buffer.byteLength(text)}\n${text}`;
    if (i === 0) s += `from ${from}\n`;
    s += `M 100644 inline notes/n${i % 5}.txt\ndata ${String(i).length + 1}\n${i}\n\n`;
  }
  return s;
}

describe('the commit graph tab', { timeout: 240_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let repo;
  let env;
  const gitIn = (...args) => execFileSync('git', ['-C', repo, ...args], { env, encoding: 'utf8' });
  const E = (fn, arg) => page.evaluate(fn, arg);
  const view = () => page.locator('.graph-view').first();
  const total = () => view().locator('.graph-total').textContent();
  const shots = (name) =>
    takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 300 }) });

  before(async () => {
    profile = makeProfile();
    const config = path.join(profile.env.HOME, '.gitconfig');
    writeFileSync(config, '[user]\n\tname = Ann Example\n\temail = ann@example.com\n[init]\n\tdefaultBranch = main\n');
    env = { ...process.env, ...profile.env, GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' };
    repo = path.join(profile.root, 'project');
    mkdirSync(repo);
    repo = realpathSync(repo);
    gitIn('init', '-q');
    writeFileSync(path.join(repo, 'README.md'), '# Project\n');
    gitIn('add', '-A');
    gitIn('commit', '-q', '-m', 'Start the project');
    gitIn('tag', 'v0.1');
    // A side branch merged back, so that the lanes fork and join.
    gitIn('switch', '-q', '-c', 'feature/parser');
    writeFileSync(path.join(repo, 'parser.txt'), 'parse\n');
    gitIn('add', '-A');
    gitIn('commit', '-q', '-m', 'Add the parser');
    gitIn('switch', '-q', 'main');
    writeFileSync(path.join(repo, 'docs.txt'), 'docs\n');
    gitIn('add', '-A');
    gitIn('commit', '-q', '-m', 'Write the docs');
    gitIn('merge', '-q', '--no-ff', '-m', 'Merge the parser', 'feature/parser');
    execFileSync('git', ['-C', repo, 'fast-import', '--quiet'], {
      env,
      input: chain(MAIN_COMMITS - 4, gitIn('rev-parse', 'HEAD').trim(), 1_700_000_000),
    });
    gitIn('reset', '-q', '--hard', 'main');
    writeFileSync(path.join(repo, 'README.md'), '# Project\n\nStashed words.\n');
    gitIn('stash', 'push', '-q', '-m', 'half-done readme');
    gitIn('tag', 'v1.0');

    server = await startServer({ profile });
    browser = await launchBrowser();
    const { js, css } = await bundle(APP_SOURCE, 'OmbrixApp');
    ({ page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1200, height: 760 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.evaluate(js);
    // The page's own style sheets are those the program was built with; the bundle's hold this tree's.
    await page.addStyleTag({ content: css });
    await page.waitForSelector('.app .statusbar');
    await E((r) => window.OmbrixApp.trustFolder(r), repo);
    await E((folder) => window.OmbrixApp.appStore.getState().set({ folder, extraFolders: [] }), repo);
    await page.waitForFunction((r) => Object.values(window.OmbrixApp.appStore.getState().git.repos).some((x) => x.root === r), repo);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('opens one tab per repository and pages the history as the list scrolls', async () => {
    await E(() => window.OmbrixApp.runCommand('git.graph'));
    await E(() => window.OmbrixApp.runCommand('git.graph'));
    const tabs = await E(() => window.OmbrixApp.appStore.getState().docs.filter((d) => d.kind === 'graph').map((d) => [d.name, d.readonly]));
    assert.deepEqual(tabs, [['Graph · project', true]]);
    await view().locator('.graph-row').first().waitFor();
    assert.equal(await total(), '300+ commits');
    const first = view().locator('.graph-row').first();
    assert.deepEqual(await first.locator('.ref-chip').allTextContents(), [' main', ' v1.0']);
    assert.equal(await first.locator('.graph-summary').textContent(), `Change number ${MAIN_COMMITS - 4}`);
    // Only the rows near the view are drawn.
    assert.ok((await view().locator('.graph-row').count()) < 60);
    await shots('first-page');

    await view().locator('.graph-list').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.waitForFunction(() => document.querySelector('.graph-view .graph-total')?.textContent === '320 commits');
    await view().locator('.graph-list').evaluate((el) => (el.scrollTop = el.scrollHeight));
    const last = view().locator('.graph-row').last();
    await last.locator('.graph-summary', { hasText: 'Start the project' }).waitFor();
    assert.deepEqual(await last.locator('.ref-chip').allTextContents(), [' v0.1']);
    // Two lines meet at the merge's parent: a row with two lanes drawn.
    const merged = view().locator('.graph-row', { has: page.locator('.graph-summary', { hasText: 'Add the parser' }) });
    assert.equal(await merged.locator('circle.dot').getAttribute('cx'), '18');
    await shots('history-end');
  });

  it('shows all branches with the stash above its base, and a commit’s details', async () => {
    await view().locator('button', { hasText: 'All branches' }).click();
    // The list keeps its scroll position over reloads.
    await view().locator('.graph-list').evaluate((el) => (el.scrollTop = 0));
    const stash = view().locator('.graph-row.stash');
    await stash.waitFor();
    await view().locator('.graph-list').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await page.waitForFunction(() => document.querySelector('.graph-view .graph-total')?.textContent === '320 commits');
    await view().locator('.graph-list').evaluate((el) => (el.scrollTop = 0));
    assert.equal(await stash.locator('.graph-summary').textContent(), 'half-done readme');
    assert.ok(await stash.locator('circle.dot.stash').count());
    // The stash stands directly above the commit it was made on.
    const below = view().locator('.graph-row.stash + .graph-row .graph-summary');
    assert.equal(await below.textContent(), `Change number ${MAIN_COMMITS - 4}`);

    await view().locator('.graph-list').evaluate((el) => (el.scrollTop = el.scrollHeight));
    await view().locator('.graph-row', { has: page.locator('.graph-summary', { hasText: /^Merge the parser$/ }) }).click();
    const details = view().locator('.graph-details');
    await details.locator('.graph-files-head', { hasText: '(against the first parent)' }).waitFor();
    assert.equal(await details.locator('.graph-files-head').textContent(), '1 file changed, 1 insertion(+) (against the first parent)');
    assert.equal(await details.locator('dt').nth(1).textContent(), 'Parents');
    assert.equal(await details.locator('.graph-link').count(), 2);
    assert.deepEqual(await details.locator('.graph-file-name').allTextContents(), ['parser.txt']);
    await shots('details');

    // End selects the last row and scrolls to it.
    await view().locator('.graph-list').press('End');
    assert.equal(await view().locator('.graph-row.selected .graph-summary').textContent(), 'Start the project');
    await details.locator('dd', { hasText: 'none (the first commit)' }).waitFor();
    assert.equal(await details.locator('dt').nth(1).textContent(), 'Parent');
  });

  it('finds in the loaded commits and searches the whole history', async () => {
    const find = view().locator('.graph-find');
    await find.fill('number 31');
    assert.equal(await view().locator('.graph-count').textContent(), '8 in 320 loaded');
    await find.press('Enter');
    assert.match(await view().locator('.graph-row.selected .graph-summary').textContent(), /^Change number 31/);
    assert.ok((await view().locator('.graph-row.dimmed').count()) > 0);
    await shots('find');

    // Ctrl+Enter searches all history through git, whatever is loaded.
    await find.fill('PARSER');
    await find.press('Control+Enter');
    const results = view().locator('.graph-results');
    await results.waitFor();
    assert.equal(
      await results.locator('.graph-results-head > span').first().textContent(),
      '2 commits in the whole history match "PARSER" (message, author, branch / tag or id)',
    );
    // Both made within one second: their order is git's.
    assert.deepEqual((await results.locator('.graph-hit .graph-summary').allTextContents()).sort(), ['Add the parser', 'Merge the parser']);
    await shots('search');
    await find.press('Escape');
    assert.equal(await results.count(), 0);

    // A row's menu: its copy entries; a stash row's: its message.
    await view().locator('.graph-list').evaluate((el) => (el.scrollTop = 0));
    await view().locator('.graph-row').nth(1).click({ button: 'right' });
    const menu = page.locator('.graph-menu');
    assert.deepEqual(await menu.locator('.menu-label').allTextContents(), ['Copy Commit Id', 'Copy Message']);
    await shots('menu');
    await page.keyboard.press('Escape');
    await view().locator('.graph-row.stash').click({ button: 'right' });
    assert.deepEqual(await menu.locator('.menu-label').allTextContents(), ['Copy Message']);
    await page.keyboard.press('Escape');
  });

  it('adds the uncommitted row when the working tree changes, without a reload', async () => {
    const before = await view().locator('.graph-row').count();
    writeFileSync(path.join(repo, 'README.md'), '# Project\n\nNew words.\n');
    await E(() => window.OmbrixApp.runCommand('git.refresh'));
    const row = view().locator('.graph-row.uncommitted');
    await row.waitFor();
    assert.equal(await row.locator('.graph-message-cell').textContent(), ' Uncommitted changes (1)');
    assert.ok(await row.locator('circle.dot.hollow').count());
    assert.ok(before > 0);
    await view().locator('.graph-list').evaluate((el) => (el.scrollTop = 0));
    await row.click();
    const pane = view().locator('section[aria-label="Uncommitted changes"]');
    await pane.waitFor();
    assert.equal(await pane.locator('.graph-details-head > span').first().textContent(), 'Uncommitted changes on main');
    assert.deepEqual(await pane.locator('.graph-files-head').allTextContents(), ['Changes (1)']);
    assert.deepEqual(await pane.locator('.graph-file-name').allTextContents(), ['README.md']);
    assert.equal(await pane.locator('.graph-based-on dd').textContent(), gitIn('rev-parse', '--short=7', 'HEAD').trim());
    await shots('uncommitted');
    gitIn('checkout', '--', 'README.md');
    await E(() => window.OmbrixApp.runCommand('git.refresh'));
    await page.waitForFunction(() => !document.querySelector('.graph-view .graph-row.uncommitted'));
  });
});
