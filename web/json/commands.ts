// The JSON commands: format, minify and validate the active document (text through
// the back end's JSON text commands, large files as saved), copy paths and values at
// the cursor, convert between JSON and CSV or TSV, and copy the top-level keys.

import { registerCommand, type CommandRecord } from '../app/commands';
import { bus } from '../core/bus';
import { writeText } from '../core/shell';
import { appStore } from '../core/store';
import { activeDoc, formatBytes, type DocumentRecord } from '../files';
import { editor } from '../editor';
import { bigJson, json } from './api';
import { copyPathAtCursor, copyValueAtCursor, jsonParseCache } from './cursor';
import { csvToJson, jsonToCsv, plural, topLevelKeys } from './csv';

const numbers = new Intl.NumberFormat();
const n = (value: number) => numbers.format(value);

type Kind = 'info' | 'success' | 'warning' | 'error';
const toast = (message: string, kind: Kind, ms?: number) => appStore.getState().toast(message, kind, ms);
/** Shows a message unless the same one is still on screen. */
function toastOnce(message: string, kind: Kind, ms?: number): void {
  if (appStore.getState().toasts.some((t) => t.message === message)) return;
  toast(message, kind, ms);
}

const LARGE_JSON = /\.(json|jsonc|json5|geojson|har)$/i;

/** A large-file tab whose name says it holds JSON. */
export function isLargeJson(doc: DocumentRecord | undefined): boolean {
  return !!doc && doc.kind === 'big' && LARGE_JSON.test(doc.name);
}

/** "JSON5", "JSONC" or null (plain JSON), from the file's name and folder. */
export function jsonDialectOf(path: string | null, name: string): 'JSON5' | 'JSONC' | null {
  const lower = name.toLowerCase();
  if (lower.endsWith('.json5')) return 'JSON5';
  if (lower.endsWith('.jsonc') || lower.endsWith('.code-workspace')) return 'JSONC';
  if (/^(tsconfig|jsconfig)(\..+)?\.json$/.test(lower)) return 'JSONC';
  if (lower.endsWith('.json') && path) {
    const parts = path.split(/[\\/]/);
    if (parts.length >= 2 && parts[parts.length - 2] === '.vscode') return 'JSONC';
  }
  return null;
}

function activeText(): DocumentRecord | null {
  const doc = activeDoc(appStore.getState());
  return doc && doc.kind === 'text' ? doc : null;
}

const isJsonText = () => activeText()?.language === 'JSON';

/** Formats or minifies the active text document; edits made meanwhile are never overwritten. */
export async function formatOrMinifyJson(mode: 'format' | 'minify'): Promise<boolean> {
  const doc = activeText();
  if (!doc) return false;
  const before = editor.docOf(doc.id);
  if (!before) return false;
  const settings = appStore.getState().settings;
  const action = mode === 'format' ? 'pretty-print' : 'minify';
  let result;
  try {
    result =
      mode === 'format'
        ? await json.format(before.toString(), settings.jsonIndent, !settings.insertSpaces)
        : await json.minify(before.toString());
  } catch (e) {
    toast(`Cannot ${action}: ${e instanceof Error ? e.message : String(e)}`, 'warning', 6000);
    return false;
  }
  if (!result.ok || result.output === null) {
    const error = result.error ?? { line: 0, column: 0, message: 'no output' };
    if (error.line === 0) {
      toast(`Cannot ${action}: ${error.message}`, 'warning', 6000);
    } else {
      if (editor.currentDocId === doc.id) editor.goTo(error.line, error.column);
      toastOnce(`Invalid JSON at line ${n(error.line)}, column ${n(error.column)}: ${error.message}`, 'error');
    }
    return false;
  }
  // The answer is for the text that was sent; a text typed in the meantime stays.
  if (editor.docOf(doc.id) !== before) {
    toast('The document changed while it was being formatted; run the command again.', 'info', 4000);
    return false;
  }
  editor.replaceAll(doc.id, result.output);
  jsonParseCache.forget(doc.id);
  if (mode === 'format') toast('JSON formatted', 'success', 1500);
  else if (result.stripped) toast('JSON minified (comments and trailing commas removed)', 'success', 3000);
  else toast('JSON minified', 'success', 1500);
  return true;
}

// One watcher clears the last validation's diagnostic at the next change of its document.
let diagnosticWatch: (() => void) | null = null;

