// A dialog and notifications as a person sees them: the real page served by
// `ombrix --serve`, in Chromium, drawn by the interface's own DialogHost and
// Toasts with the style sheet's theme variables, in the light and the dark theme.
//
// The page's entry module does not expose the dialog queue, so the test bundles
// the frame's layer (Frame, the dialog queue, the store and the style sheet) and
// loads it into the running page (bundle.mjs). Its shell calls go to the page's
// own shell instance, so the theme reaches the (virtual) native window for real.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, WEB, webModule } from './bundle.mjs';
import { hook, launchBrowser, makeProfile, openPage, startServer } from './harness.mjs';

const RESULTS = path.join(WEB, 'test-results');

const LAYER_SOURCE = `
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { Frame } from ${webModule('app/Frame.tsx')};
import { ask, askWithCheck, alertDialog } from ${webModule('core/dialogs.ts')};
import { appStore } from ${webModule('core/store.ts')};
export function mount() {
  const el = document.createElement('div');
  el.id = 'frame-layer';
  document.body.appendChild(el);
  createRoot(el).render(createElement(Frame));
}
export { ask, askWithCheck, alertDialog, appStore };
`;

async function buildLayer() {
  const layer = await bundle(LAYER_SOURCE, 'OmbrixFrameLayer');
  assert.ok(layer.css.includes('--flyout-solid'), 'the style sheet was bundled');
  return layer;
}

/** Computed colours of the parts a person looks at. */
function looks(page) {
  return page.evaluate(() => {
    const css = (selector, prop) => {
      const el = document.querySelector(selector);
      return el ? getComputedStyle(el).getPropertyValue(prop) : null;
    };
    // A probe resolves a variable to the same colour notation computed styles use.
    const resolve = (name) => {
      const probe = document.createElement('div');
      probe.style.color = `var(${name})`;
      document.body.appendChild(probe);
      const value = getComputedStyle(probe).color;
      probe.remove();
      return value;
    };
    const root = document.documentElement;
    return {
      theme: root.getAttribute('data-theme'),
      tone: root.getAttribute('data-tone'),
      mica: root.getAttribute('data-mica'),
      dialogBg: css('.dialog', 'background-color'),
      titleColour: css('#dialog-title', 'color'),
      titleSize: css('#dialog-title', 'font-size'),
      dangerBg: css('.dialog .btn-danger', 'background-color'),
      overlayBg: css('.overlay', 'background-color'),
      successBorder: css('.toast.success', 'border-left-color'),
      errorBorder: css('.toast.error', 'border-left-color'),
      toastBg: css('.toast.success', 'background-color'),
      toastsRight: css('.toasts', 'right'),
      toastsBottom: css('.toasts', 'bottom'),
      vars: {
        flyout: resolve('--flyout-solid'),
        text: resolve('--text'),
        danger: resolve('--danger'),
        success: resolve('--success'),
      },
    };
  });
}

describe('dialog and notifications in the page', { timeout: 120_000 }, () => {
  let profile;
  let server;
  let browser;
  let page;
  let problems;

  before(async () => {
    mkdirSync(RESULTS, { recursive: true });
    const layer = await buildLayer();
    profile = makeProfile();
    server = await startServer({ profile });
    browser = await launchBrowser();
    ({ page, problems } = await openPage(browser, server));
    await page.setViewportSize({ width: 1000, height: 640 });
    await page.addStyleTag({ content: layer.css });
    await page.evaluate(layer.js);
    await page.evaluate(() => window.OmbrixFrameLayer.mount());
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('shows a dialog and notifications in the light and dark themes', async () => {
    await page.evaluate(() => {
      const { appStore, askWithCheck } = window.OmbrixFrameLayer;
      const s = appStore.getState();
      s.updateSettings({ theme: 'light' });
      s.toast('Saved settings.json', 'success', 0);
      s.toast('Could not open file:\n/home/u/missing.txt: No such file or directory', 'error', 0);
      window.__answer = askWithCheck(
        'Delete notes.txt?',
        'The file is moved to the Trash.\nYou can restore it from there.',
        "Don't ask again",
        [
          { label: 'Delete', kind: 'danger', value: 'delete' },
          { label: 'Cancel', cancel: true, default: true, value: 'cancel' },
        ],
        'dismissed',
      );
    });
    await page.waitForSelector('.dialog');
    await page.waitForTimeout(400); // the fade and slide-in animations end

    const light = await looks(page);
    await page.screenshot({ path: path.join(RESULTS, 'dialogs-light.png') });
    assert.equal(light.theme, 'light');
    assert.equal(light.tone, null);
    assert.equal(light.mica, 'on');
    assert.equal(light.dialogBg, 'rgb(252, 252, 252)');
    assert.equal(light.dialogBg, light.vars.flyout);
    assert.equal(light.titleColour, light.vars.text);
    assert.equal(light.titleSize, '18px');
    assert.equal(light.dangerBg, 'rgb(196, 43, 28)');
    assert.equal(light.successBorder, 'rgb(15, 123, 15)');
    assert.equal(light.errorBorder, light.vars.danger);
    assert.equal(light.overlayBg, 'rgba(0, 0, 0, 0.08)');
    assert.equal(light.toastsRight, '16px');
    assert.equal(light.toastsBottom, '36px');
    const focused = await page.evaluate(() => document.activeElement?.textContent);
    assert.equal(focused, 'Cancel', 'the default choice has the keyboard focus');

    await page.evaluate(() => window.OmbrixFrameLayer.appStore.getState().updateSettings({ theme: 'dark' }));
    await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
    await page.waitForTimeout(400); // colour transitions of the buttons end
    const dark = await looks(page);
    await page.screenshot({ path: path.join(RESULTS, 'dialogs-dark.png') });
    assert.equal(dark.dialogBg, 'rgb(44, 44, 44)');
    assert.equal(dark.dialogBg, dark.vars.flyout);
    assert.equal(dark.titleColour, 'rgb(255, 255, 255)');
    assert.equal(dark.dangerBg, 'rgb(255, 153, 164)');
    assert.equal(dark.successBorder, 'rgb(108, 203, 95)');
    assert.equal(dark.successBorder, dark.vars.success);
    assert.equal(dark.overlayBg, 'rgba(0, 0, 0, 0.3)');
    assert.notEqual(dark.toastBg, light.toastBg);

    // The native (here: virtual) window took the theme through the page's shell.
    const state = await hook(server, 'state');
    assert.equal(state.theme, 'dark');

    // Escape takes the dialog's cancel choice; the notifications stay.
    await page.keyboard.press('Escape');
    const answer = await page.evaluate(() => window.__answer);
    assert.deepEqual(answer, { value: 'cancel', checked: false });
    assert.equal(await page.locator('.dialog').count(), 0);
    assert.equal(await page.locator('.toast').count(), 2);

    // A notification's dismiss button removes that notification only.
    await page.locator('.toast.error button[aria-label="Dismiss notification"]').click();
    assert.deepEqual(await page.locator('.toast .msg').allTextContents(), ['Saved settings.json']);
    assert.deepEqual(problems, []);
  });
});
