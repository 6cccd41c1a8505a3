// The application frame as a person sees and uses it: the real page served by
// `ombrix --serve`, in Chromium, with screenshots in the light, dark and grey themes.
//
// The page comes without its entry module and the test mounts the interface root it
// bundled itself (bundle.mjs), so it can reach that instance's store: features that
// are not part of the frame (documents, editors) put their records there. Every shell
// call still goes through the page's own shell to the real back end.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path, { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { hook, launchBrowser, makeProfile, openPage, pageInvoke, readUntil, runProgram, setTheme, shots as takeShots, startServer } from './harness.mjs';

const RESULTS = path.join(WEB, 'test-results');

const LAYER_SOURCE = `
import { createElement, StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from ${webModule('app/App.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { bus } from ${webModule('core/bus.ts')};
import { provideServices, provideViews } from ${webModule('app/services.ts')};
import { getCommand, registerCommand, runCommand } from ${webModule('app/commands.ts')};
export function mount() {
  createRoot(document.getElementById('root')).render(createElement(StrictMode, null, createElement(App)));
}
export { appStore, bus, createElement, getCommand, provideServices, provideViews, registerCommand, runCommand };
`;

let layer;

async function frameLayer() {
  layer ??= await bundle(LAYER_SOURCE, 'OmbrixApp');
  return layer;
}

/** A page with the bundled root mounted; `prepare` runs in the page before the mount. */
async function openFrame(browser, server, { viewport = { width: 1100, height: 700 }, prepare } = {}) {
  const { js } = await frameLayer();
  const opened = await openPage(browser, server, { withoutEntry: true, viewport });
  // Measured boxes are the resting ones, not a frame of an opening animation.
  await opened.page.emulateMedia({ reducedMotion: 'reduce' });
  await opened.page.evaluate(js);
  if (prepare) await opened.page.evaluate(prepare);
  await opened.page.evaluate(() => window.OmbrixApp.mount());
  await opened.page.waitForSelector('.app .statusbar');
  return opened;
}

function textDoc(id, name, extra = {}) {
  return {
    id,
    kind: 'text',
    path: `/work/project/${name}`,
    name,
    dirty: false,
    encoding: 'UTF-8',
    bom: false,
    eol: 'CRLF',
    language: 'Plain Text',
    readonly: false,
    modifiedMs: 0,
    ...extra,
  };
}


/** Each state light, dark and grey (or in `themes`); the PNGs are looked at by a person. */
const shots = (page, name, themes = ['light', 'dark', 'grey']) => takeShots(page, path.join(RESULTS, `frame-${name}`), { themes, theme: (t) => theme(page, t) });
// The app's own command when the page exposes it, else the rail's theme menu, as a person does it.
const theme = (page, t) => setTheme(page, t, { via: 'OmbrixApp' });

const state = (page, pick) => page.evaluate((f) => new Function('s', `return (${f})(s)`)(window.OmbrixApp.appStore.getState()), pick.toString());

