// One row of the folder tree: its arrow, icon and name (or the rename field), its git mark,
// and on a root row the New File, New Folder and Close Folder buttons; and the field of an
// entry being created, drawn below its folder.

import { ChevronDown, ChevronRight, FilePlus, FolderPlus, X } from 'lucide-react';
import type { MouseEvent } from 'react';
import { runCommand } from '../app/commands';
import { changeKind, kindLabels, kindLetters, type GitState } from '../git';
import { TreeIcon } from './TreeIcon';
import { renameSelection, type VisibleRow } from './tree';
import type { Creation, EntryKind, Renaming } from './useInlineEdit';

export interface TreeRowProps {
  row: VisibleRow;
  selected: boolean;
  /** The row that Tab reaches in the tree. */
  tabStop: boolean;
  open: boolean;
  /** A folder known to hold nothing: no arrow. */
  empty: boolean;
  active: boolean;
  /** Open in a tab of its own. */
  kept: boolean;
  /** Shown in the preview tab. */
  preview: boolean;
  gitFile: GitState['files'][string] | undefined;
  gitDir: GitState['dirs'][string] | undefined;
  /** The rename field's text while this row is renamed. */
  renaming: Renaming | null;
  readOnly: boolean;
  rowRef: (el: HTMLElement | null) => void;
  onClick: (e: MouseEvent) => void;
  onDoubleClick: () => void;
  onContextMenu: (e: MouseEvent) => void;
  onRenameText: (text: string) => void;
  onRenameDone: (cancel: boolean) => void;
  /** A root row's New File / New Folder button. */
  onCreate: (kind: EntryKind) => void;
}

export function TreeRow(props: TreeRowProps) {
  const { row, selected, open, empty, kept, preview, gitFile, renaming, readOnly } = props;
  const { entry, depth } = row;
  const path = entry.path;
  const name = entry.name;
  const kind = gitFile ? changeKind(gitFile) : entry.isDir ? props.gitDir : undefined;
  const classes = ['tree-row'];
  if (selected) classes.push('selected');
  if (props.active) classes.push('active');
  if (kept) classes.push('kept');
  if (preview) classes.push('preview');
  if (row.root) classes.push('tree-root');
  const title = kept ? `${path}\nOpen in a tab` : preview ? `${path}\nPreview: double-click to keep it open in its own tab` : path;
  return (
    <div
      ref={props.rowRef}
      className={classes.join(' ')}
      data-path={path}
      role="treeitem"
      aria-level={depth + 1}
      aria-selected={selected}
      aria-expanded={entry.isDir && !empty ? open : undefined}
      tabIndex={props.tabStop ? 0 : -1}
      title={title}
      style={{ paddingLeft: 8 + 14 * depth }}
      onClick={props.onClick}
      onDoubleClick={props.onDoubleClick}
      onContextMenu={props.onContextMenu}
    >
      <span className="tree-arrow" aria-hidden="true">
        {entry.isDir && !empty ? open ? <ChevronDown size={14} /> : <ChevronRight size={14} /> : null}
      </span>
      <TreeIcon entry={entry} open={open} />
      {renaming ? (
        <input
          className="tree-input"
          autoFocus
          value={renaming.text}
          aria-label={`Rename ${name}`}
          onClick={(e) => e.stopPropagation()}
          onDoubleClick={(e) => e.stopPropagation()}
          onFocus={(e) => {
            const [a, b] = renameSelection(name, entry.isDir);
            e.target.setSelectionRange(a, b);
          }}
          onChange={(e) => props.onRenameText(e.target.value)}
          onKeyDown={(e) => {
            e.stopPropagation();
            if (e.key === 'Enter') props.onRenameDone(false);
            else if (e.key === 'Escape') props.onRenameDone(true);
          }}
          onBlur={() => props.onRenameDone(false)}
        />
      ) : (
        <span className={`tree-label${kind ? ` git-${kind}` : ''}`}>{name}</span>
      )}
      {gitFile && kind && (
        <span className={`tree-badge git-${kind}`} title={kindLabels[kind]}>
          {kindLetters[kind]}
        </span>
      )}
      {!gitFile && kind && <span className={`tree-dot git-${kind}`} title="Contains changes" />}
      {row.root && (
        <span className="tree-root-actions">
          {!readOnly &&
            ([
              ['file', 'New File', FilePlus],
              ['dir', 'New Folder', FolderPlus],
            ] as const).map(([kind, label, Glyph]) => (
              <button
                key={kind}
                type="button"
                className="icon-btn xs"
                title={`${label} in ${name}\n(in the selected folder, when it is inside ${name})`}
                aria-label={`${label} in ${name}`}
                onClick={(e) => {
                  e.stopPropagation();
                  props.onCreate(kind);
                }}
              >
                <Glyph size={14} />
              </button>
            ))}
          <button
            type="button"
            className="icon-btn xs"
            title={`Close Folder ${name}\nNothing is deleted, and its tabs stay open.`}
            aria-label={`Close Folder ${name}`}
            onClick={(e) => {
              e.stopPropagation();
              void runCommand('file.closeFolder', path);
            }}
          >
            <X size={14} />
          </button>
        </span>
      )}
    </div>
  );
}

export interface CreationRowProps {
  creating: Creation;
  depth: number;
  placeholder: string;
  onText: (text: string) => void;
  onDone: (cancel: boolean) => void;
}

/** The name field of a new file or folder. */
export function CreationRow({ creating, depth, placeholder, onText, onDone }: CreationRowProps) {
  return (
    <div className="tree-row tree-create" style={{ paddingLeft: 24 + 14 * depth }}>
      <TreeIcon entry={{ name: creating.text, isDir: creating.kind === 'dir' }} open={false} />
      <input
        className="tree-input"
        autoFocus
        value={creating.text}
        placeholder={placeholder}
        aria-label={`${creating.kind === 'dir' ? 'New folder' : 'New file'} in ${creating.dir}`}
        onChange={(e) => onText(e.target.value)}
        onKeyDown={(e) => {
          e.stopPropagation();
          if (e.key === 'Enter') onDone(false);
          else if (e.key === 'Escape') onDone(true);
        }}
        onBlur={() => onDone(false)}
      />
    </div>
  );
}
