// The Search panel's actions: starting, receiving and cancelling searches, going to and
// stepping through results, leaving results out, and Replace All in open documents or on
// disk.

import { ask } from '../core/dialogs';
import { samePath } from '../core/paths';
import { bus } from '../core/bus';
import { appStore } from '../core/store';
import { fs } from '../files';
import { openPath } from '../documents';
import { editor, searchHistory } from '../editor';
import { search, type ReplaceTarget, type SearchMatch, type SearchQuery } from './api';
import { local, setLocal } from './local';
import {
  counted,
  effectiveScope,
  folderScopeRoots,
  searchRegExp,
  searchTexts,
  type FileResults,
  type Scope,
} from './query';
import {
  dropDeletedPaths,
  leaveOut,
  mergeBatch,
  navigable,
  relocateMatch,
  replaceAllNotes,
  resultKey,
  RESULTS_PER_FILE,
  ROW_BUDGET,
  SKIPPED_LISTED,
} from './results';
import { replaceInText } from './replaceText';
import { reloadOpenDocs, rememberReplaceUndo, undoEntriesOf } from './replaceUndo';
import type { SearchState } from './state';

let nextSearchId = 1;

function store() {
  return appStore.getState();
}
function s(): SearchState {
  return store().search;
}
function patch(p: Partial<SearchState>): void {
  store().setSearch(p);
}

export function openFolders(): string[] {
  const st = store();
  return st.folder === null ? [] : [st.folder, ...st.extraFolders];
}

function activeDocument() {
  const st = store();
  return st.docs.find((d) => d.id === st.activeId);
}

export function currentScope(): Scope {
  const st = store();
  return effectiveScope(s().scope, activeDocument() !== undefined, st.docs.length > 0);
}

/** Whether the page checks the pattern itself (open texts) or the back end does. */
export function pageValidates(): boolean {
  const scope = currentScope();
  return scope === 'open' || (scope === 'doc' && activeDocument()?.kind === 'text');
}

export function queryInvalid(): boolean {
  const q = s().query;
  if (!q.isRegex) return false;
  if (!searchRegExp(q)) return true;
  return !pageValidates() && local().backendError !== null && local().validatedFor === validationKey(q);
}

export function validationKey(q: SearchQuery): string {
  return JSON.stringify([q.pattern, q.isRegex, q.caseSensitive, q.wholeWord, q.dotAll]);
}

export async function startSearch(): Promise<void> {
  const cur = s();
  if (cur.query.pattern === '' || queryInvalid()) return;
  searchHistory.add('find', cur.query.pattern);
  setLocal({ searchedQuery: { ...cur.query, include: [...cur.query.include], exclude: [...cur.query.exclude] }, searchedMs: Date.now() - 1 });
  editor.clearResultHighlights();
  store().set({ searchDocked: true });
  if (cur.running) await search.cancel(cur.searchId).catch(() => undefined);
  const id = nextSearchId++;
  setLocal({ stale: new Set(), selection: [], anchor: null, replaceMessage: null, focusedKey: null, budget: ROW_BUDGET });
  patch({
    searchId: id,
    files: [],
    totalMatches: 0,
    filesSearched: 0,
    truncated: false,
    cancelled: false,
    cappedPaths: [],
    error: null,
    running: true,
    collapsed: new Set(),
    fileErrors: {},
    activeKey: null,
    excluded: {},
    leftOut: 0,
  });
  const scope = currentScope();
  const active = activeDocument();
  if (scope === 'doc' && !active) {
    patch({ running: false });
    store().toast('Open a document to search, or pick another scope.', 'warning');
    return;
  }
  const query = s().query;
  if (scope === 'open' || (scope === 'doc' && active?.kind === 'text')) {
    const docs = store().docs.filter((d) => d.kind === 'text' && (scope === 'open' || d.id === active?.id));
    const snapshots = new Map<string, import('@codemirror/state').Text>();
    const items = docs.map((d) => {
      const t = editor.docOf(d.id);
      if (t) snapshots.set(d.id, t);
      return { path: d.path ?? d.name, text: editor.textOf(d.id) };
    });
    const { files, truncated } = searchTexts(query, items);
    setLocal({ snapshots });
    patch({
      running: false,
      inMemory: true,
      files,
      truncated,
      totalMatches: files.reduce((n, f) => n + f.matches.length, 0),
      filesSearched: items.length,
    });
    return;
  }
  let roots: string[];
  if (scope === 'doc') roots = active?.path ? [active.path] : [];
  else if (scope === 'custom') roots = [...s().customRoots];
  else roots = folderScopeRoots(s().treeTargets.map((t) => t.path), openFolders());
  if (roots.length === 0) {
    patch({ running: false });
    store().toast('Open a folder (Ctrl+Shift+O) or choose a search location first.', 'warning');
    return;
  }
  const sent: SearchQuery =
    scope === 'doc'
      ? { ...query, include: [], exclude: [], respectGitignore: false }
      : { ...query, include: [...query.include], exclude: [...query.exclude] };
  sent.multiline = sent.isRegex || sent.pattern.includes('\n');
  patch({ inMemory: false });
  try {
    await search.start(id, roots, sent);
  } catch (e) {
    if (s().searchId === id) patch({ running: false, error: e instanceof Error ? e.message : String(e) });
  }
}