async function windowTitle(server, expected) {
  let title;
  for (let i = 0; i < 50; i++) {
    title = (await hook(server, 'state')).title;
    if (title === expected) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  return title;
}

describe('the frame', { timeout: 300_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let problems;

  before(async () => {
    mkdirSync(RESULTS, { recursive: true });
    profile = makeProfile();
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page, problems } = await openFrame(browser, server, {
      prepare: () => {
        // The documents' close command, as the tabs ask for it.
        window.__ran = [];
        const { appStore, registerCommand } = window.OmbrixApp;
        for (const id of ['file.close', 'file.closeOthers', 'file.closeAll', 'file.setEncoding', 'file.setEol', 'view.setTabSize', 'compare.withClipboard', 'file.copyPath']) {
          registerCommand({
            id,
            title: id,
            category: 'Test',
            run: (arg) => {
              window.__ran.push([id, arg ?? null]);
              if (id === 'file.close') appStore.getState().removeDoc(arg.docId);
              return true;
            },
          });
        }
      },
    }));
    // No panel floats at start once a session is restored; here none was.
    await page.evaluate(() => window.OmbrixApp.appStore.getState().set({ sidebarVisible: false }));
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('starts without documents on the welcome page, titled "Ombrix"', async () => {
    await page.waitForSelector('.welcome');
    assert.equal(await page.textContent('.welcome h1'), 'Ombrix');
    assert.equal(await page.textContent('.welcome-tagline'), 'Fast text, code and data editing.');
    assert.deepEqual(
      await page.locator('.welcome-action').evaluateAll((els) => els.map((e) => e.innerText.replace(/\n/g, ' | '))),
      ['New file | Ctrl+N', 'Open file | Ctrl+O', 'Open folder | Ctrl+Shift+O', 'All commands | Ctrl+Shift+P'],
    );
    assert.equal(await page.locator('.welcome-recent').count(), 0, 'no recent files, no Recent section');
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'New fileCtrl+N');
    assert.equal(await windowTitle(server, 'Ombrix'), 'Ombrix');
    // One row: brand, filler, window buttons; the drag regions are marked.
    assert.equal(await page.locator('.app-top > .titlebar').count(), 1);
    assert.equal(await page.locator('.tabbar').count(), 0);
    assert.equal(await page.locator('.titlebar[data-ombrix-drag-region] .titlebar-fill[data-ombrix-drag-region]').count(), 1);
    assert.equal(await page.getAttribute('.brand', 'title'), 'Ombrix');
    await shots(page, 'welcome');
  });

  it('lists eight distinct recent files with their folders, exactly as the paths are written', async () => {
    const recent = [
      '/home/u/notes.txt',
      '/home/u//notes.txt',
      '/home/U/notes.txt',
      'C:\\old\\windows.txt',
      '/srv/data/very/long/folder/name/that/does/not/fit/into/the/row/report-2026-final-final.csv',
      '/etc/hosts',
      '/a.json',
      '/b.json',
      '/c.json',
      '/d.json',
    ];
    await page.evaluate((r) => window.OmbrixApp.appStore.getState().set({ recentFiles: r }), recent);
    const rows = await page.locator('.welcome-recent-row').evaluateAll((els) =>
      els.map((e) => [e.querySelector('.welcome-recent-name').textContent, e.querySelector('.welcome-recent-folder').textContent, e.title]),
    );
    assert.deepEqual(rows, [
      ['notes.txt', '/home/u', '/home/u/notes.txt'],
      ['notes.txt', '/home/U', '/home/U/notes.txt'],
      ['C:\\old\\windows.txt', '', 'C:\\old\\windows.txt'],
      ['report-2026-final-final.csv', '/srv/data/very/long/folder/name/that/does/not/fit/into/the/row', recent[4]],
      ['hosts', '/etc', '/etc/hosts'],
      ['a.json', '/', '/a.json'],
      ['b.json', '/', '/b.json'],
      ['c.json', '/', '/c.json'],
    ]);
    await shots(page, 'welcome-recent', ['light', 'dark']);
    await page.evaluate(() => window.OmbrixApp.appStore.getState().set({ recentFiles: [] }));
  });

  it('titles the window after the active document and moves the window buttons into a tab row', async () => {
    await page.evaluate((doc) => window.OmbrixApp.appStore.getState().addDoc(doc), textDoc('d1', 'notes.txt'));
    assert.equal(await windowTitle(server, 'notes.txt — Ombrix'), 'notes.txt — Ombrix');
    await page.evaluate(() => window.OmbrixApp.appStore.getState().updateDoc('d1', { dirty: true }));
    assert.equal(await windowTitle(server, '● notes.txt — Ombrix'), '● notes.txt — Ombrix');
    assert.equal(await page.locator('.tabbar .tabs [role="tab"]').count(), 1);
    assert.equal(await page.locator('.tabbar .win-controls').count(), 1);
    assert.equal(await page.locator('.titlebar.under-tabs .brand').count(), 1);
    assert.equal(await page.locator('.welcome').count(), 0);
    const tab = page.locator('.tab[data-doc-id="d1"]');
    assert.equal(await tab.getAttribute('aria-label'), 'notes.txt, unsaved changes');
    assert.equal(await tab.getAttribute('title'), '/work/project/notes.txt');
    await page.evaluate(() => window.OmbrixApp.appStore.getState().updateDoc('d1', { dirty: false }));
    assert.equal(await windowTitle(server, 'notes.txt — Ombrix'), 'notes.txt — Ombrix');
    await page.evaluate(() => window.OmbrixApp.appStore.getState().removeDoc('d1'));
    assert.equal(await windowTitle(server, 'Ombrix'), 'Ombrix');
    await page.waitForSelector('.welcome');
    assert.equal(await page.locator('.tabbar').count(), 0);
  });

  it('tab keys move the focus without activating, and close the focused tab', async () => {
    await page.evaluate((docs) => {
      const s = window.OmbrixApp.appStore.getState();
      for (const d of docs) s.addDoc(d);
      s.setActive('t2');
      window.__ran = [];
    }, [textDoc('t1', 'a.txt'), textDoc('t2', 'b.json', { language: 'JSON', preview: true }), textDoc('t3', 'c.ts', { language: 'TypeScript', dirty: true })]);
    await page.focus('.tab[data-doc-id="t1"]');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.docId), 't3', 'wraps to the last tab');
    assert.equal(await state(page, (s) => s.activeId), 't2', 'the focus moved, the active tab did not');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.docId), 't1');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    assert.equal(await state(page, (s) => s.activeId), 't3');
    await page.focus('.tab[data-doc-id="t1"]');
    await page.keyboard.press('Delete');
    await page.waitForFunction(() => document.activeElement?.dataset?.docId === 't2');
    assert.deepEqual(await page.evaluate(() => window.__ran), [['file.close', { docId: 't1' }]]);
    assert.deepEqual(await state(page, (s) => [s.docs.map((d) => d.id), s.activeId]), [['t2', 't3'], 't3']);

    // A middle click closes an inactive tab without activating it.
    await page.evaluate(() => (window.__ran = []));
    await page.locator('.tab[data-doc-id="t2"]').click({ button: 'middle' });
    assert.deepEqual(await page.evaluate(() => window.__ran), [['file.close', { docId: 't2' }]]);
    assert.deepEqual(await state(page, (s) => [s.docs.map((d) => d.id), s.activeId]), [['t3'], 't3']);
  });

  it('a double click keeps a preview tab; on the empty bar it toggles maximize once', async () => {
    await page.evaluate((d) => window.OmbrixApp.appStore.getState().addDoc(d), textDoc('p1', 'preview.md', { preview: true, language: 'Markdown' }));
    const italic = () => page.locator('.tab[data-doc-id="p1"]').evaluate((e) => getComputedStyle(e).fontStyle);
    assert.equal(await italic(), 'italic');
    assert.match(await page.getAttribute('.tab[data-doc-id="p1"]', 'title'), /\nPreview: the next file you click/);
    const maximized = async () => (await hook(server, 'state')).maximized;
    const before = await maximized();
    await page.locator('.tab[data-doc-id="p1"]').dblclick();
    assert.equal(await italic(), 'normal');
    assert.equal(await maximized(), before, 'a double click on a tab does not maximize');
    const bar = await page.locator('.tabbar').boundingBox();
    await page.mouse.dblclick(bar.x + bar.width - 300, bar.y + 20);
    assert.equal(await readUntil(maximized, (m) => m === !before), !before);
    await page.mouse.dblclick(bar.x + bar.width - 300, bar.y + 20);
    assert.equal(await readUntil(maximized, (m) => m === before), before);
    await page.evaluate(() => window.OmbrixApp.appStore.getState().removeDoc('p1'));
  });

  it('tab context menus list what applies, open at the pointer and stay inside the window', async () => {
    await page.evaluate(() => {
      const s = window.OmbrixApp.appStore.getState();
      s.addDoc({ id: 'u1', kind: 'text', path: null, name: 'Untitled-1', dirty: false, encoding: 'UTF-8', bom: false, eol: 'LF', language: 'Plain Text', readonly: false, modifiedMs: 0 });
      s.addDoc({ id: 'g1', kind: 'big', path: '/var/log/huge.log', name: 'huge.log', dirty: false, encoding: 'UTF-8', bom: false, eol: 'LF', language: 'Large File', readonly: false, modifiedMs: 0 });
      window.__ran = [];
    });
    const menuEntries = () =>
      page.locator('.ctx-menu').evaluate((m) => [...m.children].map((c) => (c.classList.contains('menu-sep') ? '—' : c.querySelector('.menu-label').textContent)));

    await page.locator('.tab[data-doc-id="u1"]').click({ button: 'right', position: { x: 30, y: 10 } });
    assert.deepEqual(await menuEntries(), ['Close', 'Close Others', 'Close All', 'Open to the Side', '—', 'Compare with Clipboard']);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'CloseCtrl+W', 'the first entry has the focus');
    const tabBox = await page.locator('.tab[data-doc-id="u1"]').boundingBox();
    const menuBox = await page.locator('.ctx-menu').boundingBox();
    assert.deepEqual([menuBox.x, menuBox.y, menuBox.width], [tabBox.x + 30, tabBox.y + 10, 220]);
    await page.screenshot({ path: path.join(RESULTS, 'frame-tab-menu-light.png') });
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('.ctx-menu').count(), 0, 'any key closes the menu');

    await page.focus('.tab[data-doc-id="g1"]');
    await page.keyboard.press('ContextMenu');
    assert.deepEqual(await menuEntries(), ['Close', 'Close Others', 'Close All', '—', 'Copy Path', 'Show in Ombrix Explorer', 'Show in File Manager']);
    const bigBox = await page.locator('.tab[data-doc-id="g1"]').boundingBox();
    const bigMenu = await page.locator('.ctx-menu').boundingBox();
    assert.deepEqual([bigMenu.x, bigMenu.y], [bigBox.x, bigBox.y + bigBox.height], 'at the lower-left corner of the tab');
    await page.locator('.ctx-menu .palette-item', { hasText: 'Close Others' }).click();
    assert.equal(await page.locator('.ctx-menu').count(), 0);
    assert.deepEqual(await page.evaluate(() => window.__ran), [['file.closeOthers', { docId: 'g1' }]]);

    // Near the right edge of a 1,000 px window the menu keeps 4 px from the edge: it starts at x 776 at most.
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.locator('.tab[data-doc-id="g1"]').evaluate((tab) =>
      tab.dispatchEvent(new MouseEvent('contextmenu', { clientX: 990, clientY: 30, bubbles: true, cancelable: true })),
    );
    assert.equal((await page.locator('.ctx-menu').boundingBox()).x, 776);
    await page.mouse.click(500, 400);
    assert.equal(await page.locator('.ctx-menu').count(), 0, 'a press outside closes the menu');
    await page.setViewportSize({ width: 1100, height: 700 });
    await shots(page, 'tabs', ['light', 'dark']);
    await page.evaluate(() => {
      const s = window.OmbrixApp.appStore.getState();
      for (const d of [...s.docs]) s.removeDoc(d.id);
    });
  });

  it('opens, floats, pins, docks and resizes side panels within their limits', async () => {
    await page.click('.rail-btn.panel-git');
    assert.deepEqual(await page.locator('.sidebar:not(.hidden)').evaluateAll((els) => els.map((e) => e.className)), ['sidebar panel-git floating']);
    assert.equal(await page.getAttribute('.rail-btn.panel-git', 'aria-pressed'), 'true');
    assert.equal(await page.getAttribute('.brand', 'title'), 'Collapse side panels');
    await page.screenshot({ path: path.join(RESULTS, 'frame-panel-floating-light.png') });
    // A press in the editor area hides the floating panel at once (below the welcome
    // page's buttons, which would run their commands).
    await page.mouse.click(800, 620);
    assert.equal(await page.locator('.sidebar:not(.hidden)').count(), 0);

    // Pinned: docked beside the editor, with the badge and the rail's dot; stays on presses.
    await page.click('.rail-btn.panel-json');
    await page.click('.sidebar.panel-json .sidebar-pin');
    assert.equal(await page.getAttribute('.sidebar.panel-json', 'class'), 'sidebar panel-json docked');
    assert.equal(await page.getAttribute('.sidebar.panel-json .sidebar-pin', 'title'), 'Unpin JSON Tools panel (it closes when you click the editor)');
    assert.equal(await page.locator('.rail-btn.panel-json .rail-pin-dot').count(), 1);
    assert.equal(await page.getAttribute('.sidebar.panel-json .panel-pin-badge', 'title'), 'JSON Tools panel is pinned');
    await page.mouse.click(800, 620);
    assert.equal(await page.locator('.sidebar.panel-json:not(.hidden)').count(), 1);
    // Another panel floats next to the docked one, over the editor area.
    await page.click('.rail-btn.panel-explorer');
    const docked = await page.locator('.sidebar.panel-json').boundingBox();
    const floating = await page.locator('.sidebar.panel-explorer').boundingBox();
    assert.equal(floating.x, docked.x + docked.width);
    const editor = await page.locator('.editor-area').boundingBox();
    assert.equal(editor.x, docked.x + docked.width, 'the floating panel takes no room from the editor');
    await shots(page, 'panels');
    await page.keyboard.press('Escape');

    // Resizing: never under the panel's minimum, never over 0.6 of the window.
    const drag = async (dx) => {
      const strip = await page.locator('.sidebar.panel-json .sidebar-resizer').boundingBox();
      await page.mouse.move(strip.x + 3, strip.y + 200);
      await page.mouse.down();
      await page.mouse.move(strip.x + 3 + dx / 2, strip.y + 200);
      await page.mouse.move(strip.x + 3 + dx, strip.y + 200);
      await page.mouse.up();
      return (await page.locator('.sidebar.panel-json').boundingBox()).width;
    };
    assert.equal(await drag(-500), 200);
    assert.equal(await drag(1000 - 200), 660);
    assert.equal(await drag(-160), 500);
    assert.equal(await state(page, (s) => s.panelWidths.json), 500);

    // The Settings panel opens at 35 % of the window each time it is shown.
    await page.click('.rail-btn.panel-settings');
    assert.equal((await page.locator('.sidebar.panel-settings').boundingBox()).width, 385);
    await page.click('.rail-btn.panel-settings');

    // The brand collapses every panel and brings back the docked ones only.
    await page.click('.brand');
    assert.equal(await page.locator('.sidebar:not(.hidden)').count(), 0);
    assert.equal(await page.getAttribute('.brand', 'title'), 'Show pinned panels');
    await page.click('.brand');
    assert.deepEqual(await page.locator('.sidebar:not(.hidden)').evaluateAll((els) => els.map((e) => e.dataset.panel)), ['json']);
    await page.click('.sidebar.panel-json .sidebar-close');
    assert.deepEqual(await state(page, (s) => s.pinnedPanels), []);
    assert.equal(await page.locator('.sidebar:not(.hidden)').count(), 0);
  });

  it('the theme menu lists the four themes and moves with the arrow keys', async () => {
    await page.click('.rail-theme');
    const menu = page.locator('.theme-menu');
    assert.deepEqual(await menu.locator('.palette-item').allInnerTexts(), ['System', 'Light', 'Grey', 'Dark']);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Light', 'the checked theme has the focus');
    const button = await page.locator('.rail-theme').boundingBox();
    const box = await menu.boundingBox();
    assert.deepEqual([box.x, Math.round(box.y + box.height), box.width], [button.x + button.width + 6, Math.round(button.y + button.height), 172]);
    await page.screenshot({ path: path.join(RESULTS, 'frame-theme-menu-light.png') });
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Dark', 'ArrowUp on the first wraps to the last');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.documentElement.getAttribute('data-tone') === 'grey');
    assert.equal(await menu.count(), 0);
    assert.equal(await page.getAttribute('.rail-theme', 'aria-label'), 'Theme: Grey');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'rail-btn rail-theme');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    assert.equal(await menu.count(), 0, 'Tab closes the menu');
    await theme(page, 'light');
  });

  it('shows the status bar texts of a text document and of a large one', async () => {
    await page.evaluate((doc) => {
      const s = window.OmbrixApp.appStore.getState();
      s.addDoc(doc);
      s.set({ cursor: { line: 3, col: 7, selections: 3, selectedChars: 12 } });
    }, textDoc('s1', 'app.ts', { language: 'TypeScript' }));
    const items = () => page.locator('.statusbar .status-item').allInnerTexts();
    assert.deepEqual(await items(), ['Ln 3, Col 7 (12 selected, 3 ranges)', 'Column', 'Spaces: 4', 'UTF-8', 'CRLF', 'TypeScript']);
    for (const [cursor, text] of [
      [{ line: 3, col: 7, selections: 1, selectedChars: 0 }, 'Ln 3, Col 7'],
      [{ line: 3, col: 7, selections: 1, selectedChars: 12 }, 'Ln 3, Col 7 (12 selected)'],
      [{ line: 3, col: 7, selections: 3, selectedChars: 0 }, 'Ln 3, Col 7 (3 cursors)'],
    ]) {
      await page.evaluate((c) => window.OmbrixApp.appStore.getState().set({ cursor: c }), cursor);
      assert.equal((await items())[0], text);
    }
    await page.evaluate(() => {
      const s = window.OmbrixApp.appStore.getState();
      s.updateDoc('s1', { encoding: 'windows-1252', bom: false, eol: 'CR', readonly: true });
      s.updateSettings({ tabSize: 3, insertSpaces: false });
      s.set({ columnMode: true, tabMovesFocus: true, recording: true, recordingSteps: 4 });
    });
    assert.deepEqual(await items(), ['REC 4', 'Read-only', 'Tab moves focus', 'Ln 3, Col 7 (3 cursors)', 'COLUMN', 'Tab Size: 3', 'windows-1252', 'CR', 'TypeScript']);
    await shots(page, 'statusbar', ['light', 'dark']);

    // The encoding pop-up, opened as a command would open it: above its item, keys wherever the focus is.
    await page.evaluate(() => window.OmbrixApp.bus.emit('status.encoding'));
    const popup = page.locator('.status-popup');
    await popup.waitFor();
    assert.equal((await popup.locator('.palette-item').allInnerTexts()).length, 10);
    assert.equal(await popup.locator('.palette-item.active').innerText(), 'windows-1252');
    const item = await page.locator('.status-item', { hasText: 'windows-1252' }).boundingBox();
    const box = await popup.boundingBox();
    assert.equal(Math.round(box.y + box.height), Math.round(item.y) - 4, 'its lower edge 4 px above the item');
    assert.equal(Math.round(box.x + box.width), Math.round(item.x + item.width), 'right-aligned with the item');
    await page.screenshot({ path: path.join(RESULTS, 'frame-status-popup-light.png') });
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowUp');
    assert.equal(await popup.locator('.palette-item.active').innerText(), 'EUC-KR');
    await page.evaluate(() => (window.__ran = []));
    await page.keyboard.press('Enter');
    assert.equal(await popup.count(), 0);
    assert.deepEqual(await page.evaluate(() => window.__ran), [['file.setEncoding', 'EUC-KR']]);
    // Line endings: CR is offered only for a CR document.
    await page.locator('.status-item', { hasText: /^CR$/ }).click();
    assert.deepEqual(await popup.locator('.palette-item').allInnerTexts(), ['CRLF', 'LF', 'CR']);
    await page.locator('.status-item', { hasText: /^CR$/ }).click();
    assert.equal(await popup.count(), 0, 'a second click on the button closes it');

    await page.evaluate(() => {
      const s = window.OmbrixApp.appStore.getState();
      s.removeDoc('s1');
      s.updateSettings({ tabSize: 4, insertSpaces: true });
      s.set({ columnMode: false, tabMovesFocus: false, recording: false, recordingSteps: 0 });
      s.addDoc({
        id: 'b1', kind: 'big', path: '/var/log/huge.log', name: 'huge.log', dirty: false, encoding: 'UTF-8', bom: false,
        eol: 'LF', language: 'Large File', readonly: false, modifiedMs: 0, bigId: 7,
        bigInfo: { id: 7, path: '/var/log/huge.log', size: 1610612736, totalLines: 0, indexed: false, dirty: false, eol: 'LF', encoding: 'UTF-8', indexMs: null, indexThreads: 8 },
        bigTiming: { label: 'Search', ms: 1234, bytes: 1610612736 },
      });
      s.set({ cursor: { line: 10, col: 1, selections: 4, selectedChars: 0 } });
    });
    // The indexer's progress event reaches the tab through the back end's event channel.
    await hook(server, 'emit', {
      events: [{ name: 'bigfile:progress', payload: { id: 7, newlines: 12345678, indexedBytes: 676457349, totalBytes: 1610612736, complete: false } }],
    });
    await page.waitForFunction(() => window.OmbrixApp.appStore.getState().docs[0]?.indexProgress);
    const grouped = (12345678).toLocaleString();
    assert.deepEqual(await items(), [
      `1.50 GB · ${grouped} lines · indexing 42%`,
      'Search in 1.23 s (1.22 GB/s)',
      'Ln 10, Col 1 (4 lines selected)',
      'UTF-8',
      'LF',
    ]);
    await page.screenshot({ path: path.join(RESULTS, 'frame-statusbar-big-light.png') });
    await page.evaluate(() => window.OmbrixApp.appStore.getState().removeDoc('b1'));
  });

  it('Ctrl+wheel over an editor zooms in steps; elsewhere, with the setting off or with Alt it does not', async () => {
    await page.evaluate(() => {
      const { createElement, provideViews, appStore } = window.OmbrixApp;
      provideViews({ EditorHost: () => createElement('div', { className: 'cm-editor', style: { position: 'absolute', inset: 0 } }) });
      appStore.getState().addDoc({ id: 'z1', kind: 'text', path: null, name: 'Untitled-1', dirty: false, encoding: 'UTF-8', bom: false, eol: 'LF', language: 'Plain Text', readonly: false, modifiedMs: 0 });
    });
    const size = () => state(page, (s) => s.settings.fontSize);
    const wheel = async (x, y, deltaY, mods = ['Control']) => {
      await page.mouse.move(x, y);
      for (const m of mods) await page.keyboard.down(m);
      await page.mouse.wheel(0, deltaY);
      for (const m of mods) await page.keyboard.up(m);
      await page.waitForTimeout(50);
    };
    assert.equal(await size(), 14);
    await wheel(700, 300, -100);
    assert.equal(await size(), 15);
    await wheel(700, 300, -1000);
    assert.equal(await size(), 18, 'at most three steps per event');
    await page.waitForTimeout(350);
    await wheel(700, 300, 300);
    assert.equal(await size(), 15);
    await wheel(700, 688, -300);
    assert.equal(await size(), 15, 'not over the status bar');
    await wheel(700, 300, -300, ['Control', 'Alt']);
    assert.equal(await size(), 15, 'not with Alt');
    await page.evaluate(() => window.OmbrixApp.appStore.getState().updateSettings({ wheelZoom: false }));
    await wheel(700, 300, -300);
    assert.equal(await size(), 15, 'not with the setting off');
    await page.evaluate(() => window.OmbrixApp.appStore.getState().updateSettings({ wheelZoom: true }));
    await page.evaluate(() => window.OmbrixApp.runCommand('view.zoomReset'));
    assert.equal(await size(), 14);
    // The keys of the zoom commands run them too; the browser's own zoom stays off.
    await page.mouse.click(700, 300);
    await page.keyboard.press('Control+Equal');
    assert.equal(await size(), 15);
    await page.keyboard.press('Control+Minus');
    await page.keyboard.press('Control+Minus');
    assert.equal(await size(), 13);
    await page.keyboard.press('Control+Digit0');
    assert.equal(await size(), 14);
    await page.evaluate(() => window.OmbrixApp.appStore.getState().removeDoc('z1'));
  });

  it('keys: a command runs, but not while a dialog is shown, and a field keeps its editing keys', async () => {
    await page.keyboard.press('Control+B');
    assert.equal(await state(page, (s) => s.sidebarVisible), true, 'Ctrl+B shows the last panel');
    await page.keyboard.press('Control+B');
    assert.equal(await state(page, (s) => s.sidebarVisible), false);
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'probe-field';
      field.style.cssText = 'position:fixed;left:600px;top:300px;z-index:9999';
      document.body.appendChild(field);
      window.__answer = null;
      window.__pressed = [];
      window.addEventListener('keydown', (e) => window.__pressed.push([e.key, e.defaultPrevented]));
    });
    await page.fill('#probe-field', 'abc');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Control+B');
    assert.equal(await state(page, (s) => s.sidebarVisible), true, 'Ctrl+B still runs from a field');
    await page.keyboard.press('Control+B');
    assert.deepEqual(await page.evaluate(() => window.__pressed.filter(([k]) => k.toLowerCase() === 'a')), [['A', false]], 'Ctrl+A is the field\'s');
    await page.evaluate(() => document.getElementById('probe-field').remove());
    // While a dialog is shown no command runs, and the browser does not act on a bound key.
    await page.evaluate(() => window.OmbrixApp.runCommand('help.about'));
    await page.waitForSelector('.dialog');
    await page.evaluate(() => (window.__pressed = []));
    await page.keyboard.press('Control+B');
    assert.equal(await state(page, (s) => s.sidebarVisible), false);
    assert.deepEqual(await page.evaluate(() => window.__pressed), [['Control', false], ['B', true]]);
    await page.keyboard.press('Escape');
  });

  it('the About box names the shell, the engine and the system, and copies them', async () => {
    await page.evaluate(() => window.OmbrixApp.runCommand('help.about'));
    await page.waitForSelector('.dialog');
    assert.equal(await page.textContent('#dialog-title'), 'Ombrix 1.0.1');
    const message = await page.textContent('#dialog-message');
    const [sentence, line] = message.split('\n\n');
    assert.equal(sentence, 'A fast editor for text, JSON and very large files.');
    assert.match(line, /^libsoup \d+\.\d+\.\d+ · Web browser · .*Linux.*$/);
    assert.deepEqual(await page.locator('.dialog .actions button').allInnerTexts(), ['Website', 'Copy Version Info', 'Open Log Folder', 'Close']);
    await shots(page, 'about', ['light', 'dark']);
    await page.click('.dialog .actions button:has-text("Copy Version Info")');
    await page.waitForSelector('.toast.success');
    assert.equal(await page.textContent('.toast.success .msg'), 'Version info copied');
    assert.equal((await hook(server, 'state')).clipboard, `Ombrix 1.0.1\n${line}`);

    await page.evaluate(() => window.OmbrixApp.runCommand('help.about'));
    await page.click('.dialog .actions button:has-text("Open Log Folder")');
    let revealed;
    for (let i = 0; i < 50 && !revealed?.length; i++) {
      revealed = (await hook(server, 'state')).revealed;
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.deepEqual(revealed, [join(profile.env.XDG_DATA_HOME, 'com.ombrix.app', 'logs')]);
    await page.evaluate(() => window.OmbrixApp.runCommand('help.website'));
    const opened = await readUntil(async () => (await hook(server, 'state')).opened, (o) => o.length > 0);
    assert.deepEqual(opened, ['https://ombrix.app/']);
  });

  it('checks for updates: no channel, up to date, and an update that installs after the question', async () => {
    const dialogText = async () => {
      await page.waitForSelector('.dialog');
      return [await page.textContent('#dialog-title'), await page.textContent('#dialog-message')];
    };
    await page.evaluate(() => window.OmbrixApp.runCommand('help.checkUpdates'));
    assert.deepEqual(await dialogText(), ['Check for Updates', "Couldn't check for updates.\n\nthis build has no update address"]);
    await page.keyboard.press('Enter');
    await hook(server, 'updater', { none: true });
    await page.evaluate(() => window.OmbrixApp.runCommand('help.checkUpdates'));
    assert.deepEqual(await dialogText(), ['Check for Updates', 'Ombrix is up to date.']);
    await page.keyboard.press('Enter');

    await hook(server, 'updater', { available: { version: '1.2.0', body: '  Faster search.\n\nFixes for large files.  ' } });
    await page.evaluate(() => window.OmbrixApp.runCommand('help.checkUpdates'));
    assert.deepEqual(await dialogText(), [
      'Update available',
      'Ombrix 1.2.0 is available (you have 1.0.1).\n\nFaster search.\n\nFixes for large files.',
    ]);
    assert.deepEqual(await page.locator('.dialog .actions button').allInnerTexts(), ['Later', 'Install and Restart']);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Install and Restart');
    await shots(page, 'update', ['light', 'dark']);
    await page.keyboard.press('Enter');
    let updater;
    for (let i = 0; i < 50 && !updater?.installed; i++) {
      updater = (await hook(server, 'state')).updater;
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.deepEqual([updater.downloaded, updater.installed], [true, true]);
    assert.match(await page.textContent('.toast.info .msg'), /^Downloading Ombrix 1\.2\.0…$/);
  });

  it('still lays the frame out in a window narrower than its minimum size', async () => {
    await page.setViewportSize({ width: 480, height: 320 });
    await page.evaluate((docs) => {
      const s = window.OmbrixApp.appStore.getState();
      for (const d of docs) s.addDoc(d);
      s.set({ pinnedPanels: ['explorer'], pinnedHidden: false });
    }, [textDoc('n1', 'first-file-with-a-long-name.txt'), textDoc('n2', 'second.json', { language: 'JSON' }), textDoc('n3', 'third.md')]);
    await page.waitForTimeout(100);
    const overflow = await page.evaluate(() => ({
      x: document.documentElement.scrollWidth > innerWidth,
      y: document.documentElement.scrollHeight > innerHeight,
      status: document.querySelector('.statusbar').getBoundingClientRect().bottom,
      controls: document.querySelector('.win-controls').getBoundingClientRect().right,
    }));
    await shots(page, 'narrow', ['light', 'dark']);
    assert.deepEqual(overflow, { x: false, y: false, status: 320, controls: 480 });
    await page.setViewportSize({ width: 1100, height: 700 });
    await page.evaluate(() => {
      const s = window.OmbrixApp.appStore.getState();
      for (const d of [...s.docs]) s.removeDoc(d.id);
      s.set({ pinnedPanels: [] });
    });
  });

  it('below the minimum width the status bar keeps the document\'s items and cuts the activity on its left', async () => {
    await page.setViewportSize({ width: 480, height: 320 });
    await page.evaluate((doc) => {
      const s = window.OmbrixApp.appStore.getState();
      s.addDoc(doc);
      s.set({ cursor: { line: 12, col: 4, selections: 1, selectedChars: 0 }, tabMovesFocus: true, recording: true, recordingSteps: 12 });
    }, textDoc('w1', 'report.ts', { language: 'TypeScript', readonly: true }));
    await page.waitForTimeout(100);
    const layout = await page.evaluate(() => {
      const bar = document.querySelector('.statusbar').getBoundingClientRect();
      const items = [...document.querySelectorAll('.statusbar > .status-item')];
      const spacer = document.querySelector('.status-spacer');
      const right = items.filter((el) => spacer.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
      return {
        rightTexts: right.map((el) => el.innerText),
        rightInside: right.every((el) => {
          const b = el.getBoundingClientRect();
          return b.left >= bar.left && b.right <= bar.right && el.scrollWidth <= el.clientWidth;
        }),
        leftCut: items.filter((el) => !right.includes(el)).some((el) => el.scrollWidth > el.clientWidth),
      };
    });
    assert.deepEqual(layout.rightTexts, ['Ln 12, Col 4', 'Column', 'Spaces: 4', 'UTF-8', 'CRLF', 'TypeScript']);
    assert.equal(layout.rightInside, true, 'the position, indentation, encoding, line ending and language are whole');
    assert.equal(layout.leftCut, true, 'the activity items gave way');
    await shots(page, 'statusbar-narrow', ['light', 'dark']);
    await page.setViewportSize({ width: 1100, height: 700 });
    await page.evaluate(() => {
      const s = window.OmbrixApp.appStore.getState();
      s.removeDoc('w1');
      s.set({ tabMovesFocus: false, recording: false, recordingSteps: 0 });
    });
  });

  it('opens dropped and handed-over paths one after another, in order', async () => {
    await page.evaluate(() => {
      window.__opens = [];
      let open = 0;
      window.OmbrixApp.provideServices({
        openPath: async (p) => {
          open += 1;
          window.__opens.push([p, open]);
          await new Promise((r) => setTimeout(r, 30));
          open -= 1;
          return null;
        },
      });
    });
    await hook(server, 'drop', { paths: ['/d/1.txt', '/d/2.txt', '/d/3.txt'] });
    const other = join(profile.root, 'handed.txt');
    writeFileSync(other, 'x');
    const second = await runProgram(['--serve', other], { profile, cwd: profile.root });
    assert.equal(second.code, 0, second.stderr);
    await page.waitForFunction(() => window.__opens.length === 4);
    assert.deepEqual(await page.evaluate(() => window.__opens), [
      ['/d/1.txt', 1],
      ['/d/2.txt', 1],
      ['/d/3.txt', 1],
      [other, 1],
    ]);
    await hook(server, 'emit', { events: [{ name: 'open-paths', payload: [] }] });
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => window.__opens.length), 4, 'an empty list opens nothing');
    assert.deepEqual(problems, []);
  });
});

