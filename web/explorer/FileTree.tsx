// The folder tree: root folders listed lazily, level by level, kept current by changes on
// disk, following the active tab; selecting with the mouse and keys, type-ahead, inline
// creation and renaming, Expand All / Collapse All, and the file menu. The Explorer is the
// tree without options; with any option it serves another panel (one fixed root, no root
// rows, its own expanded set) and leaves the watcher and the search targets alone.

import { FilePlus, FolderOpen, FolderPlus, RefreshCw, X } from 'lucide-react';
import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { dirName, isAtOrInside, pathKey, samePath } from '../core/paths';
import { appStore, type AppState } from '../core/store';
import { useStore } from 'zustand';
import { runCommand } from '../app/commands';
import { showPanel, type PanelId } from '../app/panels';
import { editor } from '../editor';
import { fs, rootFolders, type DirListEntry } from '../files';
import { openFiles, openFolderDialog, openPath } from '../documents';
import { key as gitKey } from '../git';
import { pasteFromClipboard, putFilesOnClipboard, trashWithConfirm } from './actions';
import { MENU_SEPARATOR } from '../app/ui/PopupMenu';
import { FileMenu, type FileMenuItem } from './FileMenu';
import { CreationRow, TreeRow } from './TreeRow';
import { useInlineEdit } from './useInlineEdit';
import { useTreeListings } from './useTreeListings';
import { useTreeSelection } from './useTreeSelection';
import {
  isKnownEmpty,
  isUnderFolder,
  rangeBetween,
  sortForTree,
  toggleInList,
  typeAhead,
  visibleRows,
  withoutSubtree,
  type TypeAhead,
  type VisibleRow,
} from './tree';
import './explorer.css';

export const EXPAND_ALL_PARALLEL = 16;
export const EXPAND_ALL_LIMIT = 500;
export const EXPAND_ALL_LIMIT_MS = 4000;
export const PAGE_ROWS = 15;
const SKIPPED_BY_EXPAND_ALL = ['.git', 'node_modules'];

export interface TreeLabels {
  newFile: string;
  newFolder: string;
  filePlaceholder: string;
  folderPlaceholder: string;
}

export interface FileTreeOptions {
  root?: string;
  panel?: PanelId;
  readOnly?: boolean;
  fileFilter?: (entry: DirListEntry) => boolean;
  title?: string;
  labels?: TreeLabels;
  headerExtra?: ReactNode;
  menuLead?: (entry: DirListEntry, close: () => void) => FileMenuItem[];
  onActivate?: (entry: DirListEntry) => boolean;
  onSelect?: (entry: DirListEntry) => void;
  newFile?: (name: string) => { name: string; content: string };
  newFileEvent?: string;
}

const DEFAULT_LABELS: TreeLabels = { newFile: 'New File', newFolder: 'New Folder', filePlaceholder: 'file name', folderPlaceholder: 'folder name' };

type ExpandedKey = 'explorerExpanded' | 'scriptsExpanded';
interface Menu {
  x: number;
  y: number;
  entry: DirListEntry | null;
}

const toast = (message: string, kind: 'info' | 'success' | 'warning' | 'error' = 'error', ms?: number) =>
  appStore.getState().toast(message, kind, ms);

const NONE_EXPANDED: Set<string> = new Set();

// The store answers the same set until it changes (a fresh empty set would re-render forever).
function readExpanded(s: AppState, k: ExpandedKey): Set<string> {
  return (s[k] as Set<string> | undefined) ?? NONE_EXPANDED;
}

