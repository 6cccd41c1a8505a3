// A file's history in the Source Control panel: its commits newest first, loaded in
// pages of 100, and the comparisons of one commit's change to the file and of a
// commit's version with the file as it is now.

import { openCompare } from '../compare';
import { samePath } from '../core/paths';
import { appStore } from '../core/store';
import { showPanel } from '../app/panels';
import { fs, type DocumentRecord } from '../files';
import { git } from './api';
import { nameOf } from './compareTexts';
import type { FileHistory, HistoryEntry } from './state';
import { toast } from './store';
import { cleanGitError } from './texts';

export const HISTORY_PAGE = 100;

function setHistory(history: FileHistory | null): void {
  appStore.setState({ history });
}

function historyNow(): FileHistory | null {
  return appStore.getState().history;
}

/** Shows the file's history in the Source Control panel, first page. */
export async function showHistory(path: string): Promise<void> {
  setHistory({ path, entries: [], more: false, loading: true });
  showPanel('git');
  let entries: HistoryEntry[];
  try {
    entries = await git.log<HistoryEntry[]>(path, 0, HISTORY_PAGE);
  } catch (e) {
    toast(cleanGitError(e), 'error');
    entries = [];
  }
  const now = historyNow();
  if (now && now.path === path) setHistory({ ...now, entries, more: entries.length === HISTORY_PAGE, loading: false });
}

/** Loads the next page of the history shown. */
export async function moreHistory(): Promise<void> {
  const start = historyNow();
  if (!start || start.loading || !start.more) return;
  setHistory({ ...start, loading: true });
  const page = await git.log<HistoryEntry[]>(start.path, start.entries.length, HISTORY_PAGE).catch(() => [] as HistoryEntry[]);
  const now = historyNow();
  if (now && now.path === start.path) {
    setHistory({ ...now, entries: [...now.entries, ...page], more: page.length === HISTORY_PAGE, loading: false });
  }
}

/** The file's name in a commit, from its repository-relative path there. */
function relName(rel: string): string {
  return nameOf(rel);
}

/** Compares the file before and after the commit at `index`. */
export async function openCommitChange(history: FileHistory, index: number): Promise<DocumentRecord | null> {
  const entry = history.entries[index];
  if (!entry?.rel) return null;
  const older = history.entries[index + 1]?.rel || entry.rel;
  const [before, after] = await Promise.all([
    git.show(history.path, `${entry.sha}^`, older).catch(() => null),
    git.show(history.path, entry.sha, entry.rel).catch(() => null),
  ]);
  if (before?.binary || after?.binary) {
    toast('This file is binary.', 'info');
    return null;
  }
  const name = relName(entry.rel);
  return openCompare(
    { kind: 'text', label: `${name} @ ${entry.short}^`, text: before?.text ?? '' },
    { kind: 'text', label: `${name} @ ${entry.short}`, text: after?.text ?? '' },
  );
}

/** Compares the commit's version of the file with the file as the user has it. */
export async function compareCommitWithCurrent(history: FileHistory, index: number): Promise<DocumentRecord | null> {
  const entry = history.entries[index];
  if (!entry) return null;
  const then = await git.show(history.path, entry.sha, entry.rel).catch(() => null);
  const tab = appStore.getState().docs.find((d) => d.kind === 'text' && samePath(d.path, history.path));
  const right = tab
    ? ({ kind: 'tab', docId: tab.id } as const)
    : (await fs.exists(history.path).catch(() => false))
      ? ({ kind: 'file', path: history.path } as const)
      : ({ kind: 'text', label: `${nameOf(history.path)} (deleted)`, text: '' } as const);
  return openCompare({ kind: 'text', label: `${nameOf(history.path)} @ ${entry.short}`, text: then?.text ?? '' }, right);
}
