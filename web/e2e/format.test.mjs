// Format Document in the page as a person uses it: the program's own page served by
// `ombrix --serve`, real files given on the command line, Shift+Alt+F in the editor,
// the real formatter programs that ./dev installs, and the formatters built into the
// page where a program is missing. Screenshots go to test-results/format.

import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, setTheme, shots as takeShots, startServer } from './harness.mjs';

const SHOTS = path.join(WEB, 'test-results', 'format');

/** The page's own interface with the files given on the command line. */
async function openProgram(browser, { files, trusted = [], searchPath }) {
  const profile = makeProfile();
  const dir = path.join(profile.root, 'files');
  const paths = [];
  for (const [name, text] of Object.entries(files)) {
    const file = path.join(dir, name);
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, text);
    if (!name.endsWith('.clang-format')) paths.push(file);
  }
  const appData = path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
  mkdirSync(appData, { recursive: true });
  writeFileSync(path.join(appData, 'trust.json'), JSON.stringify({ folders: trusted.map((t) => path.join(dir, t)) }));
  if (searchPath) profile.env.PATH = searchPath(profile.root);
  const server = await startServer({ profile, args: paths });
  const opened = await openPage(browser, server, { viewport: { width: 1000, height: 620 } });
  await opened.page.emulateMedia({ reducedMotion: 'reduce' });
  await opened.page.waitForFunction((n) => document.querySelectorAll('.tabs .tab-name').length === n, paths.length);
  return { profile, server, dir, ...opened };
}

async function closeProgram(p) {
  await p.context?.close();
  await p.server?.stop();
  p.profile?.remove();
}

// The text of the editor in view, as its state holds it.
const editorText = (page) =>
  page.evaluate(() => document.querySelector('.cm-content').cmTile.root.view.state.doc.toString());

async function showTab(page, name) {
  await page.click(`.tabs .tab-name:text-is("${name}")`);
  await page.waitForFunction(
    (n) => document.querySelector('.tabs [aria-selected="true"] .tab-name')?.textContent === n,
    name,
  );
  await page.click('.cm-content');
}

async function clearToasts(page) {
  for (const button of await page.locator('.toasts .toast button').all()) await button.click().catch(() => {});
  await page.waitForFunction(() => document.querySelectorAll('.toasts .toast').length === 0);
}

/** Shift+Alt+F on the tab; resolves the notification it gives. */
async function formatTab(page, name) {
  await clearToasts(page);
  await showTab(page, name);
  await page.keyboard.press('Alt+Shift+F');
  const toast = page.locator('.toasts .toast').first();
  await toast.waitFor({ timeout: 30_000 });
  return { kind: (await toast.getAttribute('class')).replace('toast', '').trim(), message: await toast.locator('.msg').textContent() };
}


/** Each state light and dark, switched through the rail's menu; the PNGs are looked at by a person. */
const shots = (page, name) => takeShots(page, path.join(SHOTS, name));

const CLANG_STYLE = 'BasedOnStyle: LLVM\nIndentWidth: 8\n';

