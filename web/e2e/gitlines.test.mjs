// Git inside the editor, as a person uses it, against the real program and a real
// repository: change markers with their peek and revert, a diff3 merge conflict
// resolved from its bar, lines and a change staged from a compare tab (Ctrl+K L and
// the change bar), the stale refusal when the file changed behind the comparison, and
// inline blame. Screenshots go to test-results/gitlines.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB, bundle, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'gitlines');

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { closeAll, openPath, saveDocument } from ${webModule('documents/index.ts')};
export { editor, lineChangesOf, conflictsOf } from ${webModule('editor/index.ts')};
export { openChangeCompare } from ${webModule('git/index.ts')};
export * as compare from ${webModule('compare/index.ts')};
`;

const numbered = (n, change = {}) => Array.from({ length: n }, (_, i) => change[i + 1] ?? `line ${i + 1}`);

describe('git in the editor', { timeout: 300_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let repo;
  let env;
  const gitIn = (...args) => execFileSync('git', ['-C', repo, ...args], { env, encoding: 'utf8' });
  const E = (fn, arg) => page.evaluate(fn, arg);
  const run = (id, arg) => E(([id, arg]) => window.OmbrixApp.runCommand(id, arg), [id, arg]);
  const toasts = () => E(() => window.OmbrixApp.appStore.getState().toasts.map((t) => t.message));
  const shots = (name, options = {}) =>
    takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 300 }), ...options });
  const docText = (id) => E((id) => window.OmbrixApp.editor.textOf(id), id);
  const changes = (id) => E((id) => window.OmbrixApp.lineChangesOf(window.OmbrixApp.editor.stateOf(id)), id);

  async function open(file) {
    const record = await E((p) => window.OmbrixApp.openPath(p), path.join(repo, file));
    await page.waitForSelector('.editor-host:not([hidden]) .cm-content');
    return record.id;
  }

  async function closeAll() {
    await E(() => {
      const s = window.OmbrixApp.appStore.getState();
      for (const d of s.docs) s.updateDoc(d.id, { dirty: false });
      return window.OmbrixApp.closeAll();
    });
    await E(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));
  }

  async function refreshed() {
    await run('git.refresh');
    await page.waitForFunction(() => !window.OmbrixApp.appStore.getState().git.busy);
  }

  before(async () => {
    profile = makeProfile();
    const config = path.join(profile.env.HOME, '.gitconfig');
    writeFileSync(
      config,
      '[user]\n\tname = Page User\n\temail = page@example.com\n[init]\n\tdefaultBranch = main\n[merge]\n\tconflictStyle = diff3\n',
    );
    env = { ...process.env, ...profile.env, GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' };
    repo = path.join(profile.root, 'repo');
    mkdirSync(repo);
    repo = realpathSync(repo);
    gitIn('init', '-q');
    writeFileSync(path.join(repo, 'a.txt'), numbered(30).join('\n') + '\n');
    writeFileSync(path.join(repo, 'b.txt'), numbered(12).join('\n') + '\n');
    writeFileSync(path.join(repo, 'conflict.txt'), ['top', 'shared', 'bottom'].join('\n') + '\n');
    gitIn('add', '-A');
    gitIn('commit', '-q', '-m', 'First version of the files');
    const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(appData, { recursive: true });
    writeFileSync(path.join(appData, 'settings.json'), JSON.stringify({ trustAllFolders: true }));
    // The server's environment reaches git: the same configuration as the test's own.
    Object.assign(profile.env, { GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' });
    server = await startServer({ profile, args: [repo] });
    browser = await launchBrowser();
    const { js, css } = await bundle(APP_SOURCE, 'OmbrixApp');
    ({ page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1100, height: 640 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    // The style sheets of the interface as bundled here, over those the program serves.
    await page.addStyleTag({ content: css });
    await page.evaluate(js);
    await page.waitForSelector('.app .statusbar');
    // The folder opens with the Explorer over the editor: put it away.
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().folder !== null);
    await page.waitForSelector('.tree-row, [role="treeitem"]');
    await run('view.toggleSidebar');
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('marks the changed lines, peeks at the committed text and puts it back', async () => {
    const changed = numbered(30, { 5: 'line five, edited' });
    changed.splice(20, 0, 'a new line after 20');
    changed.splice(26, 1); // line 26 goes
    writeFileSync(path.join(repo, 'a.txt'), changed.join('\n') + '\n');
    const id = await open('a.txt');
    await refreshed();
    await page.waitForFunction(() => document.querySelectorAll('.cm-git-gutter .cm-git-mark').length === 3);
    assert.deepEqual(
      (await changes(id)).map((c) => [c.kind, c.first, c.last]),
      [['modified', 5, 5], ['added', 21, 21], ['deleted', 27, 26]],
    );

    // A press on the mark of line 5 opens the peek with the committed line.
    const mark = page.locator('.editor-host:not([hidden]) .cm-git-gutter .cm-gutterElement:has(.cm-git-modified)');
    await mark.click();
    const peek = page.locator('.cm-git-peek');
    await peek.waitFor();
    assert.equal(await peek.locator('.cm-git-peek-title').textContent(), 'Changed lines · change 1 of 3 (since the last commit)');
    assert.equal(await peek.locator('.cm-git-peek-body').textContent(), 'line 5');
    await shots('peek');

    // Next goes to the added line, whose peek says what Revert does.
    await peek.locator('button[title="Next change"]').click();
    await page.waitForFunction(() => document.querySelector('.cm-git-peek-title')?.textContent.includes('change 2 of 3'));
    assert.equal(await peek.locator('.cm-git-peek-note').textContent(), 'These lines are new; Revert removes them.');
    await peek.locator('button[title="Put back the committed text of this change"]').click();
    await peek.waitFor({ state: 'detached' });
    assert.equal((await changes(id)).length, 2);

    // Escape closes an open peek; typing adds a mark at once.
    await mark.click();
    await peek.waitFor();
    await page.keyboard.press('Escape');
    await peek.waitFor({ state: 'detached' });
    await E((id) => window.OmbrixApp.editor.dispatchTo(id, { changes: { from: 0, insert: 'first\n' } }), id);
    assert.deepEqual((await changes(id)).map((c) => [c.kind, c.first]), [['added', 1], ['modified', 6], ['deleted', 27]]);
    await E((id) => (window.OmbrixApp.editor.viewOf(id).scrollDOM.scrollTop = 0), id);
    await shots('markers');
    await closeAll();
    gitIn('checkout', '--', 'a.txt');
  });

  it('resolves a diff3 conflict from its bar', async () => {
    gitIn('checkout', '-q', '-b', 'topic');
    writeFileSync(path.join(repo, 'conflict.txt'), ['top', 'theirs', 'bottom'].join('\n') + '\n');
    gitIn('commit', '-q', '-am', 'Topic side');
    gitIn('checkout', '-q', 'main');
    writeFileSync(path.join(repo, 'conflict.txt'), ['top', 'ours', 'bottom'].join('\n') + '\n');
    gitIn('commit', '-q', '-am', 'Main side');
    assert.throws(() => gitIn('merge', '-q', 'topic'));
    const id = await open('conflict.txt');
    const bar = page.locator('.cm-conflict-bar');
    await bar.waitFor();
    assert.match(await bar.textContent(), /^Conflict 1 of 1Accept CurrentAccept IncomingAccept Both/);
    assert.equal(await bar.locator('button', { hasText: 'Accept Current' }).getAttribute('title'), 'Keep Current (HEAD): what your branch has');
    assert.equal(await page.locator('.cm-line.cm-conflict-base:not(.cm-conflict-mark)').count(), 1);
    await shots('conflict');
    // Compare shows the two sides of the block in a preview tab.
    await bar.locator('button', { hasText: 'Compare' }).click();
    await page.waitForSelector('.compare-view:not([hidden]) .cm-mergeView');
    const sides = await E(() => window.OmbrixApp.compare.diffOf(window.OmbrixApp.appStore.getState().activeId));
    assert.deepEqual([sides.left.label, sides.left.text, sides.right.label, sides.right.text], [
      'conflict.txt · conflict 1 · current', 'ours', 'conflict.txt · conflict 1 · incoming', 'theirs',
    ]);
    await E((id) => window.OmbrixApp.appStore.getState().setActive(id), id);
    await bar.waitFor();
    await bar.locator('button', { hasText: 'Accept Incoming' }).click();
    assert.equal(await docText(id), 'top\ntheirs\nbottom\n');
    assert.equal(await page.locator('.cm-conflict-bar').count(), 0);
    assert.equal(await E(() => window.OmbrixApp.saveDocument()), true);
    assert.equal(readFileSync(path.join(repo, 'conflict.txt'), 'utf8'), 'top\ntheirs\nbottom\n');
    gitIn('commit', '-q', '-am', 'Merge topic');
    await closeAll();
  });

  async function openChanges(file) {
    await refreshed();
    const where = path.join(repo, file);
    await page.waitForFunction((p) => window.OmbrixApp.appStore.getState().git.files[p], where);
    const status = await E((p) => window.OmbrixApp.appStore.getState().git.files[p], where);
    await E(([s]) => window.OmbrixApp.openChangeCompare(s, false), [status]);
    await page.waitForSelector('.compare-view:not([hidden]) .diff-hunk-bar');
    return E(() => window.OmbrixApp.appStore.getState().activeId);
  }

  it('stages a line with Ctrl+K L and a change from its bar, and reloads a stale comparison', async () => {
    writeFileSync(path.join(repo, 'b.txt'), numbered(12, { 2: 'two A', 3: 'three A', 9: 'nine B' }).join('\n') + '\n');
    const tab = await openChanges('b.txt');
    assert.equal(await page.locator('.compare-view:not([hidden]) .diff-hunk-bar').count(), 2);
    assert.deepEqual(
      await page.locator('.compare-view:not([hidden]) .diff-hunk-bar').first().locator('button').allTextContents(),
      ['Stage Change', 'Discard Change'],
    );
    const stageLines = page.locator('.compare-view:not([hidden]) button[aria-label="Stage Selected Lines"]');
    await shots('changes-compare');

    // The cursor on line 3 of the right side: Ctrl+K L stages that line alone.
    await E((tab) => {
      const view = window.OmbrixApp.compare.diffViews.get(tab).right;
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.line(3).from + 2 } });
    }, tab);
    await page.waitForFunction(() => !document.querySelector('.compare-view:not([hidden]) button[aria-label="Stage Selected Lines"]').disabled);
    await page.keyboard.press('Control+K');
    await page.keyboard.press('L');
    await page.waitForFunction(() => window.OmbrixApp.compare.diffOf(window.OmbrixApp.appStore.getState().activeId)?.left.text.includes('three A'));
    assert.equal(gitIn('diff', '--cached', '--no-color', '-U0').split('\n').filter((l) => /^[-+][^-+]/.test(l)).join('|'), '-line 3|+three A');
    assert.equal(await stageLines.count(), 1);

    // The bar of the change at line 9 stages it whole.
    await page.locator('.compare-view:not([hidden]) .diff-hunk-bar').last().locator('button', { hasText: 'Stage Change' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.compare-view:not([hidden]) .diff-hunk-bar').length === 1);
    assert.match(gitIn('diff', '--cached', '--no-color'), /\+nine B/);
    assert.doesNotMatch(gitIn('diff', '--cached', '--no-color'), /\+two A/);

    // The file changes behind the comparison: the back end refuses, the tab reloads.
    writeFileSync(path.join(repo, 'b.txt'), numbered(12, { 1: 'one C', 2: 'two A', 3: 'three A', 9: 'nine B' }).join('\n') + '\n');
    await page.locator('.compare-view:not([hidden]) .diff-hunk-bar').first().locator('button', { hasText: 'Stage Change' }).click();
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().toasts.some((t) => t.message.includes('changed since this comparison')));
    assert.ok((await toasts()).includes('b.txt changed since this comparison was loaded. It was reloaded: check the change and try again.'));
    assert.doesNotMatch(gitIn('diff', '--cached', '--no-color'), /two A|one C/);
    await page.waitForFunction(() => window.OmbrixApp.compare.sideText(window.OmbrixApp.appStore.getState().activeId, 'right').startsWith('one C'));
    await shots('stale');
    await closeAll();
    gitIn('reset', '-q');
    gitIn('checkout', '--', 'b.txt');
  });

  it('shows who changed the cursor line, and not yet committed for an edit', async () => {
    const id = await open('a.txt');
    await refreshed();
    await page.waitForFunction(() => Object.keys(window.OmbrixApp.appStore.getState().git.repos).length > 0);
    await run('git.toggleBlame');
    await E((id) => {
      const view = window.OmbrixApp.editor.viewOf(id);
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.line(4).from } });
      view.scrollDOM.scrollTop = 0;
    }, id);
    const blame = page.locator('.cm-git-blame');
    await blame.waitFor();
    assert.equal(await blame.textContent(), 'Page User, just now · First version of the files');
    assert.match(await blame.getAttribute('title'), /^[0-9a-f]{7,} First version of the files\nPage User <page@example.com>\n/);
    await shots('blame');
    // An edit drops the blame; the next answer names the line as not committed.
    await page.keyboard.type('x');
    await blame.waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.querySelector('.cm-git-blame')?.textContent === 'You · not committed yet', null, { timeout: 10_000 });
    await run('git.toggleBlame');
    await blame.waitFor({ state: 'detached' });
    await closeAll();
  });
});
