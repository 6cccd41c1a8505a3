// The file commands (`fs`) and the system commands (`sys`), with the records they
// carry. `fs` is the one wrapper of every file command, the explorer's and the
// watcher's included; the other features reach files through it.

import { call, given, subscribe } from '../core/call';

/** A line ending as the back end names it. */
export type Eol = 'CRLF' | 'LF' | 'CR';

/** Header of the packed text reply of `fs_read_text`. */
export interface TextFileHeader {
  path: string;
  content: string;
  encoding: string;
  hasBom: boolean;
  eol: Eol;
  size: number;
  modifiedMs: number;
  hadDecodeErrors: boolean;
  looksBinary: boolean;
  mixedEol: boolean;
  /** Present only when the text was split: the token of the held rest. */
  rest?: number;
}

/** What `fs.readText` resolves with: the header with `content` set to the text. */
export type TextFile = TextFileHeader;

/** The answer of `fs_stat` and of every text save. */
export interface FileStat {
  path: string;
  name: string;
  size: number;
  isDir: boolean;
  modifiedMs: number;
  readonly: boolean;
}

/** How a text is written: its encoding and whether it starts with a byte-order mark. */
export interface WriteOptions {
  encoding?: string;
  bom?: boolean;
}

/** One entry of a folder listing. */
export interface DirListEntry {
  name: string;
  path: string;
  isDir: boolean;
  size: number;
  modifiedMs: number;
  empty: boolean;
}

/** The file list on the system clipboard and whether it was cut. */
export interface ClipboardFiles {
  paths: string[];
  cut: boolean;
}

/** What became of one pasted file: where it went, or why it did not. */
export interface PasteResult {
  from: string;
  to: string | null;
  error: string | null;
}

/** The answer of an external formatter run. */
export interface FormatResult {
  ok: boolean;
  output: string;
  error: string;
  notFound: boolean;
}

// Both decodings are lenient (U+FFFD for bad bytes) and keep a leading U+FEFF:
// the byte-order mark is part of the text the back end handed over.
const utf8 = new TextDecoder('utf-8', { fatal: false, ignoreBOM: true });

function bytesOf(answer: unknown): Uint8Array | null {
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) {
    return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  }
  return null;
}

/**
 * Turns the packed text reply (u32 LE header length, JSON header, UTF-8 text)
 * into the header's fields with `content` set to the text. Any answer that is
 * not a byte buffer or a view onto one is returned as it is.
 */
export function unpackTextFile(answer: unknown): TextFile {
  const bytes = bytesOf(answer);
  if (!bytes) return answer as TextFile;
  if (bytes.byteLength < 4) {
    throw new RangeError(`packed text reply too short: ${bytes.byteLength} bytes`);
  }
  const n = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(0, true);
  if (4 + n > bytes.byteLength) {
    throw new RangeError(`packed text reply header of ${n} bytes runs past the reply's end`);
  }
  const header = JSON.parse(utf8.decode(bytes.subarray(4, 4 + n))) as TextFileHeader;
  const content = utf8.decode(bytes.subarray(4 + n));
  return { ...header, content };
}

function decodeRest(answer: unknown): string {
  if (typeof answer === 'string') return answer;
  const bytes = bytesOf(answer);
  if (!bytes) return answer as string;
  return utf8.decode(bytes);
}

/** The file commands: paths, texts, folders, the file clipboard, walking and watching. */
export const fs = {
  stat: (path: string) => call<FileStat>('fs_stat', { path }),
  exists: (path: string) => call<boolean>('fs_exists', { path }),
  /** Whether both paths name one existing file (device and inode). */
  sameFile: (a: string, b: string) => call<boolean>('fs_same_file', { a, b }),
  normalize: (path: string) => call<string>('fs_normalize', { path }),
  readText: (path: string, encoding?: string | null, head?: number | null) =>
    call<unknown>('fs_read_text', given({ path, encoding, head })).then(unpackTextFile),
  readTextRest: (token: number) => call<unknown>('fs_read_text_rest', { token }).then(decodeRest),
  writeText: (path: string, content: string, options?: WriteOptions | null) =>
    call<FileStat>('fs_write_text', given({ path, content, options })),
  listDir: (path: string, showHidden = false) => call<DirListEntry[]>('fs_list_dir', { path, showHidden }),
  createDir: (path: string) => call<null>('fs_create_dir', { path }),
  createFile: (path: string) => call<null>('fs_create_file', { path }),
  rename: (from: string, to: string) => call<null>('fs_rename', { from, to }),
  remove: (path: string) => call<null>('fs_delete', { path }),
  trash: (path: string) => call<null>('fs_trash', { path }),
  toClipboard: (paths: string[], cut: boolean) => call<null>('files_to_clipboard', { paths, cut }),
  fromClipboard: () => call<ClipboardFiles>('files_from_clipboard'),
  paste: (sources: string[], dest: string, mv: boolean) =>
    call<PasteResult[]>('files_paste', { sources, dest, mv }),
  walk: (root: string, max?: number | null) => call<string[]>('fs_walk', given({ root, max })),
  watchStart: (paths: string[]) => call<null>('watch_start', { paths }),
  watchStop: () => call<null>('watch_stop'),
  onChanged: (callback: (paths: string[]) => void) => subscribe<string[]>('fs-changed', callback),
};

/** The paths this start was given, and external formatters. */
export const sys = {
  startupPaths: () => call<string[]>('startup_paths'),
  formatExternal: (tool: string, args: string[], text: string, cwd?: string | null) =>
    call<FormatResult>('format_external', { tool, args, text, cwd: cwd ?? null }),
};
