// Comparisons and the merge view in the page as a person uses them, on a real
// repository made by the test: the current branch against another branch (tips, and
// from where it split off, with an unrelated history), a file against its last
// commit, a file's history in pages of 100 with one commit's change, and two
// conflicted files resolved in merge tabs (accept, reset, the Base pane, cancel,
// the close question, the conflict-marker question) and completed into git.
// Screenshots go to test-results/revisions.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'revisions');

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { closePanel, isPanelShown } from ${webModule('app/panels.ts')};
export { closeAll, closeDocument, openPath } from ${webModule('documents/index.ts')};
import { editor } from ${webModule('editor/index.ts')};
export const editorLine = () => editor.view.state.doc.lineAt(editor.view.state.selection.main.head).number - 1;
export const editorText = () => editor.view.state.doc.toString();
export * as gitView from ${webModule('git/index.ts')};
`;

const base = ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', 'eta', 'theta'];

describe('comparisons and the merge view', { timeout: 300_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let repo;
  let env;
  const gitIn = (...args) => execFileSync('git', ['-C', repo, ...args], { env, encoding: 'utf8' });
  const gitTry = (...args) => {
    try {
      return gitIn(...args);
    } catch (e) {
      return e.stdout ?? '';
    }
  };
  const put = (rel, text) => writeFileSync(path.join(repo, rel), text);
  const file = (rel) => path.join(repo, rel);

  const E = (fn, arg) => page.evaluate(fn, arg);
  const run = (id, arg) => E(([id, arg]) => window.OmbrixApp.runCommand(id, arg), [id, arg]);
  const state = (pick) => E(`(${pick})(window.OmbrixApp.appStore.getState())`);
  const activeTab = () => state((s) => s.docs.find((d) => d.id === s.activeId) ?? null);
  const toasts = () => state((s) => s.toasts.map((t) => t.message));
  const waitToast = (text) => page.waitForFunction((t) => window.OmbrixApp.appStore.getState().toasts.some((x) => x.message === t), text);
  const shots = (name) => takeShots(page, path.join(SHOTS, name), { theme: (t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 300 }) });
  async function reset() {
    await E(() => window.OmbrixApp.closeAll());
    await E(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));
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
    put('a.txt', base.join('\n') + '\n');
    put('b.txt', 'one\ntwo\nthree');
    put('same.txt', 'unchanged\n');
    gitIn('add', '-A');
    gitIn('commit', '-qm', 'first');
    gitIn('switch', '-qc', 'feature');
    put('a.txt', ['alpha', 'BETA from feature', ...base.slice(2, 5), 'ZETA from feature', 'eta', 'theta'].join('\n') + '\n');
    put('b.txt', 'one\ntwo\nthree on feature');
    put('c.txt', 'only on feature\n');
    gitIn('add', '-A');
    gitIn('commit', '-qm', 'feature work');
    gitIn('switch', '-q', 'main');
    put('a.txt', ['alpha', 'beta on main', ...base.slice(2, 5), 'zeta on main', 'eta', 'theta'].join('\n') + '\n');
    put('b.txt', 'one\ntwo\nthree on main');
    gitIn('add', '-A');
    gitIn('commit', '-qm', 'main work');
    // A history with nothing in common.
    gitIn('switch', '-q', '--orphan', 'unrelated');
    put('u.txt', 'elsewhere\n');
    gitIn('add', '-A');
    gitIn('commit', '-qm', 'unrelated root');
    gitIn('switch', '-qf', 'main');

    const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(appData, { recursive: true });
    writeFileSync(path.join(appData, 'trust.json'), JSON.stringify({ folders: [repo] }));
    server = await startServer({ profile });
    browser = await launchBrowser();
    const { js, css } = await bundle(APP_SOURCE, 'OmbrixApp');
    ({ page } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1200, height: 720 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    // The bundle's own style sheet, so the page draws what this tree builds.
    await page.addStyleTag({ content: css });
    await page.evaluate(js);
    await page.waitForSelector('.app .statusbar');
    await E((folder) => window.OmbrixApp.appStore.getState().set({ folder, extraFolders: [] }), repo);
    await page.waitForFunction((root) => Object.values(window.OmbrixApp.appStore.getState().git.repos).some((r) => r.root === root), repo);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('compares the current branch with another one, tip to tip and from where it split off', async () => {
    // The graph tab takes the comparison from the store when it opens: kept there for this test.
    await E(() => window.OmbrixApp.gitView.provideRevisionSlots({ openGraph: () => null }));
    assert.equal(await run('git.compareBranchPick', '  feature  '), true);
    const compare = await state((s) => s.graphCompare);
    assert.equal(compare.root, repo);
    assert.deepEqual(compare.names, { first: 'main', second: 'feature' });
    assert.equal(compare.first, gitIn('rev-parse', 'main').trim());
    assert.equal(compare.second, gitIn('rev-parse', 'feature').trim());
    assert.deepEqual(compare.result.files.map((f) => [f.rel, f.status]).sort(), [['a.txt', 'M'], ['b.txt', 'M'], ['c.txt', 'A']]);
    assert.deepEqual([compare.result.ahead, compare.result.behind], [1, 1]);
    const texts = await E((r) => {
      const g = window.OmbrixApp.gitView;
      const { result, flipped } = g.orientCompareResult(r.result, false, false);
      return {
        flipped,
        title: g.comparePaneTitle(result.left.short, result.right.short, r.names),
        divergence: g.divergenceText('main', 'feature', result.ahead, result.behind, null),
        stat: g.diffStatText(result.files.length, result.insertions, result.deletions),
      };
    }, compare);
    assert.equal(texts.flipped, false);
    assert.match(texts.title, /^[0-9a-f]{7} main ↔ [0-9a-f]{7} feature$/);
    assert.equal(texts.divergence, 'feature has 1 commit that main does not; main has 1 that feature does not');
    assert.equal(texts.stat, '3 files changed, 4 insertions(+), 3 deletions(-)');

    // One file of the comparison opens as a preview compare tab labelled by revision.
    await E(([r, f]) => window.OmbrixApp.gitView.openCompareFile(r.result.left, r.result.right, f), [compare, compare.result.files.find((f) => f.rel === 'a.txt')]);
    await page.waitForSelector('.compare-view:not([hidden]) .cm-mergeView');
    const labels = await page.locator('.compare-view:not([hidden]) .compare-label').allTextContents();
    assert.deepEqual(labels, [`a.txt @ ${compare.result.left.short}`, `a.txt @ ${compare.result.right.short}`]);
    assert.equal((await activeTab()).preview, true);
    await shots('branch-file');
    await reset();

    // From where feature split off: the left side is the merge base.
    await E(() => window.OmbrixApp.appStore.getState().updateSettings({ gitCompareBranch: 'split' }));
    assert.equal(await run('git.compareBranchPick', 'feature'), true);
    const split = await state((s) => s.graphCompare);
    assert.equal(split.first, gitIn('merge-base', 'main', 'feature').trim());
    assert.equal(split.names.first, 'where feature split off');
    assert.deepEqual(split.result.files.map((f) => f.rel).sort(), ['a.txt', 'b.txt', 'c.txt']);
    assert.deepEqual([split.result.ahead, split.result.behind], [1, 0]);

    // An unrelated history: the tips are compared after the notice.
    assert.equal(await run('git.compareBranchPick', 'unrelated'), true);
    assert.ok((await toasts()).includes('unrelated and main share no history: comparing the two tips.'));
    const tips = await state((s) => s.graphCompare);
    assert.equal(tips.first, gitIn('rev-parse', 'main').trim());
    await E(() => window.OmbrixApp.appStore.getState().updateSettings({ gitCompareBranch: 'tips' }));

    // A name git cannot resolve: the error notice, and nothing opens.
    await E(() => window.OmbrixApp.appStore.getState().set({ graphCompare: null, toasts: [] }));
    assert.equal(await run('git.compareBranchPick', 'no-such-branch'), false);
    assert.equal(await state((s) => s.graphCompare), null);
    const errors = await state((s) => s.toasts.filter((t) => t.kind === 'error').map((t) => t.message));
    assert.equal(errors.length, 1);
    assert.equal(await run('git.compareBranchPick', '   '), false);
    await reset();
  });

  it('compares a file with its last commit, and says when it is not there', async () => {
    put('a.txt', readFileSync(file('a.txt'), 'utf8').replace('gamma', 'gamma, edited'));
    await page.waitForFunction((p) => window.OmbrixApp.gitView.compareWithHead !== undefined && p, file('a.txt'));
    await page.waitForFunction((p) => window.OmbrixApp.appStore.getState().git.files[p] !== undefined, file('a.txt'));
    assert.ok(await run('git.compareWithHead', file('a.txt')));
    await page.waitForSelector('.compare-view:not([hidden]) .cm-mergeView');
    assert.deepEqual(await page.locator('.compare-view:not([hidden]) .compare-label').allTextContents(), ['a.txt (HEAD)', 'a.txt']);
    assert.equal(await page.locator('.compare-view:not([hidden]) .compare-count').textContent(), '1 change');
    await reset();
    gitIn('checkout', '--', 'a.txt');

    // Untracked: the command is off; the flow itself says the file is not in the commit.
    put('fresh.txt', 'new\n');
    await page.waitForFunction((p) => window.OmbrixApp.appStore.getState().git.files[p]?.untracked === true, file('fresh.txt'));
    assert.equal(await run('git.compareWithHead', file('fresh.txt')), false);
    await E((p) => window.OmbrixApp.gitView.compareWithHead(p), file('fresh.txt'));
    assert.deepEqual(await toasts(), ['fresh.txt is not in the last commit.']);
    await reset();
    execFileSync('rm', [file('fresh.txt')]);

    // Deleted from disk: compared against an empty "(deleted)" side.
    execFileSync('rm', [file('same.txt')]);
    await E((p) => window.OmbrixApp.gitView.compareWithHead(p), file('same.txt'));
    await page.waitForSelector('.compare-view:not([hidden]) .cm-mergeView');
    assert.deepEqual(await page.locator('.compare-view:not([hidden]) .compare-label').allTextContents(), ['same.txt (HEAD)', 'same.txt (deleted)']);
    await reset();
    gitIn('checkout', '--', 'same.txt');
  });

  it('lists a file\'s history in pages of 100 and compares one commit\'s change', async () => {
    // Exactly 100 commits touch h.txt.
    for (let i = 1; i <= 100; i += 1) {
      put('h.txt', `version ${i}\n`);
      gitIn('add', 'h.txt');
      gitIn('commit', '-qm', `h ${i}`);
    }
    await run('git.fileHistory', file('h.txt'));
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().history?.loading === false);
    let history = await state((s) => s.history);
    assert.equal(history.path, file('h.txt'));
    assert.equal(history.entries.length, 100);
    assert.equal(history.more, true);
    assert.equal(history.entries[0].summary, 'h 100');
    assert.equal(await E(() => window.OmbrixApp.isPanelShown(window.OmbrixApp.appStore.getState(), 'git')), true, 'the history shows in Source Control');
    await E(() => window.OmbrixApp.closePanel('git'));
    await E(() => window.OmbrixApp.gitView.moreHistory());
    history = await state((s) => s.history);
    assert.deepEqual([history.entries.length, history.more, history.loading], [100, false, false]);

    // The newest commit's change: before and after, labelled by the commit.
    await E((h) => window.OmbrixApp.gitView.openCommitChange(h, 0), history);
    await page.waitForSelector('.compare-view:not([hidden]) .cm-mergeView');
    const short = history.entries[0].short;
    assert.deepEqual(await page.locator('.compare-view:not([hidden]) .compare-label').allTextContents(), [`h.txt @ ${short}^`, `h.txt @ ${short}`]);
    await shots('history-change');
    // An older commit against the file now.
    await E((h) => window.OmbrixApp.gitView.compareCommitWithCurrent(h, 9), history);
    await page.waitForFunction(() => document.querySelectorAll('.compare-view:not([hidden]) .compare-label').length === 2);
    assert.deepEqual(await page.locator('.compare-view:not([hidden]) .compare-label').allTextContents(), [`h.txt @ ${history.entries[9].short}`, 'h.txt']);
    await reset();
  });

  it('keeps the panes level while the Result scrolls, and steps through conflicts with Alt+F6 in both views', async () => {
    // 30 plain lines before each of 6 conflicts: in the Result a conflict takes 5 lines, in Current 1.
    const FILLER = 30;
    const lines = [];
    for (let k = 0; k < 6; k += 1) {
      for (let i = 0; i < FILLER; i += 1) lines.push(`plain ${k}.${i}`);
      lines.push('<<<<<<< HEAD', `ours ${k}`, '=======', `theirs ${k}`, '>>>>>>> other');
    }
    lines.push('tail');
    const long = path.join(profile.root, 'long.txt');
    writeFileSync(long, lines.join('\n') + '\n');
    await E((p) => window.OmbrixApp.gitView.openMergeView(p), long);
    const view = page.locator('.merge-view:not([hidden])');
    await view.locator('.merge-pane-result .cm-content').waitFor();
    const topLine = (pane) =>
      E((pane) => {
        const v = document.querySelector(`.merge-view:not([hidden]) .merge-pane-${pane} .cm-content`).cmTile.root.view;
        return v.state.doc.lineAt(v.lineBlockAtHeight(v.scrollDOM.scrollTop).from).number - 1;
      }, pane);
    const cursorLine = () =>
      E(() => {
        const v = document.querySelector('.merge-view:not([hidden]) .merge-pane-result .cm-content').cmTile.root.view;
        return v.state.doc.lineAt(v.state.selection.main.head).number - 1;
      });
    await page.keyboard.press('Alt+F6');
    await page.keyboard.press('Alt+F6');
    await page.keyboard.press('Alt+F6');
    // The third conflict's start marker: 2 conflicts of 35 lines above it, then its filler.
    assert.equal(await cursorLine(), 2 * (FILLER + 5) + FILLER);
    await page.waitForFunction(() => {
      const v = document.querySelector('.merge-view:not([hidden]) .merge-pane-current .cm-content').cmTile.root.view;
      return v.scrollDOM.scrollTop > 0;
    });
    await page.waitForTimeout(200);
    const resultTop = await topLine('result');
    const above = Math.floor(resultTop / (FILLER + 5));
    assert.ok(resultTop % (FILLER + 5) < FILLER, 'the Result shows filler lines at its top, above the conflict');
    assert.equal(await topLine('current'), resultTop - 4 * above);
    assert.equal(await topLine('incoming'), resultTop - 4 * above);
    await page.keyboard.press('Shift+Alt+F6');
    assert.equal(await cursorLine(), 1 * (FILLER + 5) + FILLER);
    // The menu bar takes the Alt of Shift+Alt+F6 as a tap of Alt alone and opens its File menu.
    if (await page.locator('.menu-flyout, .menubar [aria-expanded="true"]').count()) await page.keyboard.press('Escape');
    await shots('merge-scrolled');
    await reset();

    // In a text tab the same keys step through the file's own conflict blocks.
    await E((p) => window.OmbrixApp.openPath(p), long);
    await page.waitForSelector('.editor-stack .cm-content');
    await page.click('.editor-stack .pane-layer:not([hidden]) .cm-content');
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Alt+F6');
    const textCursor = () => E(() => window.OmbrixApp.editorLine());
    assert.equal(await textCursor(), FILLER);
    await page.keyboard.press('Shift+Alt+F6');
    assert.equal(await textCursor(), 5 * (FILLER + 5) + FILLER, 'wrapping to the last block');
    assert.equal(await run('git.acceptIncoming'), true);
    assert.equal(await run('git.acceptAllCurrent'), true);
    const after = await E(() => window.OmbrixApp.editorText());
    assert.equal(after.includes('<<<<<<<'), false);
    assert.deepEqual(after.split('\n').filter((l) => /^(ours|theirs)/.test(l)), ['ours 0', 'ours 1', 'ours 2', 'ours 3', 'ours 4', 'theirs 5']);
    await E(() => window.OmbrixApp.closeDocument(window.OmbrixApp.appStore.getState().activeId, true));
    await reset();
  });

  it('resolves two conflicted files in merge tabs and completes them into git', async () => {
    const merged = gitTry('merge', 'feature');
    assert.match(merged, /CONFLICT/);
    await page.waitForFunction(
      (root) => Object.values(window.OmbrixApp.appStore.getState().git.repos).find((r) => r.root === root)?.files.filter((f) => f.conflicted).length === 2,
      repo,
    );

    // A file without conflicts is refused.
    await E((p) => window.OmbrixApp.gitView.openMergeView(p), file('c.txt'));
    assert.deepEqual(await toasts(), ['There are no conflicts in the file.']);

    await E(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));
    assert.ok(await run('git.openMergeView', { path: file('a.txt') }));
    const tab = await activeTab();
    assert.deepEqual([tab.kind, tab.name, tab.dirty], ['merge', 'a.txt · merge', false]);
    const view = page.locator('.merge-view:not([hidden])');
    await view.locator('.merge-pane-result .cm-content').waitFor();
    assert.equal(await view.locator('.merge-count').textContent(), '2 conflicts left');
    assert.deepEqual(await view.locator('.merge-pane-header').allTextContents(), ['Current (HEAD)', 'Incoming (feature)', 'Result']);
    assert.equal(await view.locator('.merge-note').count(), 0, 'a merge needs no note on which side is which');
    assert.deepEqual(await view.locator('.merge-pane-result .merge-bar-text').allTextContents(), ['Conflict 1 of 2: not resolved', 'Conflict 2 of 2: not resolved']);
    await shots('merge-open');

    // Opening again (the same path) shows the same tab.
    await E((p) => window.OmbrixApp.gitView.openMergeView(p), `${file('a.txt')}`);
    assert.equal((await state((s) => s.docs.filter((d) => d.kind === 'merge'))).length, 1);

    const incoming = view.locator('.merge-pane-incoming .merge-bar');
    await incoming.nth(0).locator('button:has-text("Accept Incoming")').dispatchEvent('mousedown');
    assert.equal(await view.locator('.merge-count').textContent(), '1 conflict left');
    assert.equal(await view.locator('.merge-pane-result .merge-bar-text').first().textContent(), 'Conflict 1 of 2: Incoming taken');
    assert.equal((await activeTab()).dirty, true);
    assert.ok((await view.locator('.merge-pane-incoming .merge-line.merge-taken').count()) > 0);
    assert.ok((await view.locator('.merge-pane-current .merge-line.merge-not-taken').count()) > 0);

    // Reset brings the markers back.
    await view.locator('.merge-pane-result .merge-bar').first().locator('button:has-text("Reset Conflict")').dispatchEvent('mousedown');
    assert.equal(await view.locator('.merge-count').textContent(), '2 conflicts left');
    assert.equal((await activeTab()).dirty, false, 'back to the text it started from');

    await view.locator('.merge-pane-current .merge-bar').nth(0).locator('button:has-text("Accept Current")').dispatchEvent('mousedown');
    await view.locator('.merge-pane-incoming .merge-bar').nth(1).locator('button:has-text("Accept Both")').dispatchEvent('mousedown');
    assert.equal(await view.locator('.merge-count').textContent(), 'No conflicts left');
    assert.deepEqual(await view.locator('.merge-pane-result .merge-bar-text').allTextContents(), ['Conflict 1 of 2: Current taken', 'Conflict 2 of 2: Both taken']);

    // The Base pane: the common ancestor between the two sides; the Result survives the rebuild.
    await view.locator('.merge-base-toggle').click();
    await view.locator('.merge-pane-base .cm-content').waitFor();
    assert.deepEqual(await view.locator('.merge-pane-header').allTextContents(), ['Current (HEAD)', 'Base', 'Incoming (feature)', 'Result']);
    assert.equal(await view.locator('.merge-count').textContent(), 'No conflicts left');
    await shots('merge-resolved-base');

    // Cancel asks first while the Result has changes; Keep Editing keeps the tab.
    const cancelling = run('git.cancelMergeView');
    await page.waitForSelector('.dialog');
    assert.equal(await page.locator('.dialog h2').textContent(), 'Discard the merge result for a.txt?');
    await page.click('.dialog .actions button:has-text("Keep Editing")');
    await page.waitForSelector('.dialog', { state: 'detached' });
    await cancelling;
    assert.equal((await activeTab())?.kind, 'merge');

    await view.locator('.merge-complete').click();
    await waitToast('a.txt resolved. 1 other file still has conflicts.');
    assert.equal(readFileSync(file('a.txt'), 'utf8'), ['alpha', 'beta on main', ...base.slice(2, 5), 'zeta on main', 'ZETA from feature', 'eta', 'theta'].join('\n') + '\n');
    assert.equal(gitIn('diff', '--name-only', '--diff-filter=U').trim(), 'b.txt');
    assert.equal((await state((s) => s.docs.filter((d) => d.kind === 'merge'))).length, 0);
    await reset();

    assert.ok(await run('git.openMergeView', file('b.txt')));
    await view.locator('.merge-pane-result .cm-content').waitFor();
    // Completing with the markers still in: the marker question, and Cancel leaves it unstaged.
    await view.locator('.merge-complete').click();
    await page.waitForSelector('.dialog');
    assert.equal(await page.locator('.dialog h2').textContent(), 'Conflict markers are still in the file');
    await shots('merge-markers-question');
    await page.click('.dialog .actions button:has-text("Cancel")');
    await page.waitForSelector('.dialog', { state: 'detached' });
    assert.equal((await activeTab()).kind, 'merge');
    assert.equal(gitIn('diff', '--name-only', '--diff-filter=U').trim(), 'b.txt');

    await run('git.acceptCurrent');
    assert.equal(await view.locator('.merge-count').textContent(), 'No conflicts left');
    // Closing the dirty tab asks; Cancel keeps it, Complete Merge completes it.
    const id = (await activeTab()).id;
    const closing = E((id) => window.OmbrixApp.closeDocument(id), id);
    await page.waitForSelector('.dialog');
    assert.equal(await page.locator('.dialog h2').textContent(), 'Complete the merge of b.txt?');
    await page.click('.dialog .actions button:has-text("Cancel")');
    assert.equal(await closing, false);
    const closing2 = E((id) => window.OmbrixApp.closeDocument(id), id);
    await page.waitForSelector('.dialog');
    await page.click('.dialog .actions button:has-text("Complete Merge")');
    assert.equal(await closing2, true);
    await waitToast('b.txt resolved. It was the last file: you can commit to finish.');
    assert.equal(readFileSync(file('b.txt'), 'utf8'), 'one\ntwo\nthree on main\n');
    assert.equal(gitIn('diff', '--name-only', '--diff-filter=U').trim(), '');
    await shots('merge-completed');
    await reset();
  });
});
