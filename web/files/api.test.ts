import { describe, expect, it, vi } from 'vitest';
import { fakeShell, wireTests, type EventRow, type WireRow } from '../core/testShell';
import { fs, sys, unpackTextFile } from './api';

vi.mock('../core/shell', () => import('../core/testShell'));

// Each row: the call, the command it must send, and the exact argument object.
const ROWS: WireRow[] = [
  ['fs.stat', () => fs.stat('/a'), 'fs_stat', { path: '/a' }],
  ['fs.exists', () => fs.exists('/a'), 'fs_exists', { path: '/a' }],
  ['fs.sameFile', () => fs.sameFile('/a', '/b'), 'fs_same_file', { a: '/a', b: '/b' }],
  ['fs.normalize', () => fs.normalize('/a'), 'fs_normalize', { path: '/a' }],
  ['fs.readText path alone', () => fs.readText('/a'), 'fs_read_text', { path: '/a' }],
  ['fs.readText all', () => fs.readText('/a', 'UTF-16LE', 1024), 'fs_read_text', { path: '/a', encoding: 'UTF-16LE', head: 1024 }],
  ['fs.readText head only', () => fs.readText('/a', undefined, 8), 'fs_read_text', { path: '/a', head: 8 }],
  ['fs.readTextRest', () => fs.readTextRest(7), 'fs_read_text_rest', { token: 7 }],
  ['fs.writeText no options', () => fs.writeText('/a', 'x'), 'fs_write_text', { path: '/a', content: 'x' }],
  ['fs.writeText options', () => fs.writeText('/a', 'x', { encoding: 'UTF-8', bom: true }), 'fs_write_text', { path: '/a', content: 'x', options: { encoding: 'UTF-8', bom: true } }],
  ['fs.listDir default', () => fs.listDir('/d'), 'fs_list_dir', { path: '/d', showHidden: false }],
  ['fs.listDir hidden', () => fs.listDir('/d', true), 'fs_list_dir', { path: '/d', showHidden: true }],
  ['fs.createDir', () => fs.createDir('/d'), 'fs_create_dir', { path: '/d' }],
  ['fs.createFile', () => fs.createFile('/d/f'), 'fs_create_file', { path: '/d/f' }],
  ['fs.rename', () => fs.rename('/a', '/b'), 'fs_rename', { from: '/a', to: '/b' }],
  ['fs.remove', () => fs.remove('/a'), 'fs_delete', { path: '/a' }],
  ['fs.trash', () => fs.trash('/a'), 'fs_trash', { path: '/a' }],
  ['fs.toClipboard', () => fs.toClipboard(['/a'], true), 'files_to_clipboard', { paths: ['/a'], cut: true }],
  ['fs.fromClipboard', () => fs.fromClipboard(), 'files_from_clipboard', {}],
  ['fs.paste', () => fs.paste(['/a'], '/d', false), 'files_paste', { sources: ['/a'], dest: '/d', mv: false }],
  ['fs.walk no max', () => fs.walk('/r'), 'fs_walk', { root: '/r' }],
  ['fs.walk max', () => fs.walk('/r', 10), 'fs_walk', { root: '/r', max: 10 }],
  ['fs.watchStart', () => fs.watchStart(['/r']), 'watch_start', { paths: ['/r'] }],
  ['fs.watchStop', () => fs.watchStop(), 'watch_stop', {}],
  ['sys.startupPaths', () => sys.startupPaths(), 'startup_paths', {}],
  ['sys.formatExternal no cwd', () => sys.formatExternal('shfmt', ['-i', '2'], 'x'), 'format_external', { tool: 'shfmt', args: ['-i', '2'], text: 'x', cwd: null }],
  ['sys.formatExternal cwd', () => sys.formatExternal('shfmt', [], 'x', '/w'), 'format_external', { tool: 'shfmt', args: [], text: 'x', cwd: '/w' }],
];

const EVENTS: EventRow[] = [
  ['fs.onChanged', fs.onChanged, 'fs-changed', ['/a', '/b']],
];

wireTests({ fs, sys }, ROWS, EVENTS);