export function cancelSearch(): void {
  const id = s().searchId;
  search.cancel(id).catch(() => undefined);
  patch({ running: false, cancelled: true });
}

/** Listens to the back end's search events; answers the function that stops listening. */
export function listenToSearchEvents(): () => void {
  const offs = [
    search.onResults((batch) => {
      const cur = s();
      if (batch.searchId !== cur.searchId) return;
      patch({ files: mergeBatch(cur.files, batch.matches), totalMatches: cur.totalMatches + batch.matches.length });
    }),
    search.onDone((summary) => {
      const cur = s();
      if (summary.searchId !== cur.searchId) return;
      patch({
        running: false,
        filesSearched: summary.filesSearched,
        truncated: summary.truncated,
        cancelled: summary.cancelled,
        cappedPaths: summary.cappedPaths ?? [],
        totalMatches: Math.max(summary.matches, cur.totalMatches),
      });
    }),
    search.onError((e) => {
      if (e.searchId !== s().searchId) return;
      patch({ running: false, error: e.error });
    }),
  ];
  return () => {
    for (const off of offs) off.then((f) => f()).catch(() => undefined);
  };
}

export function clearResults(): void {
  editor.clearResultHighlights();
  store().set({ searchDocked: false });
  setLocal({ replaceMessage: null, stale: new Set(), selection: [], focusedKey: null });
  patch({
    query: { ...s().query, pattern: '' },
    files: [],
    totalMatches: 0,
    filesSearched: 0,
    cancelled: false,
    error: null,
    fileErrors: {},
    activeKey: null,
    excluded: {},
    leftOut: 0,
  });
}

function docForPath(path: string) {
  return store().docs.find((d) => (d.path ?? d.name) === path);
}

function textSteps(docId: string, m: SearchMatch): void {
  const searched = local().searchedQuery;
  editor.setResultHighlight(docId, searched ? searchRegExp(searched) : null);
  const found = relocateMatch(editor.textOf(docId), m);
  const key = resultKey(m);
  if (!found || found.line !== m.line || found.col !== m.col) {
    const stale = new Set(local().stale);
    stale.add(key);
    setLocal({ stale });
  }
  if (found) editor.goTo(found.line, found.col + 1, { to: m.len });
  else editor.goTo(m.line, 1);
  const view = editor.view;
  if (view) {
    const sel = view.state.selection.main;
    setLocal({ lastJump: { docId, from: sel.from, to: sel.to } });
  }
}

