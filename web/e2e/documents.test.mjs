// The documents as a person uses them: real files on disk opened, edited, saved,
// reverted and closed through the documents module and the editor manager,
// bundled into the page that `ombrix --serve` serves in Chromium. Everything that
// reaches the disk is read back with node's fs, byte for byte; questions are
// answered by clicking the dialog's own buttons.

import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { WEB } from './bundle.mjs';
import { buildDocumentsLayer, inPage, openSession, tabsOf } from './documents-layer.mjs';
import { hook, launchBrowser, makeProfile, openPage, readUntil, startServer } from './harness.mjs';

const RESULTS = path.join(WEB, 'test-results');

/** Last-write time in whole Unix milliseconds, as the back end reports it. */
function mtimeMs(file) {
  return Number(statSync(file, { bigint: true }).mtimeNs / 1_000_000n);
}

const tabNamed = async (page, name) => (await tabsOf(page)).find((t) => t.name === name);

async function waitForDialog(page, title) {
  await page.waitForFunction((t) => document.querySelector('#dialog-title')?.textContent === t, title, { timeout: 10_000 });
}

async function click(page, label) {
  await page.locator('.dialog').getByRole('button', { name: label, exact: true }).click();
  await page.waitForFunction((l) => ![...document.querySelectorAll('.dialog button')].some((b) => b.textContent === l), label);
}

async function toasts(page) {
  return page.evaluate(() => [...document.querySelectorAll('.toast')].map((t) => t.textContent));
}

async function dismissToasts(page) {
  await inPage(page, (d) => {
    const s = d.appStore.getState();
    for (const t of s.toasts) s.dismissToast(t.id);
  });
}

/** Closes every tab, answering "Don't Save" when some are dirty. */
async function closeAllTabs(page) {
  const closing = inPage(page, (d) => d.documents.closeAll());
  const asked = await page
    .waitForSelector('.dialog', { timeout: 1500 })
    .then(() => true)
    .catch(() => false);
  if (asked) await click(page, "Don't Save");
  assert.equal(await closing, true);
}

async function shot(page, name) {
  mkdirSync(RESULTS, { recursive: true });
  for (const theme of ['light', 'dark']) {
    await inPage(page, (d, t) => d.appStore.getState().updateSettings({ theme: t }), theme);
    await page.waitForFunction((t) => document.documentElement.getAttribute('data-theme') === t, theme);
    await page.waitForTimeout(350);
    await page.screenshot({ path: path.join(RESULTS, `${name}-${theme}.png`) });
  }
}


