// The tree's rows as drawn: each visible row with its marks (selected, open,
// active, kept, preview, git state, being renamed), and the field of an entry
// being created below its folder (or at the top, in a fixed root).

import type { MouseEvent, ReactNode } from 'react';
import { isAtOrInside, pathKey, samePath } from '../core/paths';
import { appStore } from '../core/store';
import { key as gitKey } from '../git';
import { isKnownEmpty, type VisibleRow } from './tree';
import type { TreeMouse } from './treeMouse';
import { CreationRow, TreeRow } from './TreeRow';
import type { FileTreeState } from './useFileTree';

export function TreeRows({ tree, mouse }: { tree: FileTreeState; mouse: TreeMouse }) {
  const { t } = tree;
  const docs = appStore((s) => s.docs);
  const gitFiles = appStore((s) => s.git.files);
  const gitDirs = appStore((s) => s.git.dirs);
  const { rows, creating, renaming, selection, focused, expanded, listings, activePath } = t;
  const keptPaths = t.options.root === undefined ? docs.filter((d) => d.path && !d.preview) : [];
  const previewDoc = t.options.root === undefined ? docs.find((d) => d.preview && d.path) : undefined;
  const hasFocusRow = focused !== null && t.rowOf(focused) !== undefined;

  const creationRow = (depth: number) =>
    creating && (
      <CreationRow
        key="create"
        creating={creating}
        depth={depth}
        placeholder={creating.kind === 'dir' ? t.labels.folderPlaceholder : t.labels.filePlaceholder}
        onText={(text) => tree.setCreating({ ...creating, text })}
        onDone={(cancel) => void tree.commitCreate(cancel)}
      />
    );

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
        readOnly={t.readOnly}
        rowRef={(el) => {
          if (el) tree.rowEls.current.set(pathKey(path), el);
          else tree.rowEls.current.delete(pathKey(path));
        }}
        onClick={(e: MouseEvent) => mouse.onRowClick(e, row)}
        onDoubleClick={() => void mouse.onRowDoubleClick(row)}
        onContextMenu={(e: MouseEvent) => mouse.onRowContextMenu(e, row)}
        onRenameText={(text) => tree.setRenaming({ path, text })}
        onRenameDone={(cancel) => void tree.commitRename(cancel)}
        onCreate={(kind) => {
          const f = t.folderOfFocus();
          t.startCreate(kind, f !== null && focused !== null && isAtOrInside(focused, path) ? f : path);
        }}
      />
    );
  };

  const createAt = creating ? rows.findIndex((r) => samePath(r.entry.path, creating.dir)) : -1;
  const body: ReactNode[] = [];
  if (creating && createAt < 0) body.push(creationRow(0));
  rows.forEach((row, index) => {
    body.push(drawRow(row, index));
    if (index === createAt) body.push(creationRow(row.depth + 1));
  });
  return <>{body}</>;
}