/** Opens a result; `keyboard` previews it and leaves the focus in the tree. */
export async function goToResult(m: SearchMatch, keyboard = false): Promise<void> {
  const key = resultKey(m);
  patch({ activeKey: key });
  setLocal({ focusedKey: key });
  const refocus = () => {
    if (keyboard) document.querySelector<HTMLElement>(`[data-row-key="${CSS.escape(key)}"]`)?.focus();
  };
  const open = docForPath(m.path);
  if (open) {
    store().setActive(open.id);
    if (open.kind === 'text') {
      await new Promise((r) => requestAnimationFrame(() => r(null)));
      textSteps(open.id, m);
    } else {
      bus.emitFor(open.id, 'big.goto', { line: m.line });
    }
    refocus();
    return;
  }
  if (keyboard) editor.keepFocusOnNextOpen();
  const doc = await openPath(m.path, { line: m.line, col: m.col + 1 });
  if (doc && doc.kind === 'text') {
    await new Promise((r) => setTimeout(r, 50));
    textSteps(doc.id, m);
  }
  refocus();
}

/** F4 / Shift+F4: the next or previous result, wrapping around. */
export function step(dir: 1 | -1 = 1): void {
  const all = navigable(s().files);
  if (all.length === 0) return;
  const at = all.findIndex((m) => resultKey(m) === s().activeKey);
  const next = at < 0 ? (dir === 1 ? 0 : all.length - 1) : (at + dir + all.length) % all.length;
  const m = all[next];
  if (s().collapsed.has(m.path)) {
    const collapsed = new Set(s().collapsed);
    collapsed.delete(m.path);
    patch({ collapsed });
  }
  void goToResult(m);
}

export function leaveOutResult(path: string, match?: SearchMatch): void {
  if (s().running) return;
  patch(leaveOut(s(), path, match));
}

export function forgetDeletedPaths(paths: readonly string[]): void {
  patch(dropDeletedPaths(s(), paths));
}

function editedSinceSearch(docId: string): boolean {
  const snap = local().snapshots.get(docId);
  return snap !== undefined && editor.docOf(docId) !== snap;
}

/** What Replace in Files may keep in backups per call; a file past it is rewritten without one. */
export const BACKUP_BUDGET = 1024 * 1024 * 1024;

/**
 * How many of the files, in the order they are sent, find no room left in the backup
 * budget: their backups are spent in file order, and a smaller file after a large one may
 * still fit. A size that cannot be read counts as 0.
 */
export function filesPastBudget(sizes: readonly number[], budget = BACKUP_BUDGET): number {
  let left = budget;
  let past = 0;
  for (const size of sizes) {
    if (size <= left) left -= size;
    else past += 1;
  }
  return past;
}

async function fileSizes(paths: readonly string[]): Promise<number[]> {
  const sizes: number[] = new Array(paths.length).fill(0);
  let next = 0;
  const worker = async () => {
    while (next < paths.length) {
      const i = next++;
      sizes[i] = await fs.stat(paths[i]).then((st) => st.size, () => 0);
    }
  };
  await Promise.all(Array.from({ length: Math.min(16, paths.length) }, worker));
  return sizes;
}

function bullet(files: FileResults[]): string {
  const lines = files.slice(0, SKIPPED_LISTED).map((f) => `• ${f.path.split('/').pop()} (${f.matches.length.toLocaleString()})`);
  if (files.length > SKIPPED_LISTED) lines.push(`… ${(files.length - SKIPPED_LISTED).toLocaleString()} more`);
  return lines.join('\n');
}

