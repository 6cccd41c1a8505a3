// The documents layer that the browser suite and the session benchmark load into
// the page `ombrix --serve` serves: the editor area with the frame's dialogs and
// notifications, started as the frame starts the documents, and helpers that run
// code against it in the page.

import { bundle, webModule } from './bundle.mjs';
import { openPage, startServer } from './harness.mjs';

export const SOURCE = `
import { createElement as h } from 'react';
import { createRoot } from 'react-dom/client';
import { Frame } from ${webModule('app/Frame.tsx')};
import { appStore } from ${webModule('core/store.ts')};
import { editor, EditorHost } from ${webModule('editor/index.ts')};
import * as documentsModule from ${webModule('documents/index.ts')};
import * as files from ${webModule('files/index.ts')};
import * as session from ${webModule('session/index.ts')};
import * as settings from ${webModule('settings/index.ts')};

const { appData } = settings;
// The page's helpers reach every step of a document's life here, whichever floor holds it.
const documents = {
  ...files,
  ...documentsModule,
  ...session,
  loadSettings: () => settings.loadSettings({ keepBackup: files.keepBackup }),
  persistSettings: settings.persistSettings,
};

function Area() {
  const active = appStore((s) => s.docs.find((d) => d.id === s.activeId));
  return h('div', { className: 'e2e-area', style: { position: 'absolute', inset: 0, display: 'flex', flexDirection: 'column' } },
    h('div', { className: 'e2e-tabs', style: { display: 'flex', gap: '8px', padding: '6px', fontSize: '12px' } },
      ...appStore.getState().docs.map((d) => h('span', { key: d.id }, (d.dirty ? '\u25cf ' : '') + d.name))),
    h('div', { style: { flex: 1, minHeight: 0, position: 'relative', display: active && active.kind === 'text' ? 'block' : 'none' } },
      h(EditorHost, { pane: 0, visible: true })));
}

/** Draws the editor area with the frame's dialogs and notifications, then starts the documents as the frame does. */
export async function start() {
  const el = document.createElement('div');
  el.id = 'documents-layer';
  el.style.cssText = 'position: fixed; inset: 0;';
  document.body.appendChild(el);
  createRoot(el).render(h(Frame, null, h(Area)));
  documents.registerDocuments();
  documents.registerSession();
  await documents.loadSettings();
  await documents.installCloseGuard();
  await documents.restoreSession();
  documents.installExternalChangeWatch();
}

/** The tabs as plain records, with each text tab's editor text. */
export function tabs() {
  const s = appStore.getState();
  return s.docs.map((d) => ({ ...d, bigInfo: undefined, text: d.kind === 'text' ? editor.textOf(d.id) : null, active: d.id === s.activeId }));
}

/** Types at the end of the tab's text, as the user would. */
export function typeAtEnd(id, text) {
  const doc = editor.docOf(id);
  editor.dispatchTo(id, { changes: { from: doc.length, insert: text }, userEvent: 'input.type' });
}

export function typeAtStart(id, text) {
  editor.dispatchTo(id, { changes: { from: 0, insert: text }, userEvent: 'input.type' });
}

export { appStore, appData, editor, documents };
`;

/** The bundled layer: {js, css}. */
export function buildDocumentsLayer() {
  return bundle(SOURCE, 'OmbrixDocs');
}

/** Runs `fn(window.OmbrixDocs, ...args)` in the page; fn is written as a function text. */
export function inPage(page, fn, ...args) {
  return page.evaluate(
    async ([body, args]) => {
      const f = new Function(`return (${body})`)();
      return f(window.OmbrixDocs, ...args);
    },
    [fn.toString(), args],
  );
}

export const tabsOf = (page) => inPage(page, (d) => d.tabs());

/** A server on the profile and a page with the documents layer started. */
export async function openSession(browser, profile, layer, args = []) {
  const server = await startServer({ profile, args });
  // The page's own interface stays out: the layer is then the only documents module in
  // the page, the one that answers the window's close request.
  const { page, problems } = await openPage(browser, server, { withoutEntry: true, viewport: { width: 1000, height: 640 } });
  await page.addStyleTag({ content: layer.css });
  await page.evaluate(layer.js);
  await inPage(page, (d) => d.start());
  return { server, page, problems };
}
