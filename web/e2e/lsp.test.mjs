// Code intelligence as a person uses it: the real interface (its entry module bundled by the
// test so that it reaches the stores), real language servers started by the real back end
// (clangd from Debian, typescript-language-server with TypeScript from the project's test
// tools), on small projects in the test's own profile. Screenshots of diagnostics, hover and
// completion in the light and dark themes go to test-results/.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, readUntil, setTheme, shots as takeShots, startServer } from './harness.mjs';

const RESULTS = path.join(WEB, 'test-results');
const TOOLS = path.join(WEB, '..', 'build-tools', 'lsp', 'node_modules');

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { openPath } from ${webModule('documents/index.ts')};
export { trustFolder } from ${webModule('workspace/index.ts')};
export { editor } from ${webModule('editor/index.ts')};
export { useLspServers as LanguageServerStore, clientSnapshot } from ${webModule('lsp/index.ts')};
`;

const CPP_HEADER = 'int add(int a, int b);\n';
const CPP_UTIL = '#include "util.h"\n\nint add(int a, int b) { return a + b; }\n';
const CPP_MAIN = [
  '#include "util.h"',
  '',
  'int main() {',
  '  int total = add(1, 2);',
  '  int wrong = "text";',
  '  return total + ad',
  '}',
  '',
].join('\n');

const TS_MAIN = [
  'export function greet(name: string): string {',
  '  return `Hello, ${name}`;',
  '}',
  '',
  'const count: number = "three";',
  'greet("you");',
  '',
].join('\n');

const run = (page, id, arg) => page.evaluate(([id, arg]) => window.OmbrixApp.runCommand(id, arg), [id, arg]);

async function lspState(page) {
  return page.evaluate(() => {
    const s = window.OmbrixApp.LanguageServerStore.getState();
    return JSON.parse(JSON.stringify(s));
  });
}

async function waitFor(page, what, test, timeout = 60_000) {
  const last = await readUntil(() => lspState(page), test, { timeoutMs: timeout, everyMs: 100 });
  if (!test(last)) assert.fail(`${what} never happened: ${JSON.stringify(last, null, 1).slice(0, 2000)}`);
  return last;
}

async function openFile(page, file) {
  return page.evaluate(async (p) => (await window.OmbrixApp.openPath(p)).id, file);
}

const activeText = (page) => page.evaluate(() => window.OmbrixApp.editor.view.state.doc.toString());
const cursorLine = (page) =>
  page.evaluate(() => {
    const v = window.OmbrixApp.editor.view;
    return v.state.doc.lineAt(v.state.selection.main.head).number;
  });

/** Puts the cursor at the first occurrence of `text` in the active editor (plus `offset`). */
async function placeCursor(page, text, offset = 0) {
  await page.evaluate(
    ([text, offset]) => {
      const v = window.OmbrixApp.editor.view;
      const at = v.state.doc.toString().indexOf(text);
      if (at < 0) throw new Error(`no ${text}`);
      v.dispatch({ selection: { anchor: at + offset } });
      v.focus();
    },
    [text, offset],
  );
}


/** Each state light and dark, `prepare` after each switch; the PNGs are looked at by a person. */
const shots = (page, name, prepare) => takeShots(page, path.join(RESULTS, `lsp-${name}`), { theme: (t) => theme(page, t), prepare });
const theme = (page, t) => setTheme(page, t, { via: 'OmbrixApp', settleMs: 200 });

async function hoverOver(page, text) {
  const box = await page.evaluate((text) => {
    const v = window.OmbrixApp.editor.view;
    const at = v.state.doc.toString().indexOf(text) + 1;
    const r = v.coordsAtPos(at);
    return { x: r.left + 2, y: (r.top + r.bottom) / 2 };
  }, text);
  await page.mouse.move(box.x - 40, box.y + 40);
  await page.mouse.move(box.x, box.y, { steps: 4 });
  await page.waitForSelector('.cm-tooltip-hover .cm-lsp-documentation', { timeout: 20_000 });
}

describe('language servers in the page', { timeout: 600_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let problems;
  let cpp;
  let ts;
  let untrusted;

  before(async () => {
    mkdirSync(RESULTS, { recursive: true });
    profile = makeProfile();
    cpp = path.join(profile.root, 'work', 'calc');
    ts = path.join(profile.root, 'work', 'web');
    untrusted = path.join(profile.root, 'elsewhere');
    for (const dir of [cpp, ts, untrusted]) mkdirSync(dir, { recursive: true });
    writeFileSync(path.join(cpp, 'compile_flags.txt'), '-std=c++17\n');
    writeFileSync(path.join(cpp, 'util.h'), CPP_HEADER);
    writeFileSync(path.join(cpp, 'util.cpp'), CPP_UTIL);
    writeFileSync(path.join(cpp, 'main.cpp'), CPP_MAIN);
    writeFileSync(path.join(cpp, 'tool.py'), 'print("hi")\n');
    writeFileSync(path.join(untrusted, 'compile_flags.txt'), '');
    writeFileSync(path.join(untrusted, 'other.cpp'), 'int main() { return 0; }\n');
    writeFileSync(path.join(ts, 'tsconfig.json'), JSON.stringify({ compilerOptions: { strict: true, target: 'es2020' } }));
    writeFileSync(path.join(ts, 'main.ts'), TS_MAIN);
    if (existsSync(path.join(TOOLS, 'typescript'))) {
      mkdirSync(path.join(ts, 'node_modules'));
      symlinkSync(path.join(TOOLS, 'typescript'), path.join(ts, 'node_modules', 'typescript'));
    }
    // typescript-language-server is found on PATH, as an installed one would be.
    profile.env.PATH = `${path.join(TOOLS, '.bin')}:${process.env.PATH}`;
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page, problems } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1200, height: 760 } }));
    await page.emulateMedia({ reducedMotion: 'reduce' });
    const { js, css } = await bundle(APP_SOURCE, 'OmbrixApp');
    // The styles of the views that load on first use come with the bundle, not the served page.
    await page.addStyleTag({ content: css });
    await page.evaluate(js);
    await page.waitForSelector('.app .statusbar');
    await page.evaluate(async (folders) => {
      for (const f of folders) await window.OmbrixApp.trustFolder(f);
    }, [cpp, ts]);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('starts clangd for a C++ file and shows its problems', async () => {
    const tab = await openFile(page, path.join(cpp, 'main.cpp'));
    const state = await waitFor(page, 'diagnostics from clangd', (s) => (s.problems[tab] ?? []).some((p) => p.severity === 'error'));
    const key = state.docServer[tab];
    assert.equal(key, `c|${cpp}`);
    assert.equal(state.servers[key].status, 'ready');
    const error = state.problems[tab].find((p) => p.line === 5);
    assert.ok(error, JSON.stringify(state.problems[tab]));
    assert.equal(error.col, 7);
    await page.waitForSelector('.cm-lintRange-error');
    await page.waitForSelector('.statusbar .lsp-counts');
    assert.match(await page.textContent('.statusbar .lsp-status:not(.lsp-counts)'), /clangd/);
    // The Problems list names the file and the place.
    await run(page, 'view.problems');
    await page.waitForSelector('.lsp-problem-row.error');
    const row = await page.textContent('.lsp-problem-row.error');
    assert.match(row, /Ln 5, Col 7/);
    await shots(page, 'diagnostics');
  });

  it('moves to the next problem and to a problem from the list', async () => {
    await placeCursor(page, 'int main');
    assert.equal(await run(page, 'code.nextProblem'), true);
    assert.equal(await cursorLine(page), 5);
    await placeCursor(page, 'int main');
    await page.click('.lsp-problem-row.error');
    await page.waitForFunction(() => {
      const v = window.OmbrixApp.editor.view;
      return v.state.doc.lineAt(v.state.selection.main.head).number === 5;
    });
  });

  it('shows hover documentation', async () => {
    await hoverOver(page, 'add(1');
    const text = await page.textContent('.cm-tooltip-hover .cm-lsp-documentation');
    assert.match(text, /add/);
    await shots(page, 'hover', async () => hoverOver(page, 'add(1'));
    await page.mouse.move(5, 5);
  });

  it('completes from the server', async () => {
    await placeCursor(page, 'total + ad', 'total + ad'.length);
    assert.equal(await run(page, 'code.triggerSuggest'), true);
    await page.waitForSelector('.cm-tooltip-autocomplete li', { timeout: 20_000 });
    const options = await page.$$eval('.cm-tooltip-autocomplete li', (els) => els.map((e) => e.textContent));
    assert.ok(options.some((o) => o.includes('add')), options.join(' | '));
    await shots(page, 'completion', async () => {
      await placeCursor(page, 'total + ad', 'total + ad'.length);
      await run(page, 'code.triggerSuggest');
      await page.waitForSelector('.cm-tooltip-autocomplete li');
    });
    await page.keyboard.press('Escape');
  });

  it('goes to the definition in another file', async () => {
    await placeCursor(page, 'add(1', 1);
    assert.equal(await run(page, 'code.gotoDefinition'), true);
    await page.waitForFunction(() => {
      const s = window.OmbrixApp.appStore.getState();
      return s.docs.find((d) => d.id === s.activeId)?.name === 'util.h' || s.docs.find((d) => d.id === s.activeId)?.name === 'util.cpp';
    }, null, { timeout: 20_000 });
    assert.match(await activeText(page), /int add\(int a, int b\)/);
  });

  it('renames a symbol in every open file', async () => {
    const main = await openFile(page, path.join(cpp, 'main.cpp'));
    const header = await openFile(page, path.join(cpp, 'util.h'));
    await waitFor(page, 'both files attached', (s) => s.docServer[header] && s.docServer[main]);
    await page.evaluate((id) => window.OmbrixApp.appStore.getState().setActive(id), main);
    await page.waitForFunction((id) => window.OmbrixApp.editor.currentDocId === id, main);
    await placeCursor(page, 'add(1', 1);
    assert.equal(await run(page, 'code.renameSymbol'), true);
    await page.waitForSelector('.cm-lsp-rename-panel input[name=name]');
    await page.fill('.cm-lsp-rename-panel input[name=name]', 'sum');
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      ([main, header]) => {
        const e = window.OmbrixApp.editor;
        return e.textOf(main).includes('sum(1, 2)') && e.textOf(header).includes('int sum(int a, int b)');
      },
      [main, header],
      { timeout: 20_000 },
    );
  });

  it('keeps a file of an untrusted folder without a server until the folder is trusted', async () => {
    const tab = await openFile(page, path.join(untrusted, 'other.cpp'));
    const state = await waitFor(page, 'the restricted mark', (s) => s.restricted[tab] !== undefined);
    assert.equal(state.restricted[tab], untrusted);
    assert.equal(state.docServer[tab], undefined);
    await page.waitForSelector('.statusbar .lsp-restricted');
    assert.match(await page.getAttribute('.statusbar .lsp-restricted', 'title'), /not trusted/);
    await shots(page, 'restricted');
    await page.evaluate((f) => window.OmbrixApp.trustFolder(f), untrusted);
    await waitFor(page, 'the server after trusting', (s) => s.restricted[tab] === undefined && s.servers[s.docServer[tab]]?.status === 'ready');
  });

  it('offers to install a server that is missing', async () => {
    const tab = await openFile(page, path.join(cpp, 'tool.py'));
    const state = await waitFor(page, 'the missing state', (s) => s.servers[s.docServer[tab]]?.status === 'missing');
    assert.match(state.servers[state.docServer[tab]].error, /not installed/);
    await page.waitForSelector('.statusbar .lsp-problem');
    assert.equal((await page.textContent('.statusbar .lsp-problem')).trim(), 'Install Pyright support');
    assert.match(await page.getAttribute('.statusbar .lsp-problem', 'title'), /npm install -g pyright/);
  });

  it('shows a server that ended as stopped and brings it back on restart', async () => {
    const tab = await openFile(page, path.join(cpp, 'main.cpp'));
    const before = await waitFor(page, 'clangd ready', (s) => s.servers[s.docServer[tab]]?.status === 'ready');
    const key = before.docServer[tab];
    // The server is stopped behind the client's back, as a crash would end it.
    await page.evaluate(async () => {
      const { processes } = window.OmbrixApp.clientSnapshot();
      for (const id of processes) await window.__e2eShell.invoke('lsp_stop', { id });
    });
    const stopped = await waitFor(page, 'the stopped state', (s) => s.servers[key]?.status === 'stopped');
    // clangd may end by itself once its input closes, before the kill reaches it.
    assert.match(stopped.servers[key].error, /^Exited with code (1|137)/);
    assert.equal(stopped.docServer[tab], key);
    await page.waitForSelector('.statusbar .lsp-problem');
    assert.equal((await page.textContent('.statusbar .lsp-problem')).trim(), 'clangd stopped');
    await run(page, 'code.restartLanguageServers');
    await waitFor(page, 'clangd back with the problems', (s) => s.servers[s.docServer[tab]]?.status === 'ready' && (s.problems[tab] ?? []).length > 0);
  });

  it('runs the TypeScript server for a TypeScript project', { skip: !existsSync(path.join(TOOLS, 'typescript')) && 'no TypeScript tools' }, async () => {
    const tab = await openFile(page, path.join(ts, 'main.ts'));
    const state = await waitFor(page, 'TypeScript diagnostics', (s) => (s.problems[tab] ?? []).some((p) => p.line === 5), 90_000);
    assert.equal(state.docServer[tab], `typescript|${ts}`);
    await hoverOver(page, 'greet("');
    assert.match(await page.textContent('.cm-tooltip-hover .cm-lsp-documentation'), /greet\(name: string\): string/);
    await page.mouse.move(5, 5);
    await placeCursor(page, 'greet("', 1);
    assert.equal(await run(page, 'code.gotoDefinition'), true);
    await page.waitForFunction(() => {
      const v = window.OmbrixApp.editor.view;
      return v.state.doc.lineAt(v.state.selection.main.head).number === 1;
    });
    await shots(page, 'typescript');
  });

  it('left no page errors', () => {
    assert.deepEqual(problems.filter((p) => !/favicon/.test(p)), []);
  });
});