describe('documents in the page', { timeout: 300_000 }, () => {
  let layer;
  let browser;
  let profile;
  let server;
  let page;
  let problems;
  let dir;
  const file = (name) => path.join(dir, name);
  const config = () => path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app');

  before(async () => {
    layer = await buildDocumentsLayer();
    browser = await launchBrowser();
    profile = makeProfile();
    dir = path.join(profile.root, 'files');
    mkdirSync(dir);
    ({ server, page, problems } = await openSession(browser, profile, layer));
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('opens and saves in several encodings, byte for byte', async () => {
    const cases = [
      {
        name: 'utf8-bom.txt',
        bytes: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('caf\u00e9\r\nline\r\n')]),
        want: { encoding: 'UTF-8', bom: true, eol: 'CRLF' },
        saved: Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('caf\u00e9\r\nline\r\nmore \u20ac')]),
      },
      {
        name: 'utf16le.txt',
        bytes: Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('Gr\u00fc\u00dfe\nzwei\n', 'utf16le')]),
        want: { encoding: 'UTF-16LE', bom: true, eol: 'LF' },
        saved: Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('Gr\u00fc\u00dfe\nzwei\nmore \u20ac', 'utf16le')]),
      },
      {
        name: 'latin.txt',
        // "Ca\u00f1\u00f3n \u00e0 la cr\u00e8me" in windows-1252, CR-only breaks.
        bytes: Buffer.from([0x43, 0x61, 0xf1, 0xf3, 0x6e, 0x20, 0xe0, 0x20, 0x6c, 0x61, 0x20, 0x63, 0x72, 0xe8, 0x6d, 0x65, 0x0d]),
        label: 'windows-1252',
        want: { encoding: 'windows-1252', bom: false, eol: 'CR' },
        saved: Buffer.from([0x43, 0x61, 0xf1, 0xf3, 0x6e, 0x20, 0xe0, 0x20, 0x6c, 0x61, 0x20, 0x63, 0x72, 0xe8, 0x6d, 0x65, 0x0d, 0x6d, 0x6f, 0x72, 0x65, 0x20, 0x80]),
      },
      {
        name: 'sjis.txt',
        // "\u65e5\u672c\u8a9e" in Shift_JIS.
        bytes: Buffer.from([0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea, 0x0a]),
        label: 'Shift_JIS',
        want: { encoding: 'Shift_JIS', bom: false, eol: 'LF' },
        typed: ' \u3042',
        saved: Buffer.from([0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea, 0x0a, 0x20, 0x82, 0xa0]),
      },
    ];
    for (const c of cases) {
      writeFileSync(file(c.name), c.bytes);
      const tab = await inPage(page, (d, p) => d.documents.openPath(p).then((t) => t && { id: t.id }), file(c.name));
      assert.ok(tab, c.name);
      if (c.label) {
        // The detector's guess on a short legacy text is not certain; the user reopens it.
        assert.equal(await inPage(page, (d, id, label) => d.documents.revertDocument(id, { encoding: label }), tab.id, c.label), true);
      }
      const open = (await tabsOf(page)).find((t) => t.id === tab.id);
      assert.deepEqual({ encoding: open.encoding, bom: open.bom, eol: open.eol }, c.want, c.name);
      assert.equal(open.dirty, false);
      await inPage(page, (d, id, text) => d.typeAtEnd(id, text), tab.id, c.typed ?? 'more \u20ac');
      assert.equal((await tabsOf(page)).find((t) => t.id === tab.id).dirty, true);
      assert.equal(await inPage(page, (d, id) => d.documents.saveDocument(id), tab.id), true, c.name);
      assert.deepEqual(readFileSync(file(c.name)), c.saved, c.name);
      const saved = (await tabsOf(page)).find((t) => t.id === tab.id);
      assert.equal(saved.dirty, false);
      assert.equal(saved.modifiedMs, mtimeMs(file(c.name)));
      assert.equal(saved.size, c.saved.length);
    }
    // A text typed back to its saved state is clean again.
    const latin = await tabNamed(page, 'latin.txt');
    await inPage(page, (d, id) => d.appStore.getState().setActive(id), latin.id);
    await inPage(page, (d, id) => d.typeAtStart(id, 'x'), latin.id);
    assert.equal((await tabNamed(page, 'latin.txt')).dirty, true);
    await inPage(page, (d, id) => d.editor.dispatchTo(id, { changes: { from: 0, to: 1 } }), latin.id);
    assert.equal((await tabNamed(page, 'latin.txt')).dirty, false);
    // An encoding that no label names is refused, and nothing changes.
    assert.equal(await inPage(page, (d, id) => d.documents.revertDocument(id, { encoding: 'utf-7' }), latin.id), false);
    assert.ok((await toasts(page)).some((t) => t.includes('Unknown encoding utf-7')));
    await dismissToasts(page);
  });

  it('opens a long text in two parts, a file at the threshold as a large document, and numbers untitled tabs', async () => {
    const long = file('long-read.txt');
    const text = 'x'.repeat(99) + '\n';
    writeFileSync(long, text.repeat(45_000)); // 4.5 MB: read with a head, the rest appended
    const tab = await inPage(page, (d, p) => d.documents.openPath(p).then((t) => ({ id: t.id, loading: t.loading ?? null })), long);
    assert.equal(tab.loading, null);
    const opened = (await tabsOf(page)).find((t) => t.id === tab.id);
    assert.equal(opened.text.length, 4_500_000);
    assert.equal(opened.dirty, false);
    assert.equal(opened.readonly, false);

    await inPage(page, (d) => d.appStore.getState().updateSettings({ largeFileThresholdMb: 4 }));
    const big = await inPage(page, (d, p) => d.documents.openPath(p).then((t) => t.id), file('long-read.txt'));
    assert.equal(big, tab.id, 'an open path only activates its tab');
    writeFileSync(file('at-threshold.log'), Buffer.alloc(4 * 1_048_576, 0x61));
    const atThreshold = await inPage(page, (d, p) => d.documents.openPath(p).then((t) => [t.kind, t.language, t.size]), file('at-threshold.log'));
    assert.deepEqual(atThreshold, ['big', 'Large File', 4 * 1_048_576]);
    await inPage(page, (d) => d.appStore.getState().updateSettings({ largeFileThresholdMb: 128 }));

    const names = await inPage(page, async (d) => {
      const a = await d.documents.newDocument();
      const b = await d.documents.newDocument();
      const c = await d.documents.newDocument();
      await d.documents.closeDocument(b.id);
      return [a.name, c.name, (await d.documents.newDocument()).name];
    });
    assert.deepEqual(names, ['Untitled-1', 'Untitled-3', 'Untitled-2']);
    await closeAllTabs(page);
    await dismissToasts(page);
  });

  it('asks before an encoding loses a character and saves as UTF-8 on request', async () => {
    const p = file('central.txt');
    const original = Buffer.from([0x50, 0xf8, 0xed, 0x6c, 0x69, 0xb9, 0x0a]); // ISO-8859-2 "P\u0159\u00edli\u0161"
    writeFileSync(p, original);
    const tab = await inPage(page, (d, p) => d.documents.openPath(p).then((t) => ({ id: t.id })), p);
    await inPage(page, (d, id) => d.documents.revertDocument(id, { encoding: 'ISO-8859-2' }), tab.id);
    await inPage(page, (d, id) => d.typeAtEnd(id, 'costs 5 \u20ac'), tab.id);

    // Declined: the file and the tab stay as they were.
    let saving = inPage(page, (d, id) => d.documents.saveDocument(id), tab.id);
    await waitForDialog(page, "ISO-8859-2 can't represent some characters");
    const message = await page.locator('.dialog').textContent();
    assert.ok(message.includes('central.txt contains "\u20ac" (line 2), which ISO-8859-2 has no code for.'), message);
    await shot(page, 'documents-unmappable');
    await click(page, 'Cancel');
    assert.equal(await saving, false);
    assert.deepEqual(readFileSync(p), original);
    assert.equal((await tabNamed(page, 'central.txt')).encoding, 'ISO-8859-2');

    saving = inPage(page, (d, id) => d.documents.saveDocument(id), tab.id);
    await waitForDialog(page, "ISO-8859-2 can't represent some characters");
    await click(page, 'Save as UTF-8');
    assert.equal(await saving, true);
    assert.deepEqual(readFileSync(p), Buffer.from('P\u0159\u00edli\u0161\ncosts 5 \u20ac'));
    const after = await tabNamed(page, 'central.txt');
    assert.deepEqual([after.encoding, after.bom, after.dirty], ['UTF-8', false, false]);
    await dismissToasts(page);
  });

  it('reloads a clean tab on an external rewrite and asks for a dirty one', async () => {
    const clean = file('clean.txt');
    const dirty = file('dirty.txt');
    writeFileSync(clean, 'one\n');
    writeFileSync(dirty, 'mine\n');
    const ids = await inPage(
      page,
      async (d, a, b) => [(await d.documents.openPath(a)).id, (await d.documents.openPath(b)).id],
      clean,
      dirty,
    );
    await inPage(page, (d, id) => d.typeAtEnd(id, 'edited'), ids[1]);

    writeFileSync(clean, 'two\n');
    // A file put back with an older time is a change too.
    writeFileSync(dirty, 'theirs\n');
    utimesSync(dirty, new Date(2001, 0, 1), new Date(2001, 0, 1));
    const checking = inPage(page, (d) => d.documents.checkExternalChanges());
    await waitForDialog(page, 'dirty.txt changed on disk');
    await shot(page, 'documents-changed-on-disk');
    await click(page, 'Keep my version');
    const result = await checking;
    assert.deepEqual(result.reloaded, ['clean.txt']);
    const t = await tabsOf(page);
    assert.equal(t.find((x) => x.id === ids[0]).text, 'two\n');
    assert.equal(t.find((x) => x.id === ids[0]).dirty, false);
    assert.equal(t.find((x) => x.id === ids[1]).text, 'mine\nedited');
    assert.equal(t.find((x) => x.id === ids[1]).dirty, true);

    // Kept: no second question until the file changes again.
    assert.deepEqual(await inPage(page, (d) => d.documents.checkExternalChanges()), { reloaded: [], missing: [], kept: [] });
    writeFileSync(dirty, 'theirs again\n');
    const again = inPage(page, (d) => d.documents.checkExternalChanges());
    await waitForDialog(page, 'dirty.txt changed on disk');
    await click(page, 'Reload from disk');
    await again;
    const reloaded = (await tabsOf(page)).find((x) => x.id === ids[1]);
    assert.deepEqual([reloaded.text, reloaded.dirty], ['theirs again\n', false]);
    assert.equal(readFileSync(dirty, 'utf8'), 'theirs again\n');
    await dismissToasts(page);
  });

  it('marks the tab of a deleted file and takes it back when the file returns', async () => {
    const p = file('gone.txt');
    writeFileSync(p, 'still here\n');
    const id = await inPage(page, async (d, p) => (await d.documents.openPath(p)).id, p);
    // The check that the new active tab started runs first.
    await inPage(page, (d) => d.documents.checkExternalChanges());
    const stamp = statSync(p);
    rmSync(p);
    const result = await inPage(page, (d) => d.documents.checkExternalChanges());
    assert.deepEqual(result.missing, ['gone.txt']);
    assert.ok((await toasts(page)).includes('gone.txt was deleted or moved on disk. Saving will recreate it.'));
    let tab = (await tabsOf(page)).find((t) => t.id === id);
    assert.deepEqual([tab.dirty, tab.text], [true, 'still here\n']);
    assert.equal(await inPage(page, (d, id) => d.documents.missingOnly(id), id), true);
    // Reported once only.
    assert.deepEqual((await inPage(page, (d) => d.documents.checkExternalChanges())).missing, []);

    writeFileSync(p, 'still here\n');
    utimesSync(p, stamp.atime, stamp.mtime);
    await inPage(page, (d) => d.documents.checkExternalChanges());
    tab = (await tabsOf(page)).find((t) => t.id === id);
    assert.equal(tab.dirty, false);

    // Saving a tab whose file is gone writes it again.
    rmSync(p);
    await inPage(page, (d) => d.documents.checkExternalChanges());
    assert.equal(await inPage(page, (d, id) => d.documents.saveDocument(id), id), true);
    assert.equal(readFileSync(p, 'utf8'), 'still here\n');
    await dismissToasts(page);
  });

  it('turns a tab whose file grew past the threshold or became binary into what its file is now', async () => {
    await inPage(page, (d) => d.appStore.getState().updateSettings({ largeFileThresholdMb: 1 }));
    const grows = file('grows.log');
    const binary = file('binary.dat');
    writeFileSync(grows, 'short\n');
    writeFileSync(binary, 'text for now\n');
    const ids = await inPage(page, async (d, a, b) => [(await d.documents.openPath(a)).id, (await d.documents.openPath(b)).id], grows, binary);
    writeFileSync(grows, 'a line of the log\n'.repeat(70_000));
    writeFileSync(binary, Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0x02, 0x01, 0x00, 0x00, 0x00, 0x10]));
    await inPage(page, (d) => d.documents.checkExternalChanges());
    const t = await tabsOf(page);
    const big = t.find((x) => x.id === ids[0]);
    assert.equal(big.kind, 'big');
    assert.equal(big.size, 18 * 70_000);
    const bin = t.find((x) => x.id === ids[1]);
    assert.deepEqual([bin.kind, bin.readonly], ['text', true]);
    assert.ok((await toasts(page)).some((m) => m.includes('binary.dat looks like a binary file now')));

    await inPage(page, (d) => d.appStore.getState().updateSettings({ largeFileThresholdMb: 128 }));
  });

  it('asks before closing the least recently used tab to stay within the limit', async () => {
    await closeAllTabs(page);
    await inPage(page, (d) => d.appStore.getState().updateSettings({ maxOpenTabs: 3 }));
    for (const n of ['A', 'B', 'C', 'D']) writeFileSync(file(`${n}.txt`), `${n}\n`);
    const ids = await inPage(page, async (d, paths) => {
      const out = [];
      for (const p of paths) out.push((await d.documents.openPath(p)).id);
      return out;
    }, ['A', 'B', 'C'].map((n) => file(`${n}.txt`)));
    await inPage(page, (d, order) => {
      for (const id of order) d.appStore.getState().setActive(id);
    }, [ids[1], ids[2], ids[0]]);
    const opening = inPage(page, (d, p) => d.documents.openPath(p).then((t) => t && t.name), file('D.txt'));
    await waitForDialog(page, 'Close 1 tab to stay within your limit?');
    const text = await page.locator('.dialog').textContent();
    assert.ok(text.includes('\u2022 B.txt'), text);
    await shot(page, 'documents-tab-limit');
    await click(page, 'Close It and Open');
    assert.equal(await opening, 'D.txt');
    assert.deepEqual((await tabsOf(page)).map((t) => t.name).sort(), ['A.txt', 'C.txt', 'D.txt']);

    // Every open tab dirty: nothing can close, nothing opens.
    await inPage(page, (d) => {
      for (const t of d.tabs()) d.typeAtEnd(t.id, '!');
    });
    const refused = inPage(page, (d, p) => d.documents.openPath(p), file('B.txt'));
    await waitForDialog(page, 'You have 3 tabs open, your limit');
    await click(page, 'OK');
    assert.equal(await refused, null);
    await inPage(page, (d) => d.appStore.getState().updateSettings({ maxOpenTabs: 50 }));
  });

  it('asks once before closing several dirty tabs', async () => {
    const dirtyNames = (await tabsOf(page)).filter((t) => t.dirty).map((t) => t.name);
    assert.equal(dirtyNames.length, 3);
    const closing = inPage(page, (d) => d.documents.closeAll());
    await waitForDialog(page, 'Save changes to 3 files?');
    const text = await page.locator('.dialog').textContent();
    assert.ok(text.includes(`${dirtyNames.join(', ')}. Your changes will be lost if you don't save them.`), text);
    await click(page, "Don't Save");
    assert.equal(await closing, true);
    assert.deepEqual(await tabsOf(page), []);
    for (const n of ['A', 'C', 'D']) assert.equal(readFileSync(file(`${n}.txt`), 'utf8'), `${n}\n`);
    // The closed tabs can be reopened, newest first.
    assert.equal(await inPage(page, (d) => d.documents.reopenClosedTab()), true);
    assert.equal((await tabsOf(page))[0].name, 'D.txt');
  });

  it('cleans the settings file, keeps unknown keys and copies an unreadable file to settings.json.bak', async () => {
    writeFileSync(
      path.join(config(), 'settings.json'),
      JSON.stringify({ fontSize: 100, tabSize: 2.6, theme: 'dim', maxOpenTabs: '20', claudeModel: 'x', laterKey: { a: 1 } }),
    );
    const loaded = await inPage(page, (d) => d.documents.loadSettings());
    assert.deepEqual([loaded.fontSize, loaded.tabSize, loaded.theme, loaded.maxOpenTabs], [40, 3, 'grey', 50]);
    await inPage(page, (d) => {
      d.appStore.getState().updateSettings({ wordWrap: true });
      d.documents.persistSettings();
    });
    const written = await readUntil(() => JSON.parse(readFileSync(path.join(config(), 'settings.json'), 'utf8')), (w) => w.wordWrap === true);
    assert.equal(written.wordWrap, true);
    assert.deepEqual(written.laterKey, { a: 1 });
    assert.equal('claudeModel' in written, false);
    assert.equal(Object.keys(written)[0], 'theme');
    assert.equal((statSync(path.join(config(), 'settings.json')).mode & 0o777).toString(8), '600');

    for (const broken of [Buffer.from('{"fontSize": 12,'), Buffer.from([0x7b, 0x22, 0xe9, 0x22, 0x3a, 0x31, 0x7d, 0x81, 0x0a])]) {
      writeFileSync(path.join(config(), 'settings.json'), broken);
      await dismissToasts(page);
      const defaults = await inPage(page, (d) => d.documents.loadSettings());
      assert.equal(defaults.fontSize, 14);
      assert.deepEqual(readFileSync(path.join(config(), 'settings.json.bak')), broken);
      assert.deepEqual(readFileSync(path.join(config(), 'settings.json')), broken, 'the broken file is left until the next write');
      await page.waitForFunction(() => [...document.querySelectorAll('.toast')].some((t) => t.textContent.includes('settings.json.bak')));
    }
    await dismissToasts(page);
  });

  it('comes back after a restart with the untitled and the dirty file tab it had', async () => {
    await closeAllTabs(page);
    const kept = file('kept.txt');
    const long = file('long.txt');
    writeFileSync(kept, 'on disk\n');
    writeFileSync(long, 'start\n');
    const longText = `${'a line that is kept in a file of its own\n'.repeat(3000)}end`;
    await inPage(
      page,
      async (d, kept, long, longText) => {
        const untitled = await d.documents.newDocument('');
        d.typeAtEnd(untitled.id, 'notes nobody saved');
        const file = await d.documents.openPath(kept);
        d.typeAtEnd(file.id, 'typed, never saved');
        const big = await d.documents.openPath(long);
        d.editor.replaceAll(big.id, longText);
        d.appStore.getState().setActive(file.id);
      },
      kept,
      long,
      longText,
    );
    // The window closes without a question: the session keeps both texts.
    await hook(server, 'close', {});
    assert.deepEqual(await server.exited, { code: 0, signal: null });
    assert.equal(readFileSync(kept, 'utf8'), 'on disk\n');
    const stored = JSON.parse(readFileSync(path.join(config(), 'session.json'), 'utf8'));
    assert.equal(stored.docs.length, 3);
    assert.equal(stored.docs[0].text, 'notes nobody saved');
    assert.match(stored.docs[2].textFile, /^session-text-\d+\.txt$/);
    assert.equal(readFileSync(path.join(config(), stored.docs[2].textFile), 'utf8'), longText);
    assert.equal((statSync(config()).mode & 0o777).toString(8), '700');
    assert.equal((statSync(path.join(config(), 'session.json')).mode & 0o777).toString(8), '600');

    await page.context().close();
    ({ server, page, problems } = await openSession(browser, profile, layer));
    const t = await tabsOf(page);
    assert.deepEqual(
      t.map((x) => [x.name, x.path, x.dirty, x.text]),
      [
        ['Untitled-1', null, true, 'notes nobody saved'],
        ['kept.txt', kept, true, 'on disk\ntyped, never saved'],
        ['long.txt', long, true, longText],
      ],
    );
    assert.equal(t.find((x) => x.active).name, 'kept.txt');
    assert.equal(readFileSync(kept, 'utf8'), 'on disk\n');

    // Saved and closed, the long text's side file is emptied by the next session write.
    await inPage(page, async (d, id) => {
      await d.documents.saveDocument(id);
      await d.documents.flushSession();
    }, t[2].id);
    assert.equal(readFileSync(path.join(config(), stored.docs[2].textFile), 'utf8'), '');
    assert.equal(readFileSync(long, 'utf8'), longText);
  });

  it('keeps an unreadable session file aside before writing a new one', async () => {
    await inPage(page, (d) => d.documents.flushSession());
    const broken = '{"docs": [{"path": null, "text": "precious unsaved words"';
    await page.context().close();
    await server.stop();
    writeFileSync(path.join(config(), 'session.json'), broken);
    ({ server, page, problems } = await openSession(browser, profile, layer));
    assert.ok((await toasts(page)).includes('Session file was unreadable; the old file was kept as session.json.bak.'));
    assert.equal(readFileSync(path.join(config(), 'session.json.bak'), 'utf8'), broken);
    await inPage(page, (d) => d.documents.newDocument('new start'));
    assert.equal(await inPage(page, (d) => d.documents.flushSession()), true);
    assert.equal(JSON.parse(readFileSync(path.join(config(), 'session.json'), 'utf8')).docs[0].text, 'new start');
    assert.equal(readFileSync(path.join(config(), 'session.json.bak'), 'utf8'), broken);
  });

  it('asks once on closing the window when the session may not keep the texts', async () => {
    await inPage(page, (d) => d.appStore.getState().updateSettings({ restoreSession: false }));
    const p = file('asked.txt');
    writeFileSync(p, 'disk\n');
    await inPage(page, async (d, p) => {
      const t = await d.documents.openPath(p);
      d.typeAtEnd(t.id, 'edit');
    }, p);
    await hook(server, 'close', {});
    await waitForDialog(page, 'Save changes to 2 files before closing?');
    await click(page, "Don't Save");
    assert.deepEqual(await server.exited, { code: 0, signal: null });
    assert.equal(readFileSync(p, 'utf8'), 'disk\n');
    // What the user chose not to save does not come back.
    const stored = JSON.parse(readFileSync(path.join(config(), 'session.json'), 'utf8'));
    assert.ok(stored.docs.every((entry) => entry.text === undefined && entry.textFile === undefined), JSON.stringify(stored.docs));
    assert.deepEqual(problems, []);
  });
});