export async function replaceAll(): Promise<void> {
  const cur = s();
  if (cur.running || cur.files.length === 0 || local().replacing) return;
  const searched = local().searchedQuery ?? cur.query;
  const query: SearchQuery = { ...searched, preserveCase: cur.query.preserveCase };
  const edited = (['pattern', 'isRegex', 'caseSensitive', 'wholeWord', 'dotAll'] as const).some((k) => searched[k] !== cur.query[k]);
  const docs = store().docs;
  const skipped: FileResults[] = [];
  const kept: FileResults[] = [];
  for (const f of cur.files) {
    if (cur.inMemory) {
      const d = docs.find((x) => x.kind === 'text' && (x.path ?? x.name) === f.path);
      if (d && editedSinceSearch(d.id)) skipped.push(f);
      else kept.push(f);
    } else {
      const d = docs.find((x) => samePath(x.path, f.path));
      if (d?.dirty) skipped.push(f);
      else kept.push(f);
    }
  }
  if (kept.length === 0) {
    store().toast(
      cur.inMemory ? 'Every matching document was edited since the search; search again.' : 'All matching files are open with unsaved changes; save them first.',
      'warning',
    );
    return;
  }
  const re = searchRegExp(query);
  const occurrences = cur.totalMatches - skipped.reduce((n, f) => n + f.matches.length, 0);
  const hidden = kept.reduce((n, f) => n + Math.max(0, f.matches.length - RESULTS_PER_FILE), 0);
  let extra = 0;
  if (cur.inMemory && cur.truncated && re) {
    for (const f of kept) {
      const d = docs.find((x) => x.kind === 'text' && (x.path ?? x.name) === f.path);
      if (!d) continue;
      let n = 0;
      try {
        n = replaceInText(editor.textOf(d.id), re, cur.replacement, { isRegex: query.isRegex, preserveCase: query.preserveCase, skip: cur.excluded[f.path] }).count;
      } catch {
        // Too large to replace: the replace itself says so for that document.
      }
      extra += Math.max(0, n - f.matches.length);
    }
  }
  const capped = cur.inMemory ? 0 : kept.filter((f) => cur.cappedPaths.some((p) => p.toLowerCase() === f.path.toLowerCase())).length;
  const notes = replaceAllNotes(hidden, extra, cur.truncated && !cur.inMemory, query.maxResults, capped);
  const parts = [
    cur.inMemory
      ? 'Changes are applied to the open documents and can be undone per file.'
      : 'Files on disk will be rewritten. Find › Undo Replace in Files restores them.',
  ];
  if (!cur.inMemory) {
    const past = filesPastBudget(await fileSizes(kept.map((f) => f.path)));
    if (past > 0) {
      parts.push(
        `${counted(past, 'file')} past the 1 GB backup budget will be rewritten without a backup; Undo Replace in Files cannot restore ${past === 1 ? 'it' : 'them'}.`,
      );
    }
  }
  if (edited) parts.push(`This uses the search for "${searched.pattern}" that produced these results; search again to use the edited query.`);
  if (cur.leftOut > 0) parts.push(`${counted(cur.leftOut, 'result')} you left out will not be changed.`);
  if (notes.length) parts.push(notes.join('\n\n'));
  if (skipped.length) parts.push(`${cur.inMemory ? 'Skipped (edited since the search):' : 'Skipped (open with unsaved changes):'}\n${bullet(skipped)}`);
  const title = `Replace ${occurrences.toLocaleString()} ${occurrences === 1 ? 'occurrence' : 'occurrences'} in ${kept.length.toLocaleString()} ${kept.length === 1 ? 'file' : 'files'}?`;
  const go = await ask(title, parts.join('\n\n'), [
    { label: 'Replace', kind: 'primary', default: true, value: true },
    { label: 'Cancel', cancel: true, value: false },
  ], false);
  if (!go) return;
  searchHistory.add('replace', cur.replacement);
  if (cur.inMemory) return replaceInMemory(cur, query);
  return replaceOnDisk(cur, query, kept, skipped.length);
}

