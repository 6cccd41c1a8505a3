// The page's file commands against the real back end: the `fs` and `sys` wrappers
// of documents/api.ts and `unpackTextFile`, bundled and loaded into the page served by
// `ombrix --serve` in Chromium, reading and writing real files in the test's own
// profile folder. What reaches the disk is read back with node's fs, byte for byte.

import assert from 'node:assert/strict';
import {
  lstatSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  statSync,
  symlinkSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bundle, webModule } from './bundle.mjs';
import { launchBrowser, makeProfile, openPage, pageInvoke, startServer } from './harness.mjs';

const IPC_SOURCE = `export { fs, sys, unpackTextFile } from ${webModule('files/api.ts')};`;
const REST_GONE = 'this part of the file is no longer held';
const ENOENT = 'No such file or directory (os error 2)';

/** Last-write time in whole Unix milliseconds, as the back end reports it. */
function mtimeMs(file) {
  return Number(statSync(file, { bigint: true }).mtimeNs / 1_000_000n);
}

/** Calls `object.method(...args)` of the bundled ipc module in the page: {ok, value} or {ok: false, error}. */
function ipc(page, name, ...args) {
  return page.evaluate(
    async ([name, args]) => {
      const [object, method] = name.split('.');
      try {
        return { ok: true, value: await window.OmbrixIpc[object][method](...args) };
      } catch (error) {
        return { ok: false, error: error instanceof Error ? `${error.name}: ${error.message}` : error };
      }
    },
    [name, args],
  );
}

async function value(page, name, ...args) {
  const answer = await ipc(page, name, ...args);
  assert.ok(answer.ok, `${name} failed: ${JSON.stringify(answer)}`);
  return answer.value;
}

