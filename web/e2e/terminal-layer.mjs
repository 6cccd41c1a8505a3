// The interface with terminals as the browser suite and the page benchmark drive it:
// the real entry module bundled by the test (so that the test reaches its store and
// commands), and helpers that type into a terminal view and read its screen.

import assert from 'node:assert/strict';

import { bundle, webModule } from './bundle.mjs';
import { openPage } from './harness.mjs';

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { newDocument, openPath } from ${webModule('documents/index.ts')};
export { viewHandle } from ${webModule('terminal/sessions.ts')};
`;

/** A page of the server with the whole interface mounted. */
export async function openApp(browser, server, viewport = { width: 1200, height: 760 }) {
  const { js, css } = await bundle(APP_SOURCE, 'OmbrixApp');
  const opened = await openPage(browser, server, { withoutEntry: true, viewport });
  await opened.page.emulateMedia({ reducedMotion: 'reduce' });
  // The styles of the views that load on first use come with the bundle, not the served page.
  await opened.page.addStyleTag({ content: css });
  await opened.page.evaluate(js);
  await opened.page.waitForSelector('.app .statusbar');
  return opened;
}

export const run = (page, id, arg) => page.evaluate(([id, arg]) => window.OmbrixApp.runCommand(id, arg), [id, arg]);
export const state = (page, pick) =>
  page.evaluate((f) => new Function('s', `return (${f})(s)`)(window.OmbrixApp.appStore.getState()), pick.toString());

/** The text on the screen of a terminal view, row by row. */
export function screenOf(page, viewId) {
  return page.evaluate((id) => {
    const rows = document.querySelector(`.terminal-view[data-view-id="${id}"] .xterm-rows`);
    return rows ? [...rows.children].map((r) => r.textContent.replace(/\u00a0/g, ' ').trimEnd()).join('\n') : '';
  }, viewId);
}

export async function waitForScreen(page, viewId, pattern, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  let text = '';
  while (Date.now() < deadline) {
    text = await screenOf(page, viewId);
    if (pattern.test(text)) return text;
    await page.waitForTimeout(50);
  }
  assert.fail(`${pattern} never showed in ${viewId}:\n${text}`);
}

export async function typeInto(page, viewId, text) {
  await page.click(`.terminal-view[data-view-id="${viewId}"] .xterm-screen`);
  await page.keyboard.type(text);
}

