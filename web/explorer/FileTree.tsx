// The folder tree: root folders listed lazily, level by level, kept current by changes on
// disk, following the active tab; selecting with the mouse and keys, type-ahead, inline
// creation and renaming, Expand All / Collapse All, and the file menu. The Explorer is the
// tree without options; with any option it serves another panel (one fixed root, no root
// rows, its own expanded set) and leaves the watcher and the search targets alone.
//
// Its state is read once (useFileTree.ts) into the context that its mouse (treeMouse.ts),
// keys (treeKeys.ts), menu (TreeMenu.tsx) and Expand All (expandAll.ts) work on.

import { useRef, type KeyboardEvent, type PointerEvent } from 'react';
import { editor } from '../editor';
import { treeActions } from './treeActions';
import { TreeHeader, NoFolderOpen } from './TreeHeader';
import { treeKey } from './treeKeys';
import { TreeMenu } from './TreeMenu';
import { treeMouse } from './treeMouse';
import type { FileTreeOptions } from './treeOptions';
import { TreeRows } from './TreeRows';
import type { TypeAhead } from './tree';
import { useFileTree } from './useFileTree';
import './explorer.css';

export type { FileTreeOptions, TreeLabels } from './treeOptions';

export function FileTree(options: FileTreeOptions) {
  const tree = useFileTree(options);
  const { t } = tree;
  const typed = useRef<TypeAhead | null>(null);
  const act = treeActions(t);
  const mouse = treeMouse(t, act);

  const onKeyDown = (e: KeyboardEvent) => {
    if (t.renaming || t.creating || t.rows.length === 0) return;
    const target = e.target as HTMLElement;
    if (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.isContentEditable) return;
    if (!treeKey(t, act, typed, e)) return;
    e.preventDefault();
    e.stopPropagation();
    editor.keepFocusOnNextOpen(e.currentTarget);
  };
  // Keys after a press in the tree go to the tree: a file it opens, or one opened before that
  // shows only now, leaves the focus here (a double-click and Enter hand it over once shown).
  const onPointerDown = (e: PointerEvent) => editor.keepFocusOnNextOpen(e.currentTarget);

  if (t.roots.length === 0 && !t.optionMode) return <NoFolderOpen />;

  const rootListed = t.roots.length > 0 && t.listings.has(t.roots[0]);
  return (
    <div className="explorer-panel">
      <TreeHeader t={t} onRefresh={act.refresh} />
      <div
        className="explorer-tree"
        role="tree"
        aria-multiselectable="true"
        aria-label={options.title ?? 'Explorer'}
        onKeyDown={onKeyDown}
        onPointerDown={onPointerDown}
        onClick={mouse.onEmptyClick}
        onContextMenu={mouse.onEmptyContextMenu}
      >
        <TreeRows tree={tree} mouse={mouse} />
        {t.optionMode && rootListed && t.rows.length === 0 && !t.creating && (
          <p className="explorer-note">
            {t.readOnly ? 'No scripts here yet.' : `Nothing here yet. Use ${t.labels.newFile} above.`}
          </p>
        )}
      </div>
      {tree.menu && <TreeMenu t={t} act={act} at={tree.menu} />}
    </div>
  );
}

/** The Explorer side panel: the tree over the open folders. */
export function ExplorerPanel() {
  return <FileTree />;
}