describe('Format Document with the installed formatters', { timeout: 240_000 }, () => {
  let browser;
  let p;

  before(async () => {
    browser = await launchBrowser();
    p = await openProgram(browser, {
      trusted: ['trusted'],
      files: {
        'data.json': '{"a":[1,2],"b":{"c":true}}',
        'pretty.json': '{\n  "a": 1\n}',
        'bad.json': '{\n  "a": [1, 2,, 3]\n}',
        'app.ts': 'const x = {a:1,b:[1,2]}\nfunction f(a:number){return a}\n',
        'query.sql': 'select a,b from t where x=1\n',
        'script.sh': 'if true; then\necho hi\nfi\n',
        'Main.java': 'class Main{void f(){int x=1;}}\n',
        'feed.xml': '<a><b>1</b><c/></a>\n',
        'notes.txt': 'plain words\n',
        'broken.sql': 'select a from\n',
        'trusted/.clang-format': CLANG_STYLE,
        'trusted/main.cpp': 'int main(){int x=1;return x;}\n',
        'untrusted/.clang-format': CLANG_STYLE,
        'untrusted/other.cpp': 'int main(){int x=1;return x;}\n',
      },
    });
  });

  after(async () => {
    if (p) await closeProgram(p);
    await browser?.close();
  });

  it('formats each language with its formatter and names it', async () => {
    const cases = [
      ['data.json', 'Formatted (JSON)', '{\n  "a": [\n    1,\n    2\n  ],\n  "b": {\n    "c": true\n  }\n}'],
      ['app.ts', 'Formatted (TypeScript)', 'const x = { a: 1, b: [1, 2] };\nfunction f(a: number) {\n    return a;\n}\n'],
      ['query.sql', 'Formatted (SQL, sqlfluff)', 'select\n    a,\n    b\nfrom t where x = 1\n'],
      ['script.sh', 'Formatted (Shell, shfmt)', 'if true; then\n\techo hi\nfi\n'],
      // google-java-format is not installed here: the built-in Java formatter steps in.
      ['Main.java', 'Formatted (Java, built-in prettier-plugin-java)', 'class Main {\n\n    void f() {\n        int x = 1;\n    }\n}\n'],
      ['feed.xml', 'Formatted (XML)', '<a>\n    <b>1</b>\n    <c />\n</a>\n'],
    ];
    for (const [name, message, text] of cases) {
      const toast = await formatTab(p.page, name);
      assert.deepEqual(toast, { kind: 'success', message }, name);
      assert.equal(await editorText(p.page), text, name);
    }
    assert.deepEqual(p.problems, []);
  });

  it('runs a formatter in the document folder only when the folder is trusted', async () => {
    assert.deepEqual(await formatTab(p.page, 'main.cpp'), { kind: 'success', message: 'Formatted (C++, clang-format)' });
    assert.equal(await editorText(p.page), 'int main() {\n        int x = 1;\n        return x;\n}\n', "the trusted folder's .clang-format");
    await formatTab(p.page, 'other.cpp');
    assert.equal(await editorText(p.page), 'int main() {\n  int x = 1;\n  return x;\n}\n', 'the default style');
  });

  it('says so when there is nothing to do, the JSON is broken or no formatter fits', async () => {
    assert.deepEqual(await formatTab(p.page, 'pretty.json'), { kind: 'info', message: 'Already formatted' });
    assert.equal(
      await p.page.locator('.tabs .tab:has(.tab-name:text-is("pretty.json")) .tab-dot').count(),
      0,
      'the tab stays clean',
    );
    const bad = await formatTab(p.page, 'bad.json');
    assert.equal(bad.kind, 'error');
    assert.match(bad.message, /^JSON is not valid: .+ \(line 2\)$/);
    assert.equal(await editorText(p.page), '{\n  "a": [1, 2,, 3]\n}', 'the text is left alone');
    // The status bar follows the editor's move to the error in a later frame.
    await p.page
      .waitForFunction(() => /Ln 2, Col 1[34]/.test(document.querySelector('.statusbar')?.textContent ?? ''), null, { timeout: 5_000 })
      .catch(() => undefined);
    const cursor = await p.page.locator('.statusbar').textContent();
    assert.match(cursor, /Ln 2, Col 1[34]/, 'the cursor is at the error');
    const failed = await formatTab(p.page, 'broken.sql');
    assert.equal(failed.kind, 'error');
    assert.match(failed.message, /^sqlfluff failed:\n.*parsing errors found/s);
    await shots(p.page, 'failed');
    assert.deepEqual(await formatTab(p.page, 'notes.txt'), {
      kind: 'info',
      message: 'No formatter for Plain Text. Use Code › Language to pick the right language.',
    });
  });
});

describe('Format Document without the formatter programs', { timeout: 240_000 }, () => {
  let browser;
  let p;

  before(async () => {
    browser = await launchBrowser();
    p = await openProgram(browser, {
      // Only a slow shfmt is on the search path: it waits two seconds before it formats.
      searchPath: (root) => {
        const bin = path.join(root, 'bin');
        mkdirSync(bin, { recursive: true });
        writeFileSync(path.join(bin, 'shfmt'), '#!/bin/sh\n/bin/sleep 2\nexec /usr/bin/shfmt "$@"\n');
        chmodSync(path.join(bin, 'shfmt'), 0o755);
        return bin;
      },
      files: {
        'lib.rs': 'fn main(){}\n',
        'main.go': 'package main\nfunc main(){}\n',
        'main.c': 'int main(){int x=1;return x;}\n',
        'tool.py': 'def f( a ):\n  return a\n',
        'slow.sh': 'if true; then\necho hi\nfi\n',
      },
    });
  });

  after(async () => {
    if (p) await closeProgram(p);
    await browser?.close();
  });

  it('falls back to the built-in formatters, or tells how to install the program', async () => {
    const cases = [
      ['main.go', 'success', 'Formatted (Go, built-in gofmt)', 'package main\n\nfunc main() {}\n'],
      ['main.c', 'success', 'Formatted (C, built-in clang-format)', 'int main() {\n    int x = 1;\n    return x;\n}\n'],
      ['tool.py', 'success', 'Formatted (Python, built-in ruff)', 'def f(a):\n    return a\n'],
      ['lib.rs', 'warning', 'rustfmt is not installed. To format Rust: rustup component add rustfmt', 'fn main(){}\n'],
    ];
    for (const [name, kind, message, text] of cases) {
      assert.deepEqual(await formatTab(p.page, name), { kind, message }, name);
      assert.equal(await editorText(p.page), text, name);
    }
    await shots(p.page, 'not-installed');
    assert.deepEqual(p.problems, []);
  });

  it('keeps every keystroke typed while a slow formatter runs', async () => {
    await clearToasts(p.page);
    await showTab(p.page, 'slow.sh');
    await p.page.keyboard.press('Control+End');
    await p.page.keyboard.press('Alt+Shift+F');
    await p.page.keyboard.type('echo typed while formatting\n', { delay: 20 });
    const toast = p.page.locator('.toasts .toast').first();
    await toast.waitFor({ timeout: 30_000 });
    assert.equal(await toast.locator('.msg').textContent(), 'The document changed while formatting; format again.');
    assert.equal(await editorText(p.page), 'if true; then\necho hi\nfi\necho typed while formatting\n');

    // Formatting again, untouched, formats what is there now.
    assert.deepEqual(await formatTab(p.page, 'slow.sh'), { kind: 'success', message: 'Formatted (Shell, shfmt)' });
    assert.equal(await editorText(p.page), 'if true; then\n\techo hi\nfi\necho typed while formatting\n');
  });
});
