// Creating and renaming in place: the field of a new file or folder below its folder, the
// field over a renamed row, and their commits (name checked, nothing made over an
// existing entry, open tabs and expanded folders moved along with a rename).

import { useCallback, useEffect, useRef, useState } from 'react';
import { bus } from '../core/bus';
import { dirName, isAtOrInside, joinPath } from '../core/paths';
import { appStore } from '../core/store';
import { fs } from '../files';
import { openPath } from '../documents';
import { retargetOpenDocs } from './actions';
import { checkFileName, errorText, lastSegment } from './tree';

export type EntryKind = 'file' | 'dir';

/** A new entry being named. */
export interface Creation {
  dir: string;
  kind: EntryKind;
  text: string;
}

/** A row being renamed. */
export interface Renaming {
  path: string;
  text: string;
}

export interface InlineEditInput {
  readOnly: boolean;
  /** The root of a tree with one fixed root, where `newFileEvent` creates. */
  fixedRoot?: string;
  /** A bus event that starts a new file in the fixed root. */
  newFileEvent?: string;
  /** Turns a typed name into the file to make (a script's name and template). */
  newFile?: (name: string) => { name: string; content: string };
  isRoot: (path: string) => boolean;
  hasRow: (path: string) => boolean;
  folderOfFocus: () => string | null;
  focusRow: (path: string) => void;
  currentExpanded: () => Set<string>;
  setExpanded: (next: Set<string>) => void;
  loadFolder: (path: string, force?: boolean) => Promise<void>;
}

const toast = (message: string) => appStore.getState().toast(message, 'error');

export function useInlineEdit(input: InlineEditInput) {
  const { readOnly, fixedRoot, newFileEvent, newFile, isRoot, hasRow, folderOfFocus, focusRow, currentExpanded, setExpanded, loadFolder } = input;
  const [creating, setCreatingState] = useState<Creation | null>(null);
  const [renaming, setRenamingState] = useState<Renaming | null>(null);
  // The fields' current values, read by their commits: a field's blur can arrive after the
  // commit of its Enter closed it, from a handler of an older render.
  const creatingRef = useRef<Creation | null>(null);
  const renamingRef = useRef<Renaming | null>(null);
  const committing = useRef(false);
  const setCreating = (c: Creation | null) => {
    creatingRef.current = c;
    setCreatingState(c);
  };
  const setRenaming = (r: Renaming | null) => {
    renamingRef.current = r;
    setRenamingState(r);
  };

  const startCreate = useCallback(
    (kind: EntryKind, dir?: string) => {
      const target = dir ?? folderOfFocus();
      if (target === null) return;
      const set = currentExpanded();
      if (!set.has(target)) setExpanded(new Set([...set, target]));
      committing.current = false;
      setCreating({ dir: target, kind, text: '' });
      setRenaming(null);
    },
    [folderOfFocus, currentExpanded, setExpanded],
  );

  useEffect(() => {
    if (!newFileEvent || readOnly || fixedRoot === undefined) return;
    return bus.on(newFileEvent, () => startCreate('file', fixedRoot));
  }, [newFileEvent, fixedRoot, readOnly, startCreate]);

  const commitCreate = async (cancel = false) => {
    const c = creatingRef.current;
    if (!c || committing.current) return;
    const name = c.text.trim();
    if (cancel || name === '') {
      setCreating(null);
      return;
    }
    const bad = checkFileName(name);
    if (bad) {
      toast(bad);
      return;
    }
    committing.current = true;
    let fileName = name;
    let content = '';
    if (c.kind === 'file' && newFile) ({ name: fileName, content } = newFile(name));
    const path = joinPath(c.dir, fileName);
    try {
      if (await fs.exists(path)) {
        toast(`${fileName} already exists`);
        return;
      }
      if (c.kind === 'dir') await fs.createDir(path);
      else {
        // Made new, never over a file that appeared since the test above.
        await fs.createFile(path);
        if (content !== '') await fs.writeText(path, content);
      }
      const set = currentExpanded();
      if (!set.has(c.dir)) setExpanded(new Set([...set, c.dir]));
      appStore.getState().set({ fileListCache: null });
      await loadFolder(c.dir, true);
      if (c.kind === 'file') await openPath(path);
    } catch (error) {
      toast(errorText(error));
    } finally {
      setCreating(null);
      committing.current = false;
    }
  };

  const startRename = (path: string) => {
    if (readOnly || isRoot(path) || !hasRow(path)) return;
    committing.current = false;
    setCreating(null);
    setRenaming({ path, text: lastSegment(path) });
  };

  const commitRename = async (cancel = false) => {
    const r = renamingRef.current;
    if (!r || committing.current) return;
    committing.current = true;
    setRenaming(null);
    try {
      const text = r.text.trim();
      if (cancel || text === '') return;
      const bad = checkFileName(text);
      if (bad) {
        toast(bad);
        return;
      }
      const parent = dirName(r.path);
      const to = joinPath(parent, text);
      if (to === r.path) return;
      // Names that differ only in case are different files here: the test holds for them too.
      if (await fs.exists(to)) {
        toast(`${text} already exists`);
        return;
      }
      await fs.rename(r.path, to);
      retargetOpenDocs(r.path, to);
      const set = currentExpanded();
      if ([...set].some((p) => isAtOrInside(p, r.path))) {
        setExpanded(new Set([...set].map((p) => (isAtOrInside(p, r.path) ? to + p.slice(r.path.length) : p))));
      }
      appStore.getState().set({ fileListCache: null });
      await loadFolder(parent, true);
      focusRow(to);
    } catch (error) {
      toast(errorText(error));
    } finally {
      committing.current = false;
    }
  };

  return { creating, setCreating, renaming, setRenaming, startCreate, commitCreate, startRename, commitRename };
}