// Three starts of the program and of the page: on a loaded machine each can take long.
describe('start-up', { timeout: 300_000 }, () => {
  it('runs once under strict mode, and warns for 15 s about a crash of the previous run', async () => {
    const profile = makeProfile();
    const browser = await launchBrowser();
    try {
      const first = await startServer({ profile });
      try {
        // Only the shell: the interface's own start-up would take the report this very run.
        const { page } = await openPage(browser, first, { withoutEntry: true });
        const answer = await pageInvoke(page, '__test_panic', { message: 'the index is gone' });
        assert.match(answer.error, /panicked/);
        await page.close();
      } finally {
        await first.stop();
      }
      const second = await startServer({ profile });
      try {
        const { page } = await openFrame(browser, second, {
          prepare: () => {
            window.__loads = 0;
            window.OmbrixApp.provideServices({ loadSettings: () => (window.__loads += 1) });
          },
        });
        // Named by its text: another warning (a failed start-up step) must not pass for it.
        const warning = page.locator('.toast.warning .msg', { hasText: 'Ombrix closed unexpectedly' });
        await warning.waitFor({ timeout: 60_000 });
        const text = await warning.textContent();
        assert.match(text, /^Ombrix closed unexpectedly last time\. Details were saved to \/.*\/crash-last\.log$/);
        assert.equal(await page.evaluate(() => window.__loads), 1);
        await page.evaluate(() => window.OmbrixApp.appStore.getState().set({ sidebarVisible: false }));
        await page.screenshot({ path: path.join(RESULTS, 'frame-crash-warning-light.png') });
        await page.reload();
        await page.waitForFunction(() => document.readyState === 'complete');
      } finally {
        await second.stop();
      }
      // A clean previous run shows nothing.
      const third = await startServer({ profile });
      try {
        const { page } = await openFrame(browser, third);
        await page.waitForTimeout(500);
        assert.equal(await page.locator('.toast').count(), 0);
      } finally {
        await third.stop();
      }
    } finally {
      await browser.close();
      profile.remove();
    }
  });
});

