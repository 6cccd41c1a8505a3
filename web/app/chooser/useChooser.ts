// The state of one in-page file dialog: the path field, the folder it points into and that
// folder's rows, the selection, the filter, and what choosing does. The field is the one
// source of where the chooser is: the rows are those of the folder its text points into,
// narrowed to the name being typed once the user types.

import { useCallback, useEffect, useMemo, useState } from 'react';
import { ask } from '../../core/dialogs';
import { homeFolder } from '../../core/shell';
import { appStore } from '../../core/store';
import { fs, rootFolders } from '../../files';
import {
  answerOf,
  baseName,
  choiceOutcome,
  commonPrefix,
  completionsOf,
  foldersOnly,
  joinPath,
  modeOf,
  resolveTyped,
  shownEntries,
  splitTyped,
  startOf,
  type ChooserEntry,
  type FileRequest,
  type FoundPath,
} from './model';
import { settle } from './useDialogRequests';

async function found(path: string): Promise<FoundPath | null> {
  try {
    const stat = await fs.stat(path);
    return { path, isDir: stat.isDir };
  } catch {
    return null;
  }
}

function folderText(folder: string): string {
  return folder.endsWith('/') ? folder : `${folder}/`;
}

interface Listing {
  folder: string;
  entries: ChooserEntry[];
  error: string | null;
  loading: boolean;
}

/** The rows of `folder`, read again whenever it changes. */
function useListing(folder: string | null): Listing {
  const [listing, setListing] = useState<Listing>({ folder: '', entries: [], error: null, loading: true });
  useEffect(() => {
    if (folder === null) return;
    let live = true;
    setListing((l) => ({ ...l, folder, loading: true }));
    fs.listDir(folder, true).then(
      (entries) => live && setListing({ folder, entries, error: null, loading: false }),
      (error: unknown) => live && setListing({ folder, entries: [], error: String(error instanceof Error ? error.message : error), loading: false }),
    );
    return () => {
      live = false;
    };
  }, [folder]);
  return listing;
}

/** Where the dialog starts, as the system's dialog would: see `startOf`. */
function useStart(request: FileRequest): { home: string; text: string | null } {
  const [start, setStart] = useState<{ home: string; text: string | null }>({ home: '/', text: null });
  useEffect(() => {
    let live = true;
    void (async () => {
      const home = await homeFolder().catch(() => '/');
      const roots = rootFolders(appStore.getState());
      const fallback = roots[0] ?? home;
      const given = request.defaultPath ?? null;
      let text: string;
      if (given && given.startsWith('/') && (await found(given))?.isDir) text = folderText(given);
      else {
        const at = startOf(given, request.kind === 'save', fallback);
        const folder = (await found(at.folder))?.isDir ? at.folder : fallback;
        text = request.kind === 'save' ? joinPath(folder, at.name) : folderText(folder);
      }
      if (live) setStart({ home, text });
    })();
    return () => {
      live = false;
    };
  }, [request]);
  return start;
}