describe('file commands through the page wrappers', { timeout: 120_000 }, () => {
  let profile;
  let dir;
  let server;
  let browser;
  let page;
  let problems;
  const file = (name) => path.join(dir, name);

  before(async () => {
    const ipcBundle = await bundle(IPC_SOURCE, 'OmbrixIpc');
    profile = makeProfile();
    dir = path.join(profile.root, 'files');
    mkdirSync(dir);
    writeFileSync(file('given.txt'), 'given at start-up\n');
    // Started with one existing and one missing path, relative to its folder.
    server = await startServer({ profile, args: ['files/given.txt', 'files/not-there.txt'] });
    browser = await launchBrowser();
    ({ page, problems } = await openPage(browser, server));
    await page.evaluate(ipcBundle.js);
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    profile?.remove();
  });

  it('reads a UTF-8 file whole: the header byte for byte, then the unpacked record', async () => {
    const text = 'héllo\r\nwörld €\r\nlast line\r\n';
    const p = file('utf8.txt');
    writeFileSync(p, text);
    utimesSync(p, 1_700_000_000.25, 1_700_000_000.25);
    const size = Buffer.byteLength(text);
    const modifiedMs = mtimeMs(p);
    assert.equal(modifiedMs, 1_700_000_000_250);

    // The raw answer: 4-byte length, the header with its keys in their fixed order, the text.
    const raw = await pageInvoke(page, 'fs_read_text', { path: p });
    assert.ok(raw.ok, JSON.stringify(raw));
    const bytes = Buffer.from(raw.value.bytes);
    const n = bytes.readUInt32LE(0);
    assert.equal(
      bytes.subarray(4, 4 + n).toString('utf8'),
      `{"path":${JSON.stringify(p)},"content":"","encoding":"UTF-8","hasBom":false,"eol":"CRLF",` +
        `"size":${size},"modifiedMs":${modifiedMs},"hadDecodeErrors":false,"looksBinary":false,"mixedEol":false}`,
    );
    assert.equal(bytes.subarray(4 + n).toString('utf8'), text);

    const read = await value(page, 'fs.readText', p);
    assert.deepEqual(read, {
      path: p,
      content: text,
      encoding: 'UTF-8',
      hasBom: false,
      eol: 'CRLF',
      size,
      modifiedMs,
      hadDecodeErrors: false,
      looksBinary: false,
      mixedEol: false,
    });
    assert.deepEqual(Object.keys(read), Object.keys(JSON.parse(bytes.subarray(4, 4 + n).toString('utf8'))));
  });

  it('decodes by byte-order mark, forced label and detector', async () => {
    const cases = [
      {
        name: 'a UTF-8 mark is skipped; a second one stays in the text',
        bytes: Buffer.from([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x61, 0x0a]),
        want: { encoding: 'UTF-8', hasBom: true, content: '\ufeffa\n', eol: 'LF' },
      },
      {
        name: 'UTF-16LE with its mark, zero bytes and all, is no binary file',
        bytes: Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('Grüße\nzweite Zeile\n', 'utf16le')]),
        want: { encoding: 'UTF-16LE', hasBom: true, content: 'Grüße\nzweite Zeile\n', eol: 'LF', looksBinary: false },
      },
      {
        name: 'UTF-16BE with its mark',
        bytes: Buffer.from([0xfe, 0xff, 0x00, 0x41, 0x20, 0xac, 0x00, 0x0d]),
        want: { encoding: 'UTF-16BE', hasBom: true, content: 'A€\r', eol: 'CR' },
      },
      {
        name: 'the label "latin1" reads as windows-1252',
        bytes: Buffer.from([0x80, 0x20, 0x63, 0x61, 0x66, 0xe9, 0x0d, 0x0a, 0x9f]),
        label: ' Latin1 ',
        want: { encoding: 'windows-1252', hasBom: false, content: '€ café\r\nŸ', eol: 'CRLF' },
      },
      {
        name: 'the label "sjis" reads as Shift_JIS',
        bytes: Buffer.from([0x93, 0xfa, 0x96, 0x7b, 0x8c, 0xea, 0x0a, 0xb1]),
        label: 'sjis',
        want: { encoding: 'Shift_JIS', hasBom: false, content: '日本語\nｱ', eol: 'LF' },
      },
      {
        name: 'a mark wins over a forced label',
        bytes: Buffer.from([0xef, 0xbb, 0xbf, 0xe2, 0x82, 0xac]),
        label: 'windows-1252',
        want: { encoding: 'UTF-8', hasBom: true, content: '€' },
      },
      {
        name: 'an unknown label is ignored and the detector decides',
        bytes: Buffer.from('plain ascii\n'),
        label: 'no-such-encoding',
        want: { encoding: 'UTF-8', hasBom: false, content: 'plain ascii\n' },
      },
      {
        name: 'bytes that are no UTF-8 under a forced UTF-8 become U+FFFD',
        bytes: Buffer.from([0x61, 0xff, 0x62]),
        label: 'utf-8',
        want: { encoding: 'UTF-8', content: 'a\ufffdb', hadDecodeErrors: true, eol: 'CRLF' },
      },
      {
        name: 'a zero byte in a short file looks binary',
        bytes: Buffer.from([0x41, 0x42, 0x00]),
        want: { looksBinary: true, content: 'AB\0' },
      },
    ];
    for (const [i, c] of cases.entries()) {
      const p = file(`decode-${i}.txt`);
      writeFileSync(p, c.bytes);
      const read = await value(page, 'fs.readText', p, c.label);
      const got = Object.fromEntries(Object.keys(c.want).map((k) => [k, read[k]]));
      assert.deepEqual(got, c.want, c.name);
      assert.equal(read.size, c.bytes.length, c.name);
      assert.equal('rest' in read, false, c.name);
    }
  });

  it('detects a Shift_JIS and a windows-1252 file without a label', async () => {
    const japanese =
      '日本語の文章です。これは文字コードの判定を確かめるための試験用の文書で、ひらがなとカタカナと漢字が混ざっています。\n' +
      '吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\n';
    const sjis = await encodeInPage('Shift_JIS', japanese);
    const french =
      "Le cœur déçu mais l'âme plutôt naïve, Louÿs rêva de crapaüter en canoë au delà des îles, près du mälström où brûlent les novæ.\n" +
      'Voix ambiguë d’un cœur qui, au zéphyr, préfère les jattes de kiwis. Bâchez la queue du wagon-taxi avec les pyjamas du fakir.\n';
    const latin = await encodeInPage('windows-1252', french);
    for (const [name, bytes, encoding, text] of [
      ['sjis.txt', sjis, 'Shift_JIS', japanese],
      ['cp1252.txt', latin, 'windows-1252', french],
    ]) {
      writeFileSync(file(name), bytes);
      const read = await value(page, 'fs.readText', file(name));
      assert.equal(read.encoding, encoding, name);
      assert.equal(read.content, text, name);
      assert.equal(read.hadDecodeErrors, false, name);
    }
  });

  // Encodes through the back end's own encoder, so the test needs no encoder of its own:
  // the saved bytes are checked against the index values in the save test below.
  async function encodeInPage(encoding, text) {
    const p = file(`encoded-${encoding}.txt`);
    await value(page, 'fs.writeText', p, text, { encoding });
    return readFileSync(p);
  }

  it('hands a large text over as a head and a rest that can be fetched once', async () => {
    const lines = Array.from({ length: 40 }, (_, i) => `line ${String(i).padStart(2, '0')} of the text\n`);
    const text = lines.join('');
    const p = file('split.txt');
    writeFileSync(p, text);
    const head = 30; // lines of 20 bytes: the window 29 .. 15 holds one LF, the first line's
    const read = await value(page, 'fs.readText', p, undefined, head);
    assert.equal(read.content, lines[0]);
    assert.equal(typeof read.rest, 'number');
    assert.equal(read.size, Buffer.byteLength(text));
    assert.deepEqual(Object.keys(read), [
      'path', 'content', 'encoding', 'hasBom', 'eol', 'size', 'modifiedMs', 'hadDecodeErrors', 'looksBinary', 'mixedEol', 'rest',
    ]);
    const rest = await value(page, 'fs.readTextRest', read.rest);
    assert.equal(read.content + rest, text);
    assert.deepEqual(await ipc(page, 'fs.readTextRest', read.rest), { ok: false, error: REST_GONE });
    assert.deepEqual(await ipc(page, 'fs.readTextRest', 4_000_000_000), { ok: false, error: REST_GONE });

    // Without a line break in the window the cut steps back to a character's first byte.
    const euros = '€'.repeat(30); // 90 bytes, characters start at multiples of 3
    writeFileSync(file('euros.txt'), euros);
    const cut = await value(page, 'fs.readText', file('euros.txt'), null, 16);
    assert.equal(cut.content, '€'.repeat(5));
    assert.equal(cut.content + (await value(page, 'fs.readTextRest', cut.rest)), euros);

    // A text shorter than four heads is never split; neither is a head of 0.
    writeFileSync(file('short.txt'), 'x'.repeat(63));
    for (const [name, h] of [
      ['short.txt', 16],
      ['split.txt', 0],
    ]) {
      const whole = await value(page, 'fs.readText', file(name), null, h);
      assert.equal('rest' in whole, false, `${name} head ${h}`);
      assert.equal(whole.content, readFileSync(file(name), 'utf8'));
    }
    const four = await value(page, 'fs.readText', file('short.txt'), null, 15);
    assert.equal(typeof four.rest, 'number', '63 bytes with a head of 15 is four heads and more');
    assert.equal(await value(page, 'fs.readTextRest', four.rest), 'x'.repeat(48));

    // At most eight rests are held: the ninth insertion drops the eight before it.
    const tokens = [];
    for (let i = 0; i < 9; i += 1) tokens.push((await value(page, 'fs.readText', p, null, head)).rest);
    assert.equal(new Set(tokens).size, 9);
    for (const token of tokens.slice(0, 8)) {
      assert.deepEqual(await ipc(page, 'fs.readTextRest', token), { ok: false, error: REST_GONE });
    }
    assert.equal(lines[0] + (await value(page, 'fs.readTextRest', tokens[8])), text);
  });

  it('rejects what is no readable text file with the back end text', async () => {
    const missing = file('missing.txt');
    assert.deepEqual(await ipc(page, 'fs.readText', missing), {
      ok: false,
      error: `${missing}: ${ENOENT}`,
    });
    assert.deepEqual(await ipc(page, 'fs.readText', dir), { ok: false, error: `${dir}: not a regular file` });
    assert.deepEqual(await ipc(page, 'fs.stat', missing), { ok: false, error: `${missing}: ${ENOENT}` });
  });

  it('saves in the chosen encoding byte for byte and answers the saved file status', async () => {
    const cases = [
      ['cp1252.out', '€ café\n', { encoding: 'windows-1252' }, [0x80, 0x20, 0x63, 0x61, 0x66, 0xe9, 0x0a]],
      ['cp1252-bom.out', 'é', { encoding: 'windows-1252', bom: true }, [0xe9]],
      ['sjis.out', '日本\r\n', { encoding: 'Shift_JIS' }, [0x93, 0xfa, 0x96, 0x7b, 0x0d, 0x0a]],
      ['utf16be.out', 'A€😀', { encoding: 'UTF-16BE', bom: true }, [0xfe, 0xff, 0x00, 0x41, 0x20, 0xac, 0xd8, 0x3d, 0xde, 0x00]],
      ['utf16le.out', 'A\n', { encoding: 'utf-16', bom: true }, [0xff, 0xfe, 0x41, 0x00, 0x0a, 0x00]],
      ['utf8-bom.out', '', { encoding: 'UTF-8', bom: true }, [0xef, 0xbb, 0xbf]],
      ['default.out', 'ünï\n', undefined, [...Buffer.from('ünï\n')]],
      ['unknown-label.out', 'ü', { encoding: 'klingon' }, [0xc3, 0xbc]],
      [path.join('new', 'folder', 'made.out'), 'made\n', null, [...Buffer.from('made\n')]],
    ];
    for (const [name, content, options, expected] of cases) {
      const p = file(name);
      const answer = await value(page, 'fs.writeText', p, content, options);
      assert.deepEqual([...readFileSync(p)], expected, name);
      assert.deepEqual(
        answer,
        { path: p, name: path.basename(p), size: expected.length, isDir: false, modifiedMs: mtimeMs(p), readonly: false },
        name,
      );
    }
    // Reading the saved bytes back gives the text again.
    const back = await value(page, 'fs.readText', file('sjis.out'), 'Shift_JIS');
    assert.equal(back.content, '日本\r\n');
    assert.equal(back.eol, 'CRLF');
    assert.deepEqual(readdirSync(dir).filter((n) => n.startsWith('.ombrix-')), [], 'no temporary file is left');
  });

  it('refuses an unmappable character before touching the file', async () => {
    const p = file('keep.txt');
    const original = Buffer.from('original text\n');
    writeFileSync(p, original);
    utimesSync(p, 1_600_000_000, 1_600_000_000);
    const before = mtimeMs(p);
    for (const [content, expected] of [
      ['one €', 'UNMAPPABLE\t1\t€\t1\tISO-8859-2'],
      ['a\r\nb\r\nc € and € and 😀', 'UNMAPPABLE\t3\t€\t3\tISO-8859-2'],
      ['a\rb\rc €', 'UNMAPPABLE\t1\t€\t3\tISO-8859-2'],
    ]) {
      assert.deepEqual(await ipc(page, 'fs.writeText', p, content, { encoding: 'iso-8859-2' }), {
        ok: false,
        error: expected,
      });
    }
    assert.deepEqual(readFileSync(p), original);
    assert.equal(mtimeMs(p), before);
    assert.deepEqual(readdirSync(dir).filter((n) => n.startsWith('.ombrix-')), []);
  });

  it('saves through a symbolic link into its target and keeps the link', async () => {
    const target = file('real.txt');
    const link = file('link.txt');
    writeFileSync(target, 'old\n');
    symlinkSync('real.txt', link);
    const answer = await value(page, 'fs.writeText', link, 'new text\n');
    assert.equal(readFileSync(target, 'utf8'), 'new text\n');
    assert.equal(lstatSync(link).isSymbolicLink(), true, 'the link is still a link');
    assert.equal(readlinkSync(link), 'real.txt');
    assert.deepEqual(answer, {
      path: link,
      name: 'link.txt',
      size: 9,
      isDir: false,
      modifiedMs: mtimeMs(target),
      readonly: false,
    });
  });

  it('answers status, existence and the canonical path', async () => {
    const p = file('stat.txt');
    writeFileSync(p, 'twelve bytes');
    utimesSync(p, 1_650_000_000.5, 1_650_000_000.5);
    mkdirSync(file('sub'));
    symlinkSync('stat.txt', file('stat-link'));
    symlinkSync('sub', file('sub-link'));
    symlinkSync('nowhere', file('dangling'));

    assert.deepEqual(await value(page, 'fs.stat', p), {
      path: p,
      name: 'stat.txt',
      size: 12,
      isDir: false,
      modifiedMs: 1_650_000_000_500,
      readonly: false,
    });
    const linkStat = await value(page, 'fs.stat', file('stat-link'));
    assert.deepEqual(
      [linkStat.path, linkStat.name, linkStat.size, linkStat.isDir, linkStat.modifiedMs],
      [file('stat-link'), 'stat-link', 12, false, 1_650_000_000_500],
    );
    const sub = await value(page, 'fs.stat', file('sub-link'));
    assert.deepEqual([sub.name, sub.size, sub.isDir], ['sub-link', 0, true]);
    assert.equal((await value(page, 'fs.stat', '/')).name, '');

    for (const [name, expected] of [
      ['stat.txt', true],
      ['sub', true],
      ['stat-link', true],
      ['dangling', false],
      ['missing', false],
      ['stat.txt/below', false],
    ]) {
      assert.equal(await value(page, 'fs.exists', file(name)), expected, name);
    }

    const real = realpathSync(p);
    assert.equal(await value(page, 'fs.normalize', file('stat-link')), real);
    assert.equal(await value(page, 'fs.normalize', `${dir}//sub/.././stat-link`), real);
    assert.equal(await value(page, 'fs.normalize', file('sub-link')), realpathSync(file('sub')));
    for (const unchanged of [file('missing/../x'), file('dangling'), 'relative/not-there']) {
      assert.equal(await value(page, 'fs.normalize', unchanged), unchanged);
    }
  });

  it('unpacks a packed reply from the exact window of a view, and passes other answers unchanged', async () => {
    const result = await page.evaluate(() => {
      const { unpackTextFile } = window.OmbrixIpc;
      const header = new TextEncoder().encode('{"path":"p","content":"","encoding":"UTF-8","rest":7}');
      const text = new Uint8Array([0xef, 0xbb, 0xbf, 0x61, 0xff]);
      const whole = new Uint8Array(3 + 4 + header.length + text.length + 2).fill(0x7a);
      new DataView(whole.buffer).setUint32(3, header.length, true);
      whole.set(header, 7);
      whole.set(text, 7 + header.length);
      const view = whole.subarray(3, whole.length - 2);
      const plain = { path: 'q', content: 'as is' };
      return {
        fromView: unpackTextFile(view),
        fromBuffer: unpackTextFile(view.slice().buffer),
        plainSame: unpackTextFile(plain) === plain,
        text: unpackTextFile('a text'),
      };
    });
    const expected = { path: 'p', content: '\ufeffa\ufffd', encoding: 'UTF-8', rest: 7 };
    assert.deepEqual(result.fromView, expected);
    assert.deepEqual(result.fromBuffer, expected);
    assert.equal(result.plainSame, true);
    assert.equal(result.text, 'a text');
  });

  it('answers the start-up paths that exist, made absolute', async () => {
    assert.deepEqual(await value(page, 'sys.startupPaths'), [file('given.txt')]);
    assert.deepEqual(problems, []);
  });
});