const JSON5_NOTE =
  ' (Ombrix checks JSON5 files as JSONC: comments and trailing commas are fine, unquoted keys and single quotes are not.)';

function dropValidatingMessages(): void {
  const state = appStore.getState();
  for (const t of state.toasts) if (t.message.startsWith('Validating ')) state.dismissToast(t.id);
}

async function validateLarge(doc: DocumentRecord): Promise<boolean> {
  if (doc.dirty) {
    toast('Save your changes first: JSON: Validate checks a large file as saved.', 'warning', 5000);
    return false;
  }
  if (doc.bigId === undefined) return false;
  const dialect = jsonDialectOf(doc.path, doc.name);
  const started = performance.now();
  const pending = setTimeout(() => toast(`Validating ${doc.name}…`, 'info', 60000), 400);
  let result;
  try {
    result = await bigJson.validate(doc.bigId, dialect !== null);
  } catch (e) {
    clearTimeout(pending);
    dropValidatingMessages();
    toast(`Cannot validate: ${e instanceof Error ? e.message : String(e)}`, 'warning', 6000);
    return false;
  }
  clearTimeout(pending);
  dropValidatingMessages();
  const ms = performance.now() - started;
  const size = doc.bigInfo?.size ?? doc.size ?? 0;
  appStore.getState().updateDoc(doc.id, {
    bigTiming: { label: `Validate: ${result.ok ? 'valid' : 'error found'}`, ms, bytes: size },
  });
  const name = dialect ?? 'JSON';
  if (result.ok) {
    toast(`Valid ${name} ✓ (${formatBytes(size)} checked in ${(ms / 1000).toFixed(1)} s)`, 'success', 3000);
    return true;
  }
  const error = result.error!;
  if (error.line > 0) bus.emitFor(doc.id, 'big.goto', { line: error.line });
  toastOnce(`Invalid ${name} at line ${n(error.line)}, column ${n(error.column)}: ${error.message}`, 'error');
  return false;
}

/** Validates the active document: a large JSON file as saved, or the text of the editor. */
export async function validateJsonDocument(): Promise<boolean> {
  const active = activeDoc(appStore.getState());
  if (isLargeJson(active)) return validateLarge(active!);
  const doc = activeText();
  if (!doc) return false;
  const dialect = jsonDialectOf(doc.path, doc.name);
  const name = dialect ?? 'JSON';
  const text = editor.docOf(doc.id);
  if (!text) return false;
  let result;
  try {
    result = await json.validate(text.toString(), dialect !== null);
  } catch (e) {
    toast(`Cannot validate: ${e instanceof Error ? e.message : String(e)}`, 'warning', 6000);
    return false;
  }
  diagnosticWatch?.();
  diagnosticWatch = null;
  if (result.ok) {
    editor.setDiagnostics(doc.id, []);
    toast(`Valid ${name} ✓`, 'success', 1500);
    return true;
  }
  const error = result.error!;
  const current = editor.docOf(doc.id) ?? text;
  const line = current.line(Math.min(Math.max(1, error.line), current.lines));
  const from = Math.min(line.to, line.from + Math.max(0, error.column - 1));
  editor.setDiagnostics(doc.id, [{ from, to: Math.min(line.to, from + 1), message: error.message }]);
  const stop = editor.onDocUpdate((id, update) => {
    if (id !== doc.id || !update.docChanged) return;
    editor.setDiagnostics(doc.id, []);
    stop();
    if (diagnosticWatch === stop) diagnosticWatch = null;
  });
  diagnosticWatch = stop;
  if (editor.currentDocId === doc.id && error.line > 0) editor.goTo(error.line, error.column);
  toastOnce(
    `Invalid ${name} at line ${n(error.line)}, column ${n(error.column)}: ${error.message}${dialect === 'JSON5' ? JSON5_NOTE : ''}`,
    'error',
  );
  return false;
}

/** The text of the focused view, with its document id. */
function focusedText(): { docId: string; text: string } | null {
  const docId = editor.currentDocId;
  const doc = activeText();
  if (!docId || !doc || doc.id !== docId) return null;
  return { docId, text: editor.textOf(docId) };
}