function replaceInMemory(cur: SearchState, query: SearchQuery): void {
  const re = searchRegExp(query);
  if (!re) return;
  let n = 0;
  let m = 0;
  let k = 0;
  const changed = new Set<string>();
  for (const f of cur.files) {
    const d = store().docs.find((x) => x.kind === 'text' && (x.path ?? x.name) === f.path);
    if (!d) continue;
    if (editedSinceSearch(d.id)) {
      k += 1;
      continue;
    }
    let out: { text: string; count: number };
    try {
      out = replaceInText(editor.textOf(d.id), re, cur.replacement, { isRegex: query.isRegex, preserveCase: query.preserveCase, skip: cur.excluded[f.path] });
    } catch (e) {
      store().toast(`${d.name}: ${e instanceof Error ? e.message : String(e)}`, 'error');
      continue;
    }
    if (out.count === 0) continue;
    editor.replaceAll(d.id, out.text);
    local().snapshots.delete(d.id);
    n += out.count;
    m += 1;
    changed.add(f.path);
  }
  let message = `Replaced ${n.toLocaleString()} occurrence(s) in ${m.toLocaleString()} open document(s)`;
  if (k > 0) message += `; skipped ${k.toLocaleString()} edited since the search`;
  store().toast(message, k > 0 ? 'warning' : 'success');
  markStale(changed);
  setLocal({ replaceMessage: message });
}

function markStale(paths: Set<string>): void {
  const stale = new Set(local().stale);
  for (const f of s().files) if (paths.has(f.path)) for (const x of f.matches) stale.add(resultKey(x));
  setLocal({ stale });
}

async function replaceOnDisk(cur: SearchState, query: SearchQuery, kept: FileResults[], skippedCount: number): Promise<void> {
  const targets: ReplaceTarget[] = kept.map((f) => ({
    path: f.path,
    skip: (cur.excluded[f.path] ?? []).map((key) => key.split(':').map(Number) as [number, number]),
    searchedMs: local().searchedMs,
  }));
  setLocal({ replacing: true });
  try {
    const answers = await search.replaceInFiles(targets, { ...query, multiline: true }, cur.replacement);
    const replaced = answers.filter((a) => a.replaced > 0);
    await reloadOpenDocs(replaced.map((a) => a.path));
    const entries = undoEntriesOf(answers);
    rememberReplaceUndo(entries.length > 0 ? { entries, summary: `${query.pattern} → ${cur.replacement}` } : null);
    const failed = answers.filter((a) => a.error !== null);
    const noBackup = answers.filter((a) => a.replaced > 0 && a.error === null && a.backup === null);
    const n = answers.reduce((x, a) => x + a.replaced, 0);
    let message = `Replaced ${n.toLocaleString()} occurrence(s) in ${replaced.length.toLocaleString()} file(s)`;
    if (skippedCount) message += `; skipped ${skippedCount.toLocaleString()} unsaved`;
    if (failed.length) message += `; ${failed.length.toLocaleString()} failed`;
    if (noBackup.length) message += `; ${noBackup.length.toLocaleString()} can't be undone (no backup)`;
    store().toast(message, failed.length ? 'warning' : 'success');
    markStale(new Set(answers.filter((a) => a.replaced > 0 && a.error === null).map((a) => a.path)));
    const fileErrors: Record<string, string> = {};
    for (const a of failed) fileErrors[a.path] = a.error ?? '';
    patch({ fileErrors });
    setLocal({ replaceMessage: message });
  } catch (e) {
    store().toast(e instanceof Error ? e.message : String(e), 'error');
  } finally {
    setLocal({ replacing: false });
  }
}

/** "search.focus": seeds the pattern from a short editor selection, then focuses the field. */
export function onSearchFocus(): void {
  const view = editor.view;
  if (view) {
    const sel = view.state.selection.main;
    const jump = local().lastJump;
    const same = jump && jump.docId === store().activeId && jump.from === sel.from && jump.to === sel.to;
    if (!sel.empty && sel.to - sel.from < 300 && !same) patch({ query: { ...s().query, pattern: view.state.sliceDoc(sel.from, sel.to) } });
  }
  setTimeout(() => {
    const field = document.querySelector<HTMLTextAreaElement>('.search-panel .search-query');
    field?.focus();
    field?.select();
  }, 30);
}

