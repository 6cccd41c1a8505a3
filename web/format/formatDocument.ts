// Format Document: the active text document through the formatter of its
// language. JSON goes to the back end's streaming formatter, the web languages to
// Prettier, the others to an installed formatter program (in the document's folder
// only when the user trusts it) with a built-in fallback when it is not installed.
// A formatter works on the text as it was read; if the user typed meanwhile, the
// result no longer fits and the document is left as the user has it.

import { appStore } from '../core/store';
import { activeDoc, sys } from '../files';
import { isTrusted } from '../workspace';
import { editor } from '../editor';
import { json } from '../json';
import { formatterTable, prettierTable, type FormatSettings } from './tables';
import { runPrettier } from './builtins';

export const READ_ONLY_MS = 2_000;
export const FAILURE_MS = 6_000;
export const NO_FORMATTER_MS = 3_500;
export const ALREADY_FORMATTED_MS = 1_200;
export const FORMATTED_MS = 1_500;
export const CHANGED_MEANWHILE_MS = 4_000;
/** A formatter's error text can be as long as it likes; a notification shows this much of it. */
export const ERROR_TEXT_MAX = 2_000;

export const CHANGED_MEANWHILE = 'The document changed while formatting; format again.';

type Outcome = { text: string; label: string } | null;

function toast(message: string, kind: 'info' | 'success' | 'warning' | 'error', ms: number): void {
  appStore.getState().toast(message, kind, ms);
}

/** At most `ERROR_TEXT_MAX` characters of an outside text. */
export function capText(text: string): string {
  return text.length <= ERROR_TEXT_MAX ? text : `${text.slice(0, ERROR_TEXT_MAX)}…`;
}

/** Everything before the last separator of a path: the folder a formatter may run in. */
export function folderOf(path: string | null): string | null {
  if (!path) return null;
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (cut < 0) return null;
  return cut === 0 ? path.slice(0, 1) : path.slice(0, cut);
}

function firstLine(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return message.split(/\r?\n/, 1)[0];
}

async function formatJson(text: string, settings: { jsonIndent: number; insertSpaces: boolean }, isCurrent: () => boolean): Promise<Outcome> {
  const result = await json.format(text, settings.jsonIndent, !settings.insertSpaces);
  if (result.ok) return { text: result.output ?? text, label: 'JSON' };
  const error = result.error;
  if (error && error.line === 0) {
    toast(`Cannot pretty-print: ${error.message}`, 'warning', FAILURE_MS);
    return null;
  }
  if (error && isCurrent()) editor.goTo(error.line, error.column);
  toast(`JSON is not valid: ${error?.message ?? 'parse error'} (line ${error?.line ?? '?'})`, 'error', FAILURE_MS);
  return null;
}

async function formatWithTable(
  language: string,
  text: string,
  path: string | null,
  settings: FormatSettings,
): Promise<Outcome> {
  const row = formatterTable[language];
  const external = row.externalFormatter;
  const builtin = row.builtinFormatter;
  if (external) {
    const folder = folderOf(path);
    // Formatters read their configuration from the folder they run in; a folder the user
    // does not trust may name programs in it.
    const cwd = folder !== null && isTrusted(folder) ? folder : null;
    const answer = await sys.formatExternal(external.tool, [...external.args], text, cwd);
    const notFound = answer.notFound || (!answer.ok && external.missing !== undefined && external.missing.test(answer.error));
    if (answer.ok) return { text: answer.output, label: `${language}, ${external.tool}` };
    if (!notFound || !builtin) {
      if (notFound) toast(`${external.tool} is not installed. To format ${language}: ${external.install}`, 'warning', FAILURE_MS);
      else toast(`${external.tool} failed:\n${capText(answer.error)}`, 'error', FAILURE_MS);
      return null;
    }
  }
  if (!builtin) return null;
  return { text: await builtin.run(text, settings), label: `${language}, ${builtin.name}` };
}

/** The body of Format Document: true when the document was formatted or already was. */
export async function formatDocument(): Promise<boolean> {
  const state = appStore.getState();
  const doc = activeDoc(state);
  const view = editor.view;
  if (!doc || doc.kind !== 'text' || !view || editor.currentDocId !== doc.id) return false;
  if (view.state.readOnly) {
    toast(`${doc.name} is read-only.`, 'info', READ_ONLY_MS);
    return false;
  }

  const language = doc.language;
  const { tabSize, insertSpaces, jsonIndent } = state.settings;
  const read = view.state.doc;
  const text = read.toString();
  const selection = view.state.selection.main;
  const prettierRow = prettierTable[language];
  const ranged = !selection.empty && prettierRow?.range === true;

  let outcome: Outcome;
  try {
    if (language === 'JSON') {
      outcome = await formatJson(text, { jsonIndent, insertSpaces }, () => editor.view === view);
    } else if (prettierRow) {
      const formatted = await runPrettier(text, {
        parser: prettierRow.parser,
        plugins: prettierRow.plugins,
        tabWidth: tabSize,
        useTabs: !insertSpaces,
        endOfLine: 'lf',
        printWidth: 100,
        ...(ranged ? { rangeStart: selection.from, rangeEnd: selection.to } : {}),
        xmlWhitespaceSensitivity: 'ignore',
        bracketSameLine: false,
      } as Parameters<typeof runPrettier>[1]);
      outcome = { text: formatted, label: language };
    } else if (formatterTable[language]) {
      outcome = await formatWithTable(language, text, doc.path, { tabSize, insertSpaces });
    } else {
      toast(`No formatter for ${language}. Use Code › Language to pick the right language.`, 'info', NO_FORMATTER_MS);
      return false;
    }
  } catch (error) {
    toast(`Format failed: ${capText(firstLine(error))}`, 'error', FAILURE_MS);
    return false;
  }
  if (!outcome) return false;

  if (outcome.text === text) {
    toast('Already formatted', 'info', ALREADY_FORMATTED_MS);
    return true;
  }
  if (editor.docOf(doc.id) !== read) {
    toast(CHANGED_MEANWHILE, 'info', CHANGED_MEANWHILE_MS);
    return false;
  }
  editor.replaceAll(doc.id, outcome.text);
  toast(ranged ? 'Formatted selection' : `Formatted (${outcome.label})`, 'success', FORMATTED_MS);
  return true;
}