export function FileTree(options: FileTreeOptions) {
  const optionMode = Object.values(options).some((v) => v !== undefined);
  const labels = options.labels ?? DEFAULT_LABELS;
  const readOnly = options.readOnly ?? false;
  const expandedKey: ExpandedKey = optionMode ? 'scriptsExpanded' : 'explorerExpanded';

  const folder = useStore(appStore, (s) => s.folder);
  const extraFolders = useStore(appStore, (s) => s.extraFolders);
  const expanded = useStore(appStore, (s) => readExpanded(s, expandedKey));
  const docs = useStore(appStore, (s) => s.docs);
  const activeId = useStore(appStore, (s) => s.activeId);
  const gitFiles = appStore((s) => s.git.files);
  const gitDirs = appStore((s) => s.git.dirs);

  const roots = useMemo(
    () => (options.root !== undefined ? [options.root] : rootFolders({ folder, extraFolders })),
    [options.root, folder, extraFolders],
  );
  const rootsKey = roots.join('\n');

  const { listings, listingsRef, setListings, loadFolder } = useTreeListings({ roots, rootsKey, expanded, optionMode, panel: options.panel });
  const [menu, setMenu] = useState<Menu | null>(null);
  const typeBuffer = useRef<TypeAhead | null>(null);

  const setExpanded = useCallback(
    (next: Set<string>) => appStore.getState().set({ [expandedKey]: next } as Partial<AppState>),
    [expandedKey],
  );
  const currentExpanded = useCallback(() => readExpanded(appStore.getState(), expandedKey), [expandedKey]);

  const rows = useMemo(
    () => visibleRows(roots, listings, expanded, { optionMode, fileFilter: options.fileFilter }),
    [roots, listings, expanded, optionMode, options.fileFilter],
  );
  const rowPaths = useMemo(() => rows.map((r) => r.entry.path), [rows]);
  const activePath = docs.find((d) => d.id === activeId)?.path ?? null;
  const { focused, setFocused, selection, setSelection, anchor, setAnchor, selected, rowEls, rowOf, focusRow, folderOfFocus } = useTreeSelection({
    roots,
    rootsKey,
    rows,
    currentExpanded,
    setExpanded,
    activePath,
    optionMode,
  });
  const isRoot = (path: string) => roots.some((r) => samePath(r, path));
  const isDirPath = (path: string) => rowOf(path)?.entry.isDir ?? false;
  const { creating, setCreating, renaming, setRenaming, startCreate, commitCreate, startRename, commitRename } = useInlineEdit({
    readOnly,
    fixedRoot: options.root,
    newFileEvent: options.newFileEvent,
    newFile: options.newFile,
    isRoot,
    hasRow: (path) => rowOf(path) !== undefined,
    folderOfFocus,
    focusRow,
    currentExpanded,
    setExpanded,
    loadFolder,
  });

  const setSearchTargets = (paths: readonly string[]) => {
    if (optionMode) return;
    appStore.getState().setSearch({ treeTargets: paths.map((path) => ({ path, isDir: isDirPath(path) })) });
  };

  const toggleFolder = (path: string, open?: boolean) => {
    const set = currentExpanded();
    const willOpen = open ?? !set.has(path);
    const next = new Set(set);
    if (willOpen) next.add(path);
    else {
      next.delete(path);
      if (focused !== null && isUnderFolder(focused, path)) focusRow(path);
    }
    setExpanded(next);
  };

  // ---------------------------------------------------------------- after actions
  const afterPaste = async (dest: string, produced: string[]) => {
    if (produced.length === 0) return;
    if (roots.length > 1 || !samePath(dest, roots[0])) {
      const set = currentExpanded();
      if (!set.has(dest)) setExpanded(new Set([...set, dest]));
    }
    await loadFolder(dest, true);
    focusRow(produced[0]);
    if (produced.length > 1) setSelection(produced);
  };

  const afterTrash = (removed: string[]) => {
    if (removed.length === 0) return;
    const gone = (p: string) => removed.some((r) => isAtOrInside(p, r));
    setSelection((sel) => sel.filter((p) => !gone(p)));
    if (focused !== null && gone(focused)) setFocused(dirName(focused));
  };

  const paste = async (dest: string | null) => {
    if (dest === null) return;
    await afterPaste(dest, await pasteFromClipboard(dest));
  };

  // ---------------------------------------------------------------- expand all
  const expandAll = async (start: string) => {
    setMenu(null);
    const set = new Set(currentExpanded());
    const fresh = new Map<string, DirListEntry[]>();
    const queue = [start];
    let done = 0;
    let limited = false;
    while (queue.length > 0) {
      const batch = queue.splice(0, EXPAND_ALL_PARALLEL);
      const lists = await Promise.all(
        batch.map(async (p) => {
          const known = listingsRef.current.get(p);
          if (known) return known;
          try {
            const entries = sortForTree(await fs.listDir(p, true));
            fresh.set(p, entries);
            return entries;
          } catch {
            return [];
          }
        }),
      );
      batch.forEach((p, i) => {
        set.add(p);
        done += 1;
        for (const e of lists[i]) {
          if (!e.isDir || SKIPPED_BY_EXPAND_ALL.includes(e.name.toLowerCase())) continue;
          if (done + queue.length >= EXPAND_ALL_LIMIT) limited = true;
          else queue.push(e.path);
        }
      });
    }
    setListings((old) => {
      const next = new Map(old);
      for (const [p, e] of fresh) if (!next.has(p)) next.set(p, e);
      return next;
    });
    setExpanded(set);
    if (limited) toast('Expanded the first 500 folders; expand the rest one at a time.', 'info', EXPAND_ALL_LIMIT_MS);
  };

  const collapseAll = (path: string) => {
    setMenu(null);
    setExpanded(withoutSubtree(currentExpanded(), path));
    if (focused !== null && isUnderFolder(focused, path)) focusRow(path);
  };

  // ---------------------------------------------------------------- mouse
  const onRowClick = (e: React.MouseEvent, row: VisibleRow) => {
    const path = row.entry.path;
    if (renaming && samePath(renaming.path, path)) return;
    if (e.ctrlKey || e.metaKey || e.shiftKey) {
      const current = selection.length > 0 ? selection : focused !== null ? [focused] : [];
      let result: string[];
      if (e.shiftKey) {
        const range = rangeBetween(rowPaths, anchor ?? focused ?? path, path);
        result = e.ctrlKey || e.metaKey ? [...current, ...range.filter((p) => !current.some((c) => samePath(c, p)))] : range;
      } else {
        result = toggleInList(current, path);
        setAnchor(path);
      }
      setSelection(result);
      setFocused(path);
      setSearchTargets(result);
      return;
    }
    setAnchor(path);
    setSelection([]);
    setFocused(path);
    setSearchTargets([path]);
    if (!row.entry.isDir) options.onSelect?.(row.entry);
    if (row.entry.isDir) {
      if (!isKnownEmpty(row.entry, listings)) toggleFolder(path);
      return;
    }
    if (options.onActivate) return;
    if (activePath === null || !samePath(activePath, path)) editor.keepFocusOnNextOpen();
    void openPath(path, { preview: true });
  };

  const onRowDoubleClick = async (row: VisibleRow) => {
    if (row.entry.isDir || (renaming && samePath(renaming.path, row.entry.path))) return;
    if (options.onActivate?.(row.entry)) return;
    const doc = await openPath(row.entry.path);
    if (doc?.preview) appStore.getState().updateDoc(doc.id, { preview: false });
    requestAnimationFrame(() => editor.focus());
  };

  const onRowContextMenu = (e: React.MouseEvent, row: VisibleRow) => {
    e.preventDefault();
    e.stopPropagation();
    const path = row.entry.path;
    if (!selection.some((p) => samePath(p, path))) setSelection([]);
    setFocused(path);
    setAnchor(path);
    if (row.entry.isDir) void loadFolder(path);
    else options.onSelect?.(row.entry);
    setMenu({ x: e.clientX, y: e.clientY, entry: row.entry });
  };

  const onEmptyClick = (e: React.MouseEvent) => {
    if (e.target !== e.currentTarget) return;
    setFocused(null);
    setSelection([]);
  };

  const onEmptyContextMenu = (e: React.MouseEvent) => {
    if (e.target !== e.currentTarget) return;
    e.preventDefault();
    setFocused(null);
    setSelection([]);
    if (!readOnly) setMenu({ x: e.clientX, y: e.clientY, entry: null });
  };

  // ---------------------------------------------------------------- keys
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (renaming || creating || rows.length === 0) return;
    const t = e.target as HTMLElement;
    if (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable) return;
    const i = focused === null ? -1 : rows.findIndex((r) => samePath(r.entry.path, focused));
    const row = i >= 0 ? rows[i] : undefined;
    const go = (n: number) => focusRow(rows[Math.max(0, Math.min(rows.length - 1, n))].entry.path);
    const ctrl = e.ctrlKey || e.metaKey;
    const plainCtrl = ctrl && !e.shiftKey && !e.altKey;
    let handled = true;
    const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (plainCtrl && (k === 'c' || k === 'x' || k === 'v')) {
      if (readOnly) {
        /* nothing to do in a read-only tree */
      } else if (k === 'c') void putFilesOnClipboard(selected, false);
      else if (k === 'x') void putFilesOnClipboard(selected.filter((p) => !isRoot(p)), true);
      else void paste(folderOfFocus());
    } else if (e.key === 'ArrowDown') go(i + 1);
    else if (e.key === 'ArrowUp') go(i <= 0 ? 0 : i - 1);
    else if (e.key === 'Home') go(0);
    else if (e.key === 'End') go(rows.length - 1);
    else if (e.key === 'PageDown') go(i + PAGE_ROWS);
    else if (e.key === 'PageUp') go(i - PAGE_ROWS);
    else if (e.key === 'ArrowRight') {
      if (!row) go(0);
      else if (row.entry.isDir && !isKnownEmpty(row.entry, listings)) {
        if (!expanded.has(row.entry.path)) toggleFolder(row.entry.path, true);
        else if (rows[i + 1] && rows[i + 1].depth > row.depth) go(i + 1);
      }
    } else if (e.key === 'ArrowLeft') {
      if (!row) go(0);
      else if (row.entry.isDir && expanded.has(row.entry.path)) toggleFolder(row.entry.path, false);
      else {
        const parent = rowOf(dirName(row.entry.path));
        if (parent) focusRow(parent.entry.path);
      }
    } else if (e.key === 'Enter' || e.key === ' ') {
      if (!row) handled = false;
      else if (row.entry.isDir) {
        if (!isKnownEmpty(row.entry, listings)) toggleFolder(row.entry.path);
      } else if (!options.onActivate?.(row.entry)) void openPath(row.entry.path);
    } else if (e.key === 'F2' && !ctrl && !e.altKey) {
      if (row) startRename(row.entry.path);
    } else if (e.key === 'Delete' && !ctrl && !e.altKey) {
      if (!readOnly) {
        const paths = selected.filter((p) => !isRoot(p));
        void trashWithConfirm(paths, isDirPath).then(afterTrash);
      }
    } else if (e.key.length === 1 && !ctrl && !e.altKey && e.key !== ' ') {
      const result = typeAhead(
        rows.map((r) => r.entry.name),
        i,
        typeBuffer.current,
        e.key,
        Date.now(),
      );
      typeBuffer.current = result.buffer;
      if (result.index >= 0) focusRow(rows[result.index].entry.path);
    } else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };

  // ---------------------------------------------------------------- menu
  const menuFor = (m: Menu) => {
    const entry = m.entry;
    const inMulti = entry !== null && selection.length > 1 && selection.some((p) => samePath(p, entry.path));
    const paths = readOnly || entry === null ? [] : inMulti ? selection : [entry.path];
    const pasteDir =
      readOnly || (entry === null && roots.length > 1)
        ? null
        : entry === null
          ? (roots[0] ?? null)
          : entry.isDir
            ? entry.path
            : dirName(entry.path);
    const close = () => setMenu(null);
    const lead: FileMenuItem[] = [];
    if (entry !== null) {
      const root = isRoot(entry.path);
      const listing = listings.get(entry.path);
      if (root && !inMulti) {
        lead.push({
          label: 'Close Folder',
          title: 'Take this folder out of the Explorer. Nothing is deleted, and its tabs stay open.',
          run: () => void runCommand('file.closeFolder', entry.path),
        });
        lead.push(MENU_SEPARATOR);
      }
      if (entry.isDir && !inMulti && !readOnly) {
        lead.push({ label: labels.newFile, run: () => startCreate('file', entry.path) });
        lead.push({ label: labels.newFolder, run: () => startCreate('dir', entry.path) });
        lead.push(MENU_SEPARATOR);
      }
      if (entry.isDir && !inMulti && !isKnownEmpty(entry, listings)) {
        const open = expanded.has(entry.path);
        if (!open) lead.push({ label: 'Expand', hint: '→', run: () => toggleFolder(entry.path, true) });
        if (listing?.some((e) => e.isDir))
          lead.push({ label: 'Expand All', title: 'This folder and every folder inside it', run: () => void expandAll(entry.path) });
        if (open) lead.push({ label: 'Collapse', hint: '←', run: () => toggleFolder(entry.path, false) });
        if (open && [...expanded].some((p) => isUnderFolder(p, entry.path)))
          lead.push({ label: 'Collapse All', title: 'This folder and every expanded folder inside it', run: () => collapseAll(entry.path) });
        if (!readOnly) lead.push(MENU_SEPARATOR);
      }
      if (!inMulti && options.menuLead) lead.push(...options.menuLead(entry, close));
      if (inMulti && !readOnly && selection.some((p) => !isDirPath(p)))
        lead.push({
          label: 'Open Selected Files',
          title: 'Open each selected file in its own tab. Selected folders are left alone.',
          run: () => void openFiles(selection.filter((p) => !isDirPath(p))),
        });
      if (entry.isDir && !inMulti && !optionMode) lead.push({ label: 'Open in Terminal', run: () => void runCommand('terminal.new', { folder: entry.path }) });
      if (!optionMode) {
        const targets = inMulti ? selection : [entry.path];
        lead.push({
          label: inMulti ? `Find in Selected (${selection.length})` : entry.isDir ? 'Find in Folder' : 'Find in File',
          run: () => {
            setSearchTargets(targets);
            appStore.getState().setSearch({ scope: 'folder' });
            showPanel('search');
          },
        });
      }
      if (!inMulti && !readOnly && !root) lead.push({ label: 'Rename', hint: 'F2', run: () => startRename(entry.path) });
      if (!readOnly) lead.push(MENU_SEPARATOR);
    } else if (!optionMode && roots.length > 0) {
      lead.push({ label: 'Open Another Folder…', run: () => void runCommand('file.openFolder') });
      if (roots.length === 1) {
        lead.push({ label: 'Open in Terminal', run: () => void runCommand('terminal.new', { folder: roots[0] }) });
        lead.push(MENU_SEPARATOR);
      }
    }
    return (
      <FileMenu
        x={m.x}
        y={m.y}
        paths={paths}
        isDir={isDirPath}
        pasteDir={pasteDir}
        onClose={close}
        lead={lead}
        showInOmbrixExplorer={false}
        keyHints
        tabActions={!optionMode}
        noMove={paths.some(isRoot)}
        onPasted={(produced) => {
          if (pasteDir !== null) void afterPaste(pasteDir, produced);
        }}
        onDeleted={afterTrash}
      />
    );
  };

  // ---------------------------------------------------------------- drawing
  const keptPaths = options.root === undefined ? docs.filter((d) => d.path && !d.preview) : [];
  const previewDoc = options.root === undefined ? docs.find((d) => d.preview && d.path) : undefined;
  const hasFocusRow = focused !== null && rowOf(focused) !== undefined;

  const creationRow = (depth: number) =>
    creating && (
      <CreationRow
        key="create"
        creating={creating}
        depth={depth}
        placeholder={creating.kind === 'dir' ? labels.folderPlaceholder : labels.filePlaceholder}
        onText={(text) => setCreating({ ...creating, text })}
        onDone={(cancel) => void commitCreate(cancel)}
      />
    );

  const createAt = creating ? rows.findIndex((r) => samePath(r.entry.path, creating.dir)) : -1;

  const drawRow = (row: VisibleRow, index: number) => {
    const path = row.entry.path;
    const isSelected = selection.length > 0 ? selection.some((p) => samePath(p, path)) : focused !== null && samePath(focused, path);
    return (
      <TreeRow
        key={path}
        row={row}
        selected={isSelected}
        tabStop={isSelected || (!hasFocusRow && selection.length === 0 && index === 0)}
        open={row.entry.isDir && expanded.has(path)}
        empty={isKnownEmpty(row.entry, listings)}
        active={activePath !== null && samePath(activePath, path)}
        kept={keptPaths.some((d) => samePath(d.path, path))}
        preview={previewDoc !== undefined && samePath(previewDoc.path, path)}
        gitFile={row.entry.isDir ? undefined : gitFiles[gitKey(path)]}
        gitDir={gitDirs[gitKey(path)]}
        renaming={renaming !== null && samePath(renaming.path, path) ? renaming : null}
        readOnly={readOnly}
        rowRef={(el) => {
          if (el) rowEls.current.set(pathKey(path), el);
          else rowEls.current.delete(pathKey(path));
        }}
        onClick={(e) => onRowClick(e, row)}
        onDoubleClick={() => void onRowDoubleClick(row)}
        onContextMenu={(e) => onRowContextMenu(e, row)}
        onRenameText={(text) => setRenaming({ path, text })}
        onRenameDone={(cancel) => void commitRename(cancel)}
        onCreate={(kind) => {
          const f = folderOfFocus();
          startCreate(kind, f !== null && focused !== null && isAtOrInside(focused, path) ? f : path);
        }}
      />
    );
  };

  const body: ReactNode[] = [];
  if (creating && createAt < 0) body.push(creationRow(0));
  rows.forEach((row, index) => {
    body.push(drawRow(row, index));
    if (index === createAt) body.push(creationRow(row.depth + 1));
  });

  const refresh = () => {
    if (roots.length === 0) return;
    setListings(new Map());
    listingsRef.current = new Map();
    for (const r of roots) void loadFolder(r, true);
    for (const p of expanded) if (!isRoot(p) && roots.some((r) => isUnderFolder(p, r))) void loadFolder(p, true);
    appStore.getState().set({ fileListCache: null });
  };

  if (roots.length === 0 && !optionMode) {
    return (
      <div className="explorer-panel">
        <div className="sidebar-header">
          <span className="sidebar-title">Explorer</span>
        </div>
        <div className="explorer-empty">
          <p>No folder open.</p>
          <button type="button" className="btn btn-primary" onClick={() => void openFolderDialog()}>
            Open Folder
          </button>
        </div>
      </div>
    );
  }

  const rootListed = roots.length > 0 && listings.has(roots[0]);
  return (
    <div className="explorer-panel">
      <div className="sidebar-header explorer-header">
        <span className="sidebar-title" title={roots.join('\n')}>
          {options.title ?? 'Explorer'}
        </span>
        <span className="explorer-spacer" />
        {options.headerExtra}
        {optionMode && !readOnly && (
          <>
            <button type="button" className="icon-btn xs" title={labels.newFile} aria-label={labels.newFile} onClick={() => startCreate('file', roots[0])}>
              <FilePlus size={14} />
            </button>
            <button type="button" className="icon-btn xs" title={labels.newFolder} aria-label={labels.newFolder} onClick={() => startCreate('dir', roots[0])}>
              <FolderPlus size={14} />
            </button>
          </>
        )}
        {!optionMode && (
          <button
            type="button"
            className="icon-btn xs"
            title={'Open Folder… (Ctrl+Shift+O)\nIt is shown beside the folders already open.'}
            aria-label="Open Folder…"
            onClick={() => void runCommand('file.openFolder')}
          >
            <FolderOpen size={14} />
          </button>
        )}
        <button type="button" className="icon-btn xs" title="Refresh" aria-label="Refresh" onClick={refresh}>
          <RefreshCw size={14} />
        </button>
        {!optionMode && (
          <button
            type="button"
            className="icon-btn xs"
            title={roots.length > 1 ? `Close All Folders (${roots.length})…` : 'Close All Folders'}
            aria-label="Close All Folders"
            onClick={() => void runCommand('file.closeFolder')}
          >
            <X size={14} />
          </button>
        )}
      </div>
      <div
        className="explorer-tree"
        role="tree"
        aria-multiselectable="true"
        aria-label={options.title ?? 'Explorer'}
        onKeyDown={onKeyDown}
        onClick={onEmptyClick}
        onContextMenu={onEmptyContextMenu}
      >
        {body}
        {optionMode && rootListed && rows.length === 0 && !creating && (
          <p className="explorer-note">{readOnly ? 'No scripts here yet.' : `Nothing here yet. Use ${labels.newFile} above.`}</p>
        )}
      </div>
      {menu && menuFor(menu)}
    </div>
  );
}

/** The Explorer side panel: the tree over the open folders. */
export function ExplorerPanel() {
  return <FileTree />;
}