function convertToCsv(): boolean {
  const at = focusedText();
  if (!at) return false;
  const out = jsonToCsv(at.text);
  if (!out.ok) {
    toast(`Cannot convert: ${out.error}`, 'error');
    return false;
  }
  editor.replaceAll(at.docId, out.text);
  jsonParseCache.forget(at.docId);
  toast(
    `Converted ${n(out.rows)} record${plural(out.rows)}, ${n(out.columns)} column${plural(out.columns)}. Use Save As to keep it as .csv.`,
    'success',
    3500,
  );
  return true;
}

async function convertFromCsv(): Promise<boolean> {
  const at = focusedText();
  if (!at) return false;
  const out = csvToJson(at.text, appStore.getState().settings.jsonIndent);
  if (!out.ok) {
    toast(`Cannot convert: ${out.error}`, 'error');
    return false;
  }
  editor.replaceAll(at.docId, out.text);
  jsonParseCache.forget(at.docId);
  const language = await editor.setLanguage(at.docId, 'JSON');
  appStore.getState().updateDoc(at.docId, { language });
  const s = appStore.getState();
  if (s.pinnedHidden && s.pinnedPanels.includes('json')) appStore.getState().set({ pinnedHidden: false });
  toast(
    `Converted ${n(out.rows)} row${plural(out.rows)} to JSON (values kept as strings). Use Save As to keep it as .json.`,
    'success',
    3500,
  );
  for (const warning of out.warnings) toast(warning, 'warning', 6000);
  return true;
}

function copyKeys(): boolean {
  const at = focusedText();
  if (!at) return false;
  const out = topLevelKeys(at.text);
  if (!out.ok) {
    toast(`Cannot read keys: ${out.error}`, 'error');
    return false;
  }
  void writeText(out.keys.join('\n')).catch(() => undefined);
  toast(`Copied ${n(out.keys.length)} key${plural(out.keys.length)} to the clipboard`, 'success', 2000);
  return true;
}

const csvLike = () => {
  const doc = activeText();
  if (!doc) return false;
  return /\.(csv|tsv)$/i.test(doc.path ?? doc.name) || doc.language === 'CSV';
};

/** The JSON menu's commands, in menu order. */
export const jsonCommands: CommandRecord[] = [
  { id: 'json.format', title: 'JSON: Format / Pretty-print', category: 'JSON', keys: 'Ctrl+Alt+F', enabled: isJsonText, run: () => formatOrMinifyJson('format') },
  { id: 'json.minify', title: 'JSON: Minify / Compress', category: 'JSON', keys: 'Ctrl+Alt+M', enabled: isJsonText, run: () => formatOrMinifyJson('minify') },
  {
    id: 'json.validate',
    title: 'JSON: Validate',
    category: 'JSON',
    keys: 'Ctrl+Alt+V',
    enabled: () => isJsonText() || isLargeJson(activeDoc(appStore.getState())),
    run: validateJsonDocument,
  },
  { id: 'json.copyPath', title: 'JSON: Copy Path at Cursor (dot)', category: 'JSON', keys: 'Ctrl+Alt+P', enabled: isJsonText, run: () => copyPathAtCursor('dot') },
  { id: 'json.copyJsonPath', title: 'JSON: Copy JSONPath at Cursor ($.a.b)', category: 'JSON', enabled: isJsonText, run: () => copyPathAtCursor('jsonpath') },
  { id: 'json.copyPointer', title: 'JSON: Copy JSON Pointer at Cursor (/a/b)', category: 'JSON', enabled: isJsonText, run: () => copyPathAtCursor('pointer') },
  { id: 'json.copyBracket', title: 'JSON: Copy Bracket Path at Cursor', category: 'JSON', enabled: isJsonText, run: () => copyPathAtCursor('bracket') },
  { id: 'json.copyValue', title: 'JSON: Copy Value at Cursor', category: 'JSON', keys: 'Ctrl+Alt+C', enabled: isJsonText, run: copyValueAtCursor },
  { id: 'json.toCsv', title: 'JSON: Convert to CSV', category: 'JSON', enabled: isJsonText, run: convertToCsv },
  { id: 'json.fromCsv', title: 'JSON: Convert CSV to JSON', category: 'JSON', enabled: csvLike, run: convertFromCsv },
  { id: 'json.copyKeys', title: 'JSON: Copy Top-level Keys', category: 'JSON', enabled: isJsonText, run: copyKeys },
];

export function registerJsonCommands(): void {
  for (const record of jsonCommands) registerCommand(record);
}