describe('fs answers and subscriptions', () => {
  it('passes answers through and rejects with the error text unchanged', async () => {
    const stat = { path: '/a', name: 'a' };
    fakeShell.answer = stat;
    await expect(fs.stat('/a')).resolves.toBe(stat);
    fakeShell.error = '/a: No such file or directory (os error 2)';
    await expect(fs.stat('/a')).rejects.toBe('/a: No such file or directory (os error 2)');
  });

  it('keeps two subscriptions to one event independent', async () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const offA = await fs.onChanged((p) => a.push(p));
    const offB = await fs.onChanged((p) => b.push(p));
    fakeShell.emit('fs-changed', ['/1']);
    offA();
    fakeShell.emit('fs-changed', ['/2']);
    offB();
    expect(a).toEqual([['/1']]);
    expect(b).toEqual([['/1'], ['/2']]);
  });
});

function packed(header: object, textBytes: Uint8Array): Uint8Array {
  const head = new TextEncoder().encode(JSON.stringify(header));
  const out = new Uint8Array(4 + head.length + textBytes.length);
  new DataView(out.buffer).setUint32(0, head.length, true);
  out.set(head, 4);
  out.set(textBytes, 4 + head.length);
  return out;
}

const HEADER = {
  path: '/a.txt',
  content: '',
  encoding: 'UTF-8',
  hasBom: false,
  eol: 'LF',
  size: 3,
  modifiedMs: 5,
  hadDecodeErrors: false,
  looksBinary: false,
  mixedEol: false,
};

describe('unpackTextFile', () => {
  const utf8 = (s: string) => new TextEncoder().encode(s);

  it.each([
    ['plain text', utf8('héllo\n'), 'héllo\n'],
    ['empty text', new Uint8Array(0), ''],
    ['a byte-order mark stays', new Uint8Array([0xef, 0xbb, 0xbf, 0x61]), '\ufeffa'],
    ['malformed bytes become U+FFFD', new Uint8Array([0x61, 0xff, 0x62]), 'a\ufffdb'],
  ])('%s', (_n, text, content) => {
    const file = unpackTextFile(packed(HEADER, text));
    expect(file).toEqual({ ...HEADER, content });
    expect(file.rest).toBeUndefined();
  });

  it('reads exactly the window of a view onto a larger buffer', () => {
    const inner = packed({ ...HEADER, rest: 4 }, utf8('head'));
    const outer = new Uint8Array(inner.length + 10).fill(0x7a);
    outer.set(inner, 5);
    const view = new DataView(outer.buffer, 5, inner.length);
    expect(unpackTextFile(view)).toEqual({ ...HEADER, rest: 4, content: 'head' });
    expect(unpackTextFile(outer.subarray(5, 5 + inner.length)).content).toBe('head');
  });

  it('accepts a bare ArrayBuffer', () => {
    const bytes = packed(HEADER, utf8('x'));
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    expect(unpackTextFile(buffer).content).toBe('x');
  });

  it('returns a plain JSON answer unchanged, without adding content', () => {
    const answer = { path: '/a' };
    expect(unpackTextFile(answer)).toBe(answer);
    expect('content' in unpackTextFile(answer)).toBe(false);
  });

  it.each([
    ['shorter than four bytes', new Uint8Array([1, 0])],
    ['header is not JSON', packed({}, new Uint8Array()).map((b, i) => (i === 4 ? 0x21 : b))],
    ['header length past the end', new Uint8Array([200, 0, 0, 0, 0x7b, 0x7d])],
  ])('rejects a reply %s', (_n, bytes) => {
    expect(() => unpackTextFile(bytes)).toThrow();
  });

  it('fs.readText resolves with the unpacked file and rejects on a broken reply', async () => {
    fakeShell.answer = packed(HEADER, utf8('abc'));
    await expect(fs.readText('/a.txt')).resolves.toEqual({ ...HEADER, content: 'abc' });
    fakeShell.answer = new Uint8Array([1]);
    await expect(fs.readText('/a.txt')).rejects.toBeInstanceOf(Error);
  });

  it('fs.readTextRest returns a text answer as it is and decodes bytes', async () => {
    fakeShell.answer = 'rest text';
    await expect(fs.readTextRest(1)).resolves.toBe('rest text');
    fakeShell.answer = new Uint8Array([0xef, 0xbb, 0xbf, 0xc3, 0xa9]);
    await expect(fs.readTextRest(1)).resolves.toBe('\ufeffé');
  });
});
