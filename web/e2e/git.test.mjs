// The page's git wrappers against the real back end and the real git: a repository in the
// test's own profile is read, staged, committed and shown through `git` of git/api.ts,
// bundled and loaded into the page served by `ombrix --serve` in Chromium; what reaches
// the repository is checked with git itself.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, realpathSync, writeFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, startServer } from './harness.mjs';

const GIT_SOURCE = `export { git } from ${webModule('git/api.ts')};`;

async function call(page, method, ...args) {
  return page.evaluate(
    async ([method, args]) => {
      try {
        return { ok: true, value: await window.OmbrixGit.git[method](...args) };
      } catch (error) {
        return { ok: false, error: error instanceof Error ? error.message : String(error) };
      }
    },
    [method, args],
  );
}

async function value(page, method, ...args) {
  const answer = await call(page, method, ...args);
  assert.ok(answer.ok, `${method} failed: ${JSON.stringify(answer)}`);
  return answer.value;
}

describe('git commands through the page wrappers', { timeout: 120_000 }, () => {
  let profile;
  let repo;
  let server;
  let browser;
  let page;
  let env;
  const gitIn = (...args) => execFileSync('git', ['-C', repo, ...args], { env, encoding: 'utf8' });

  before(async () => {
    const gitBundle = await bundle(GIT_SOURCE, 'OmbrixGit');
    profile = makeProfile();
    const config = path.join(profile.env.HOME, '.gitconfig');
    writeFileSync(config, '[user]\n\tname = Page User\n\temail = page@example.com\n[init]\n\tdefaultBranch = main\n');
    env = { ...process.env, ...profile.env, GIT_CONFIG_GLOBAL: config, GIT_CONFIG_NOSYSTEM: '1' };
    repo = path.join(profile.root, 'repo');
    mkdirSync(repo);
    repo = realpathSync(repo);
    gitIn('init', '-q');
    writeFileSync(path.join(repo, 'a.txt'), 'one\n');
    gitIn('add', '-A');
    gitIn('commit', '-q', '-m', 'first');
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page } = await openPage(browser, server));
    await page.evaluate(gitBundle.js);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('finds the repository and reads its status', async () => {
    assert.match(await value(page, 'available'), /^git version /);
    assert.equal(await value(page, 'findRoot', path.join(repo, 'a.txt')), repo);
    writeFileSync(path.join(repo, 'a.txt'), 'two\n');
    writeFileSync(path.join(repo, 'new file "q".txt'), 'n\n');
    const st = await value(page, 'status', repo);
    assert.equal(st.root, repo);
    assert.equal(st.branch, 'main');
    assert.equal(st.headParents, 0);
    assert.deepEqual(
      st.files.map((f) => [path.relative(repo, f.path), f.index, f.worktree, f.untracked]),
      [
        ['a.txt', '.', 'M', false],
        ['new file "q".txt', '?', '?', true],
      ],
    );
    assert.equal(await value(page, 'status', profile.env.HOME), null);
  });

  it('stages, commits and shows through the bridge', async () => {
    assert.equal(await value(page, 'stage', repo, [path.join(repo, 'a.txt'), path.join(repo, 'new file "q".txt')]), null);
    assert.equal(gitIn('status', '--porcelain'), 'M  a.txt\nA  "new file \\"q\\".txt"\n');
    const made = await value(page, 'commit', repo, 'Second\n\nwith body\n');
    assert.equal(made.summary, 'Second');
    assert.equal(gitIn('log', '-1', '--format=%B'), 'Second\n\nwith body\n\n');
    const shown = await value(page, 'show', path.join(repo, 'a.txt'), 'HEAD~1');
    assert.deepEqual(shown, { text: 'one\n', binary: false, encoding: 'UTF-8' });
    assert.deepEqual(await value(page, 'identity', repo), {
      name: 'Page User',
      email: 'page@example.com',
      nameScope: 'global',
      emailScope: 'global',
    });
  });

  it('answers refusals as git and the back end word them', async () => {
    const outside = await call(page, 'stage', repo, ['/etc/passwd']);
    assert.deepEqual(outside, { ok: false, error: `/etc/passwd is not inside the repository ${repo}` });
    const nothing = await call(page, 'commit', repo, 'empty');
    assert.equal(nothing.ok, false);
    assert.match(nothing.error, /nothing to commit/);
    writeFileSync(path.join(repo, 'scratch.txt'), 'throw away\n');
    assert.equal(await value(page, 'discard', repo, [path.join(repo, 'scratch.txt')]), null);
    assert.equal(existsSync(path.join(repo, 'scratch.txt')), false);
    assert.equal(existsSync(path.join(profile.env.XDG_DATA_HOME, 'Trash/files/scratch.txt')), true);
  });
});