describe('settings from a newer or a damaged version', { timeout: 120_000 }, () => {
  async function startWith(text) {
    const profile = makeProfile();
    const folder = join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    writeFileSync(join(folder, 'settings.json'), text);
    const server = await startServer({ profile });
    return { profile, server, folder };
  }

  it('a newer file: the frame starts with what it understands and leaves the file as it was', async () => {
    const text = JSON.stringify({ theme: 'grey', fontSize: 99, menuPosition: 'sideways', futureFeature: { on: true } }, null, 2);
    const { profile, server, folder } = await startWith(text);
    const browser = await launchBrowser();
    try {
      const { page, problems } = await openPage(browser, server);
      await page.waitForSelector('.app .welcome');
      await page.waitForFunction(() => document.documentElement.getAttribute('data-tone') === 'grey');
      // An unknown menu position is read as the default: the menu's place is the title bar.
      assert.equal(await page.locator('.app-top > .titlebar').count(), 1);
      await page.waitForTimeout(700);
      assert.equal(await page.locator('.toast').count(), 0);
      assert.equal(readFileSync(join(folder, 'settings.json'), 'utf8'), text);
      assert.deepEqual(problems, []);
    } finally {
      await browser.close();
      await server.stop();
      profile.remove();
    }
  });

  it('a damaged file: the frame starts with the defaults, says so and keeps the old file', async () => {
    const { profile, server, folder } = await startWith('{"theme": "dark", "fontSize": 1');
    const browser = await launchBrowser();
    try {
      const { page } = await openPage(browser, server);
      await page.waitForSelector('.app .welcome');
      await page.waitForSelector('.toast.warning');
      assert.equal(
        await page.textContent('.toast.warning .msg'),
        'Settings file was unreadable; using defaults. The old file was kept as settings.json.bak.',
      );
      assert.equal(readFileSync(join(folder, 'settings.json.bak'), 'utf8'), '{"theme": "dark", "fontSize": 1');
      assert.ok(existsSync(join(folder, 'settings.json')));
      await page.screenshot({ path: path.join(RESULTS, 'frame-settings-damaged-light.png') });
    } finally {
      await browser.close();
      await server.stop();
      profile.remove();
    }
  });
});

