// The tree's header: its title and buttons (New File and New Folder in another
// panel's tree; Open Folder and Close All Folders in the Explorer; Refresh in
// both), and the Explorer's panel while no folder is open.

import { FilePlus, FolderOpen, FolderPlus, RefreshCw, X } from 'lucide-react';
import { runCommand } from '../app/commands';
import { openFolderDialog } from '../documents';
import type { TreeContext } from './treeOptions';

export function TreeHeader({ t, onRefresh }: { t: TreeContext; onRefresh: () => void }) {
  const { roots, optionMode, readOnly, labels, options } = t;
  return (
    <div className="sidebar-header explorer-header">
      <span className="sidebar-title" title={roots.join('\n')}>
        {options.title ?? 'Explorer'}
      </span>
      <span className="explorer-spacer" />
      {options.headerExtra}
      {optionMode && !readOnly && (
        <>
          <button type="button" className="icon-btn xs" title={labels.newFile} aria-label={labels.newFile} onClick={() => t.startCreate('file', roots[0])}>
            <FilePlus size={14} />
          </button>
          <button type="button" className="icon-btn xs" title={labels.newFolder} aria-label={labels.newFolder} onClick={() => t.startCreate('dir', roots[0])}>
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
      <button type="button" className="icon-btn xs" title="Refresh" aria-label="Refresh" onClick={onRefresh}>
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
  );
}

/** The Explorer with no folder open. */
export function NoFolderOpen() {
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
