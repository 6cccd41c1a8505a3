// What a script's header comments restrict it to, whether a document fits, and the file
// name rule that scripts and macros share.

/** The languages and file endings a script is for; absent when it is for every document. */
export interface ScriptWhen {
  languages: string[];
  extensions: string[];
}

/** What the fit test needs of a document. */
export interface FitTarget {
  language: string;
  path: string | null;
  name: string;
}

export const HEADER_LINES = 20;
const HEADER = /^\s*\/\/\s*@(languages?|extensions?)\s*:?(.*)$/i;

/** The restriction read from the first 20 lines, or undefined without one. */
export function parseWhen(source: string): ScriptWhen | undefined {
  const languages: string[] = [];
  const extensions: string[] = [];
  let found = false;
  for (const line of source.split(/\r\n|\r|\n/, HEADER_LINES)) {
    const m = HEADER.exec(line);
    if (!m) continue;
    found = true;
    const list = m[2].split(/[\s,]+/).filter((item) => item !== '');
    (m[1].toLowerCase().startsWith('language') ? languages : extensions).push(...list);
  }
  return found ? { languages, extensions } : undefined;
}

/** Whether a script with this restriction may run on the document (none: only unrestricted ones). */
export function fits(when: ScriptWhen | undefined, doc: FitTarget | null): boolean {
  if (!when) return true;
  if (!doc) return false;
  if (when.languages.includes(doc.language)) return true;
  const name = (doc.path ?? doc.name).toLowerCase();
  return when.extensions.some((ext) => name.endsWith(ext.toLowerCase()));
}

/** "JSON / YAML or .csv, .tsv files only". */
export function restrictionText(when: ScriptWhen): string {
  const parts: string[] = [];
  if (when.languages.length > 0) parts.push(when.languages.join(' / '));
  if (when.extensions.length > 0) parts.push(`${when.extensions.join(', ')} files`);
  return `${parts.join(' or ')} only`;
}

/**
 * A name made safe as a file name: the characters file systems refuse become "_", the
 * result is trimmed, a leading "." becomes "_" (a hidden file would drop out of the
 * folder's list), and nothing left gives "untitled".
 */
export function sanitizeFileName(name: string): string {
  // eslint-disable-next-line no-control-regex
  const cleaned = name.replace(/[<>:"/\\|?*\u0000-\u001f\u007f]/g, '_').trim();
  if (cleaned === '') return 'untitled';
  return cleaned.startsWith('.') ? `_${cleaned.slice(1)}` : cleaned;
}

/** The count with its noun: "1 step", "3 steps". */
export function countOf(n: number, noun: string): string {
  return `${n.toLocaleString()} ${noun}${n === 1 ? '' : 's'}`;
}