describe('the whole interface with its documents and editors', { timeout: 180_000 }, () => {
  it('opens the start-up paths, titles the window after them, and opens what a second start and a drop hand over', async () => {
    const profile = makeProfile();
    const work = join(profile.root, 'work');
    mkdirSync(work);
    const notes = join(work, 'notes.txt');
    const data = join(work, 'data.json');
    writeFileSync(notes, 'first line\nsecond line\n');
    writeFileSync(data, '{"a": 1}\n');
    const server = await startServer({ profile, cwd: work, args: ['notes.txt'] });
    const browser = await launchBrowser();
    try {
      const { page, problems } = await openPage(browser, server, { viewport: { width: 1100, height: 700 } });
      await page.waitForSelector('.tab[aria-label="notes.txt"]');
      await page.waitForSelector('.cm-editor .cm-content');
      assert.equal(await windowTitle(server, 'notes.txt — Ombrix'), 'notes.txt — Ombrix');
      assert.match(await page.textContent('.cm-content'), /first line/);
      assert.equal(await page.locator('.welcome').count(), 0);
      // Ctrl+wheel over the editor zooms its font, one step per 100 px.
      const fontSize = () => page.locator('.cm-editor .cm-content').evaluate((e) => getComputedStyle(e).fontSize);
      const before = await fontSize();
      await page.mouse.move(600, 300);
      await page.keyboard.down('Control');
      await page.mouse.wheel(0, -200);
      await page.keyboard.up('Control');
      await page.waitForFunction((b) => getComputedStyle(document.querySelector('.cm-content')).fontSize !== b, before);
      assert.equal(parseFloat(await fontSize()), parseFloat(before) + 2);
      await shots(page, 'document');

      const second = await runProgram(['--serve', 'data.json', 'missing.txt'], { profile, cwd: work });
      assert.equal(second.code, 0, second.stderr);
      await page.waitForSelector('.tab[aria-label="data.json"]');
      assert.equal(await windowTitle(server, 'data.json — Ombrix'), 'data.json — Ombrix');
      await hook(server, 'drop', { paths: [notes, data] });
      await page.waitForTimeout(300);
      assert.deepEqual(await page.locator('.tab .tab-name').allTextContents(), ['notes.txt', 'data.json'], 'open tabs are only activated');
      assert.deepEqual(problems, []);
    } finally {
      await browser.close();
      await server.stop();
      profile.remove();
    }
  });
});