export function useChooser(request: FileRequest, close: () => void) {
  const mode = modeOf(request);
  const filters = request.kind === 'open' && request.directory ? [] : (request.filters ?? []);
  const start = useStart(request);
  const [text, setText] = useState<string | null>(null);
  // The name typed last narrows the rows; a row picked with the arrows or the mouse puts its
  // path in the field but leaves the rows as they were, so that the next arrow moves on.
  const [narrowBy, setNarrowBy] = useState<string | null>(null);
  const [showHidden, setShowHidden] = useState(false);
  const [filterIndex, setFilterIndex] = useState(0);
  const [active, setActive] = useState(-1);
  const [selected, setSelected] = useState<string[]>([]);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // The start folder fills the field once it is known, unless something was typed meanwhile.
  const fieldText = text ?? start.text;
  const split = fieldText === null ? null : splitTyped(fieldText, '/', start.home);
  const listing = useListing(split?.folder ?? null);

  const rows = useMemo(() => {
    const shown = shownEntries(listing.entries, { foldersOnly: foldersOnly(mode), filter: filters[filterIndex], showHidden });
    return narrowBy ? completionsOf(shown, narrowBy, false) : shown;
  }, [listing.entries, mode, filters, filterIndex, showHidden, narrowBy]);

  const go = useCallback((folder: string) => {
    setText(folderText(folder));
    setNarrowBy(null);
    setActive(-1);
    setSelected([]);
    setProblem(null);
  }, []);

  const type = (value: string) => {
    setText(value);
    setNarrowBy(splitTyped(value, '/', start.home).partial);
    setActive(-1);
    setProblem(null);
  };

  const completions = () =>
    split ? completionsOf(shownEntries(listing.entries, { foldersOnly: false, showHidden: true }), split.partial, foldersOnly(mode)) : [];

  /** Whether Tab has a name to complete (else it moves the focus on). */
  const canComplete = () => split !== null && split.partial !== '' && completions().length > 0;

  /** Tab: completes the name being typed as far as the matching rows agree. */
  const complete = () => {
    if (!split) return;
    const matches = completions();
    if (matches.length === 0) return;
    if (matches.length === 1 && matches[0].isDir) return go(matches[0].path);
    const prefix = commonPrefix(matches.map((m) => m.name));
    const name = matches.length === 1 ? matches[0].name : prefix;
    setText(joinPath(split.folder, name));
    setNarrowBy(name);
  };

  const pick = (index: number, extend: boolean) => {
    const row = rows[index];
    if (!row) return;
    setActive(index);
    setProblem(null);
    const several = mode === 'files' || mode === 'folders';
    if (several && extend) {
      setSelected((s) => (s.includes(row.path) ? s.filter((p) => p !== row.path) : [...s, row.path]));
      return;
    }
    setSelected([row.path]);
    if (!(mode === 'save' && row.isDir)) setText(row.path);
  };

  const move = (delta: number) => {
    if (rows.length === 0) return;
    pick(Math.max(0, Math.min(rows.length - 1, active + delta)), false);
  };

  const answer = (paths: string[]) => {
    close();
    void settle(request.id, answerOf(request, paths));
  };

  const cancel = () => answer([]);

  /** Chooses `path`: opens a folder in the chooser, or answers, asks first or says why not. */
  const chooseOne = async (path: string): Promise<string | null> => {
    const at = await found(path);
    const parent = mode === 'save' && !at ? await found(path.slice(0, Math.max(1, path.lastIndexOf('/')))) : null;
    const outcome = choiceOutcome(mode, path, at, parent);
    if (outcome.kind === 'enter') {
      go(outcome.folder);
      return null;
    }
    if (outcome.kind === 'refuse') {
      setProblem(outcome.text);
      return null;
    }
    if (outcome.kind === 'confirm-replace') {
      const replace = await ask('Confirm Save As', outcome.question, [
        { label: 'Replace', kind: 'danger', value: true },
        { label: 'Cancel', default: true, cancel: true, value: false },
      ], false);
      return replace ? outcome.path : null;
    }
    return outcome.path;
  };

  /**
   * The accept button and Enter choose what the field names (a row that was clicked puts
   * its path there), or every selected row when several are; a double-click passes its row,
   * and a folder's row then opens in the chooser.
   */
  const accept = async (row?: ChooserEntry) => {
    if (busy || fieldText === null) return;
    setBusy(true);
    try {
      if (row?.isDir) return go(row.path);
      if ((mode === 'files' || mode === 'folders') && !row && selected.length > 1) {
        for (const path of selected) {
          const outcome = choiceOutcome(mode, path, await found(path), null);
          if (outcome.kind !== 'answer') {
            setProblem(outcome.kind === 'refuse' ? outcome.text : `"${baseName(path)}" is a folder. Choose files only.`);
            return;
          }
        }
        return answer(selected);
      }
      const chosen = await chooseOne(row?.path ?? resolveTyped(fieldText, '/', start.home));
      if (chosen) answer([chosen]);
    } finally {
      setBusy(false);
    }
  };

  return {
    mode,
    filters,
    fieldText: fieldText ?? '',
    listing,
    rows,
    active,
    selected,
    problem,
    showHidden,
    filterIndex,
    setShowHidden,
    setFilterIndex,
    type,
    canComplete,
    complete,
    pick,
    move,
    go,
    accept,
    cancel,
  };
}

export type ChooserState = ReturnType<typeof useChooser>;
