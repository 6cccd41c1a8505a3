// The external-change check: every open file tab is compared with its file
// whenever the window regains attention; a clean tab reloads, a dirty one asks,
// a vanished file marks its tab dirty. Git actions answer the question ahead
// for the files they rewrite. Runs never overlap, and a burst of focus events
// collapses into one run.

import { pathKey } from '../core/paths';
import { appStore } from '../core/store';
import { fs } from '../files';
import { keptChangedText, missingFilesText, reloadedText } from './externalTexts';
import { documentServices } from './hooks';
import { reloadBig, reloadFromDisk } from './save';
import { askDialog } from '../core/dialogs';
import type { DocumentRecord } from '../files';
import { isAtBaseline, tabById, tabRecords } from './tabs';

export type AheadAnswer = 'lose' | 'keep';

export interface CheckResult {
  reloaded: string[];
  missing: string[];
  kept: string[];
}

export interface CheckOptions {
  only?: string;
  quiet?: boolean;
}

const answersAhead = new Map<string, AheadAnswer>();

/** Answers the external-change question ahead for these paths; answers the undo. */
export function answerAhead(paths: readonly string[], answer: AheadAnswer): () => void {
  const keys = paths.map(pathKey);
  for (const key of keys) answersAhead.set(key, answer);
  return () => {
    for (const key of keys) if (answersAhead.get(key) === answer) answersAhead.delete(key);
  };
}

/** The file differs from what the tab last read or wrote: another time (either way) or another size. */
function changedOnDisk(tab: Pick<DocumentRecord, 'modifiedMs' | 'size'>, stat: { modifiedMs: number; size: number }): boolean {
  if (tab.modifiedMs === 0) return false;
  return stat.modifiedMs !== tab.modifiedMs || (tab.size !== undefined && stat.size !== tab.size);
}

class Report {
  private seen = new Set<string>();
  readonly result: CheckResult = { reloaded: [], missing: [], kept: [] };

  add(kind: keyof CheckResult, tab: { name: string; path: string | null }): void {
    const key = `${kind}\0${pathKey(tab.path ?? tab.name)}`;
    if (this.seen.has(key)) return;
    this.seen.add(key);
    this.result[kind].push(tab.name);
  }
}

async function reloadTab(tab: DocumentRecord): Promise<boolean | 'same'> {
  return tab.kind === 'big' ? reloadBig(tab.id) : reloadFromDisk(tab.id, tab.path!);
}

async function scanExternalChanges(options: CheckOptions, report: Report, reloadedIds: Set<string>): Promise<void> {
  const tabs = appStore
    .getState()
    .docs.filter((d) => (d.kind === 'text' || d.kind === 'big') && d.path && (!options.only || d.id === options.only));
  const toast = appStore.getState().toast;
  for (const first of tabs) {
    // A tab still receiving the rest of its text, or being written, is left alone.
    if (first.loading || tabRecords.saving.has(first.id)) continue;
    const stat = await fs.stat(first.path!).catch(() => null);
    if (!stat) {
      if (!tabRecords.missing.has(first.id) && tabById(first.id)) {
        tabRecords.missing.add(first.id);
        report.add('missing', first);
        appStore.getState().updateDoc(first.id, { dirty: true });
      }
      continue;
    }
    const wasMissing = tabRecords.missing.has(first.id);
    if (documentServices().following?.(first.id)) {
      tabRecords.missing.delete(first.id);
      continue;
    }
    const tab = tabById(first.id);
    if (!tab || tabRecords.saving.has(tab.id)) continue;
    tabRecords.missing.delete(tab.id);
    const changed = changedOnDisk(tab, stat);
    if (wasMissing && isAtBaseline(tab)) {
      if (changed) {
        const r = await reloadTab(tab);
        if (r !== false) reloadedIds.add(tab.id);
        if (r === true) {
          if (options.quiet) report.add('reloaded', tab);
          else toast(`${tab.name} is back on disk and was reloaded.`, 'info', 4000);
        }
      } else {
        appStore.getState().updateDoc(tab.id, { dirty: false });
      }
      continue;
    }
    if (!changed) continue;
    const ahead = answersAhead.get(pathKey(tab.path!));
    if (!tab.dirty || ahead === 'lose') {
      const r = await reloadTab(tab);
      if (r !== false) reloadedIds.add(tab.id);
      if (r === true) report.add('reloaded', tab);
      continue;
    }
    if (ahead === 'keep') {
      appStore.getState().updateDoc(tab.id, { modifiedMs: stat.modifiedMs, size: stat.size });
      report.add('kept', tab);
      continue;
    }
    const reload = await askDialog(
      `${tab.name} changed on disk`,
      'The file was modified by another program and you also have unsaved changes here. Reload it from disk (losing your edits) or keep your version?',
      'Reload from disk',
      'danger',
      'Keep my version',
    );
    if (!tabById(tab.id)) continue;
    if (reload) {
      const r = await reloadTab(tab);
      if (r !== false) {
        reloadedIds.add(tab.id);
        toast(`Reverted ${tab.name} to the version on disk`, 'info', 2500);
      }
    } else {
      appStore.getState().updateDoc(tab.id, { modifiedMs: stat.modifiedMs, size: stat.size });
    }
  }
}

