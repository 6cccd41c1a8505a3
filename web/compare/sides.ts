// The two sides of a comparison: where each comes from, how it is loaded, how it is
// named, and how its line endings go back on save. Inside a comparison every text
// has line feeds only; a file side remembers its own ending, encoding and mark.

import { baseName, dirName } from '../core/paths';
import { appStore } from '../core/store';
import { fs, type DocumentRecord, type Eol } from '../files';
import { largeFileThreshold } from '../documents';
import { editor } from '../editor';

/** Where a side's text comes from. */
export type DiffSource =
  | { kind: 'text'; label: string; text: string }
  | { kind: 'tab'; docId: string }
  | { kind: 'file'; path: string };

export interface DiffSide {
  label: string;
  path: string | null;
  /** The text as loaded or last saved, line feeds only. */
  text: string;
  /** A writable file side: it can be edited and saved. */
  editable: boolean;
  encoding: string;
  bom: boolean;
  eol: Eol;
  dirty: boolean;
  source: DiffSource;
  /** The file's modification time when loaded or saved (file sides). */
  modifiedMs: number;
}

/** The open tab with this id. */
export function tabById(id: string): DocumentRecord | undefined {
  return appStore.getState().docs.find((d) => d.id === id);
}

/** "{name} (unsaved)" for a tab with unsaved changes. */
export function tabLabel(name: string, dirty: boolean): string {
  return dirty ? `${name} (unsaved)` : name;
}

/** The text with line feeds only, and the line ending it mostly used. */
export function splitEol(text: string): { text: string; eol: Eol } {
  let crlf = 0;
  let cr = 0;
  let lf = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 13) {
      if (text.charCodeAt(i + 1) === 10) {
        crlf++;
        i++;
      } else cr++;
    } else if (c === 10) lf++;
  }
  const eol: Eol = crlf > 0 && crlf >= cr && crlf >= lf ? 'CRLF' : cr > lf ? 'CR' : 'LF';
  return { text: toLf(text), eol };
}

/** Every CRLF and lone CR as a line feed. */
export function toLf(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}

/** A line-feed text with the given line ending. */
export function joinEol(text: string, eol: Eol): string {
  if (eol === 'LF') return text;
  return text.replace(/\n/g, eol === 'CRLF' ? '\r\n' : '\r');
}

function parentName(path: string | null): string {
  return path ? baseName(dirName(path)) : '';
}

/** Two equal labels of files in different folders become "{folder}\{label}". */
export function distinctLabels(a: DiffSide, b: DiffSide): [DiffSide, DiffSide] {
  if (a.label !== b.label || !a.path || !b.path) return [a, b];
  const r = parentName(a.path);
  const s = parentName(b.path);
  if (r === s) return [a, b];
  return [
    { ...a, label: `${r}\\${a.label}` },
    { ...b, label: `${s}\\${b.label}` },
  ];
}

const ARROW = ' ↔ ';

/** The compare tab's name. */
export function compareTitle(a: Pick<DiffSide, 'label' | 'path'>, b: Pick<DiffSide, 'label' | 'path'>): string {
  if (a.path && b.path) {
    const nameA = baseName(a.path);
    if (nameA.toLowerCase() === baseName(b.path).toLowerCase()) {
      const r = parentName(a.path);
      const s = parentName(b.path);
      if (r && s && r !== s) return `${nameA} (${r}${ARROW}${s})`;
      return `${nameA}${ARROW}${b.label}`;
    }
  }
  return `${a.label}${ARROW}${b.label}`;
}

/** A whole text file, also when the reader hands it over in two parts. */
async function readWhole(path: string) {
  const file = await fs.readText(path);
  if (file.rest !== undefined) file.content += await fs.readTextRest(file.rest);
  return file;
}

/** A side from its source; throws the message the user reads. */
export async function loadSide(source: DiffSource): Promise<DiffSide> {
  if (source.kind === 'text') {
    return { label: source.label, path: null, text: toLf(source.text), editable: false, encoding: 'UTF-8', bom: false, eol: 'LF', dirty: false, source, modifiedMs: 0 };
  }
  if (source.kind === 'tab') {
    const tab = tabById(source.docId);
    if (!tab || tab.kind !== 'text') throw new Error('only text tabs can be compared');
    return {
      label: tabLabel(tab.name, tab.dirty),
      path: tab.path,
      text: editor.textOf(tab.id),
      editable: false,
      encoding: tab.encoding,
      bom: tab.bom,
      eol: tab.eol,
      dirty: false,
      source,
      modifiedMs: tab.modifiedMs,
    };
  }
  const stat = await fs.stat(source.path);
  const name = stat.name || baseName(source.path);
  if (stat.isDir) throw new Error(`${source.path} is a folder`);
  const threshold = largeFileThreshold();
  if (stat.size >= threshold) {
    const mb = Math.round(stat.size / 1_048_576);
    throw new Error(`${name} is too large to compare (${mb} MB; the limit is the large-file threshold in Settings)`);
  }
  const file = await readWhole(source.path);
  if (file.looksBinary) throw new Error(`${name} looks like a binary file`);
  return {
    label: name,
    path: file.path || source.path,
    text: toLf(file.content),
    editable: !stat.readonly,
    encoding: file.encoding,
    bom: file.hasBom,
    eol: file.eol,
    dirty: false,
    source,
    modifiedMs: file.modifiedMs,
  };
}

/** The message of a thrown load failure. */
export function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