describe('a session from a newer or a damaged version, and panels across a restart', { timeout: 240_000 }, () => {
  const configOf = (profile) => join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');

  async function startWithSession(profile, text) {
    mkdirSync(configOf(profile), { recursive: true, mode: 0o700 });
    if (text !== undefined) writeFileSync(join(configOf(profile), 'session.json'), text);
    return startServer({ profile });
  }

  const sessionOnDisk = (profile) => JSON.parse(readFileSync(join(configOf(profile), 'session.json'), 'utf8'));

  async function waitForSession(profile, test) {
    // Not written yet, the read fails: it is read again.
    const reached = await readUntil(() => sessionOnDisk(profile), test, { everyMs: 100 }).then(test, () => false);
    if (!reached) assert.fail('the session file did not reach the expected state');
  }

  it('a damaged file: the frame starts, says the file was kept aside, and keeps it', async () => {
    const profile = makeProfile();
    const broken = '{"docs": [{"path": null, "text": "precious unsaved words"';
    const server = await startWithSession(profile, broken);
    const browser = await launchBrowser();
    try {
      const { page, problems } = await openPage(browser, server);
      await page.waitForSelector('.app .welcome');
      await page.waitForSelector('.toast.warning .msg:has-text("Session file was unreadable")');
      assert.equal(await page.textContent('.toast.warning .msg'), 'Session file was unreadable; the old file was kept as session.json.bak.');
      assert.equal(readFileSync(join(configOf(profile), 'session.json.bak'), 'utf8'), broken);
      await page.screenshot({ path: path.join(RESULTS, 'frame-session-damaged-light.png') });
      assert.deepEqual(problems, []);
    } finally {
      await browser.close();
      await server.stop();
      profile.remove();
    }
  });

  it('a newer file: the frame reopens what it understands and writes the rest back unchanged', async () => {
    const profile = makeProfile();
    const work = join(profile.root, 'work');
    mkdirSync(work);
    writeFileSync(join(work, 'kept.txt'), 'from the newer version\n');
    const newer = {
      version: 9,
      docs: [{ path: join(work, 'kept.txt'), cursor: 3, futureField: { folded: [1, 2] } }],
      activeIndex: 0,
      recentFiles: [join(work, 'kept.txt')],
      futureLayout: { minimap: true },
    };
    const server = await startWithSession(profile, JSON.stringify(newer));
    const browser = await launchBrowser();
    try {
      const { page, problems } = await openPage(browser, server);
      await page.waitForSelector('.tab[aria-label="kept.txt"]');
      assert.match(await page.textContent('.cm-content'), /from the newer version/);
      // The restore ends with a write of the whole session (with the members this version
      // writes, such as the side bar's panel): the ones it does not know go back as they were.
      await waitForSession(profile, (s) => 'sidebarPanel' in s);
      const written = sessionOnDisk(profile);
      assert.deepEqual([written.version, written.futureLayout], [9, { minimap: true }]);
      assert.equal(await page.locator('.toast.warning').count(), 0);
      assert.deepEqual(problems, []);
    } finally {
      await browser.close();
      await server.stop();
      profile.remove();
    }
  });

  it('a pinned panel comes back after a restart, and one closed before stays closed', async () => {
    const profile = makeProfile();
    const browser = await launchBrowser();
    const start = async () => {
      const server = await startWithSession(profile);
      const { page } = await openPage(browser, server);
      await page.waitForSelector('.app .statusbar');
      return { server, page };
    };
    try {
      let { server, page } = await start();
      await page.click('.rail-btn.panel-explorer');
      await page.click('.sidebar[data-panel="explorer"] .sidebar-pin');
      await waitForSession(profile, (s) => s.pinnedPanels?.includes('explorer'));
      await page.context().close();
      await server.stop();

      ({ server, page } = await start());
      await page.waitForSelector('.sidebar.docked[data-panel="explorer"]');
      await page.click('.sidebar[data-panel="explorer"] .sidebar-close');
      await waitForSession(profile, (s) => Array.isArray(s.pinnedPanels) && s.pinnedPanels.length === 0);
      await page.context().close();
      await server.stop();

      ({ server, page } = await start());
      await page.waitForTimeout(500);
      assert.equal(await page.locator('.sidebar[data-panel="explorer"]:visible').count(), 0, 'the closed panel stays closed');
      await page.screenshot({ path: path.join(RESULTS, 'frame-panel-closed-after-restart-light.png') });
      await page.context().close();
      await server.stop();
    } finally {
      await browser.close();
      profile.remove();
    }
  });
});