it('leaves no problems in the console of a fresh profile', { timeout: 60_000 }, async () => {
  const layer = await buildDocumentsLayer();
  const browser = await launchBrowser();
  const profile = makeProfile();
  try {
    const { server, page, problems } = await openSession(browser, profile, layer);
    assert.deepEqual(await tabsOf(page), []);
    assert.equal(existsSync(path.join(profile.env.XDG_CONFIG_HOME, 'com.ombrix.app', 'trust.json')), true);
    assert.deepEqual(problems, []);
    await server.stop();
  } finally {
    await browser.close();
    profile.remove();
  }
});

it('keeps an unsaved tab of the program itself through a restart', { timeout: 120_000 }, async () => {
  const browser = await launchBrowser();
  const profile = makeProfile();
  try {
    const file = path.join(profile.root, 'hot.txt');
    writeFileSync(file, 'on disk\n');
    let server = await startServer({ profile, args: [file] });
    let { page } = await openPage(browser, server);
    await page.locator('.cm-content', { hasText: 'on disk' }).click();
    await page.keyboard.press('Control+End');
    await page.keyboard.type('typed here');
    await page.waitForSelector('.tab.dirty');
    // The close needs no question: the session keeps the text.
    await hook(server, 'close', {});
    assert.deepEqual(await server.exited, { code: 0, signal: null });
    assert.equal(readFileSync(file, 'utf8'), 'on disk\n');

    await page.context().close();
    server = await startServer({ profile });
    ({ page } = await openPage(browser, server));
    await page.waitForSelector('.tab.dirty');
    assert.equal(await page.locator('.tab.dirty .tab-name').textContent(), 'hot.txt');
    await page.locator('.cm-content', { hasText: 'typed here' }).waitFor();
    assert.equal(readFileSync(file, 'utf8'), 'on disk\n');
    await server.stop();
  } finally {
    await browser.close();
    profile.remove();
  }
});