async function checkCompareSides(options: CheckOptions, report: Report, reloadedIds: ReadonlySet<string>): Promise<void> {
  const sessions = documentServices().compareSessions?.() ?? [];
  for (const session of sessions) {
    if (options.only && session.tabId !== options.only) continue;
    let reload = false;
    let blocked = false;
    for (const side of session.sides) {
      if (side.tabId !== undefined) {
        if (reloadedIds.has(side.tabId)) reload = true;
        continue;
      }
      if (!side.isFile || !side.path) {
        if (side.dirty) blocked = true;
        continue;
      }
      const stat = await fs.stat(side.path).catch(() => null);
      const changed = stat !== null && changedOnDisk(side, stat);
      const ahead = answersAhead.get(pathKey(side.path));
      if (!side.dirty) {
        if (changed) reload = true;
      } else if (ahead === 'lose' && changed) {
        reload = true;
      } else {
        blocked = true;
        if (ahead === 'keep' && changed && stat) {
          side.setModified(stat.modifiedMs, stat.size);
          report.add('kept', { name: side.path.slice(side.path.lastIndexOf('/') + 1), path: side.path });
        }
      }
    }
    if (reload && !blocked) await session.reload();
  }
}

const queue = { chain: Promise.resolve() as Promise<unknown>, pendingFull: null as Promise<CheckResult> | null };

/** Compares the open file tabs (or one, with `only`) with their files; quiet runs only report. */
export function checkExternalChanges(arg?: string | CheckOptions): Promise<CheckResult> {
  const options: CheckOptions = typeof arg === 'string' ? { only: arg } : (arg ?? {});
  const full = !options.only && !options.quiet;
  if (full && queue.pendingFull) return queue.pendingFull;
  const run = queue.chain.then(async () => {
    if (full) queue.pendingFull = null;
    const report = new Report();
    const reloadedIds = new Set<string>();
    await scanExternalChanges(options, report, reloadedIds);
    await checkCompareSides(options, report, reloadedIds);
    const { reloaded, missing, kept } = report.result;
    if (!options.quiet) {
      const toast = appStore.getState().toast;
      if (reloaded.length) toast(reloadedText(reloaded), 'info', 4000);
      if (missing.length) toast(missingFilesText(null, missing), 'warning', 8000);
      if (kept.length) toast(keptChangedText(kept), 'warning', 8000);
    }
    return report.result;
  });
  // A failed run does not stop the runs after it.
  queue.chain = run.catch(() => undefined);
  if (full) queue.pendingFull = run;
  return run;
}

/** Checks on window focus and page visibility, and the newly active tab; answers the removal. */
export function installExternalChangeWatch(): () => void {
  const onFocus = () => void checkExternalChanges();
  const onVisible = () => {
    if (document.visibilityState === 'visible') void checkExternalChanges();
  };
  window.addEventListener('focus', onFocus);
  document.addEventListener('visibilitychange', onVisible);
  const unsubscribe = appStore.subscribe((s, old) => {
    if (s.activeId && s.activeId !== old.activeId) void checkExternalChanges(s.activeId);
  });
  return () => {
    window.removeEventListener('focus', onFocus);
    document.removeEventListener('visibilitychange', onVisible);
    unsubscribe();
  };
}
