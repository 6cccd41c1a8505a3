// The interface as the scripts and macros suites drive it: the real entry module bundled by
// the test, with the store, the commands, the documents and the editor manager reachable.

import { bundle, webModule } from './bundle.mjs';
import { openPage } from './harness.mjs';

const APP_SOURCE = `
import ${webModule('app/main.tsx')};
export { appStore } from ${webModule('core/store.ts')};
export { runCommand } from ${webModule('app/commands.ts')};
export { newDocument, openPath } from ${webModule('documents/index.ts')};
export { editor } from ${webModule('editor/index.ts')};
export { runScopeHandlers } from '@codemirror/view';
`;

/** A page of the server with the whole interface mounted. */
export async function openScriptsApp(browser, server, viewport = { width: 1200, height: 760 }) {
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
export const setSettings = (page, change) => page.evaluate((c) => window.OmbrixApp.appStore.getState().updateSettings(c), change);
export const clearToasts = (page) => page.evaluate(() => window.OmbrixApp.appStore.getState().set({ toasts: [] }));

/** The active editor's text. */
export const editorText = (page) => page.evaluate(() => window.OmbrixApp.editor.view.state.doc.toString());

/** Opens a new text tab with `text`, named `name`, the cursor at the start. */
export async function newText(page, text, name) {
  await page.evaluate(
    async ([t, n]) => {
      await window.OmbrixApp.newDocument(t, n);
      await new Promise((r) => setTimeout(r, 50));
      window.OmbrixApp.editor.view.dispatch({ selection: { anchor: 0 } });
      window.OmbrixApp.editor.focus();
    },
    [text, name],
  );
}

/** Waits for a notice with exactly this text; answers its kind. */
export async function toastSeen(page, message, timeout = 10_000) {
  await page.waitForFunction((m) => window.OmbrixApp.appStore.getState().toasts.some((t) => t.message === m), message, { timeout });
  return state(page, new Function('s', `return s.toasts.find((t) => t.message === ${JSON.stringify(message)}).kind`));
}
