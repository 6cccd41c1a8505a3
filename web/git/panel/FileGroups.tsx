// The three groups of changed files as one list drawn for the viewport only, so a
// repository with many thousand changed files scrolls as lightly as one with ten.

import { Check, ChevronDown, ChevronRight, FileText, GitMerge, Minus, Plus, Trash2, Undo2 } from 'lucide-react';
import { memo, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import { getCommand, runCommand } from '../../app/commands';
import { openPath } from '../../documents';
import type { RepoStatus, StatusFile } from '../status';
import { baseName, groupChanges, groupedKind, kindLabels, kindLetters, type ChangeGroup } from '../texts';
import { discard, resolveConflicts, stage, takeSide, unstage } from '../actions/files';
import { stashSideTitle } from '../actions/scmTexts';
import { revisionSlot } from '../slots';
import { fileRowTooltip, relativeFolder, sideTitles } from './panelTexts';

export const ROW_HEIGHT = 22;
const OVERSCAN = 12;
const MAX_VISIBLE_ROWS = 24;

const GROUP_TITLES: Record<ChangeGroup, string> = { conflict: 'Merge Changes', staged: 'Staged Changes', changes: 'Changes' };

type Item = { type: 'group'; group: ChangeGroup; files: StatusFile[] } | { type: 'file'; group: ChangeGroup; file: StatusFile };

function useWindowHeight(): number {
  return useSyncExternalStore(
    (cb) => {
      window.addEventListener('resize', cb);
      return () => window.removeEventListener('resize', cb);
    },
    () => window.innerHeight,
  );
}

export function FileGroups({ repo, busy }: { repo: RepoStatus; busy: boolean }) {
  const groups = useMemo(() => groupChanges(repo.files), [repo.files]);
  const [closed, setClosed] = useState<Record<ChangeGroup, boolean>>({ conflict: false, staged: false, changes: false });
  const items = useMemo(() => {
    const out: Item[] = [];
    for (const group of ['conflict', 'staged', 'changes'] as const) {
      const files = groups[group];
      if (files.length === 0) continue;
      out.push({ type: 'group', group, files });
      if (!closed[group]) for (const file of files) out.push({ type: 'file', group, file });
    }
    return out;
  }, [groups, closed]);
  const [top, setTop] = useState(0);
  const scroller = useRef<HTMLDivElement>(null);
  const windowHeight = useWindowHeight();
  const maxRows = Math.max(8, Math.min(MAX_VISIBLE_ROWS * 4, Math.floor((windowHeight * 0.6) / ROW_HEIGHT)));
  const height = Math.min(items.length, maxRows) * ROW_HEIGHT;
  const first = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(items.length, Math.ceil((top + height) / ROW_HEIGHT) + OVERSCAN);
  const toggle = (g: ChangeGroup) => setClosed((c) => ({ ...c, [g]: !c[g] }));
  return (
    <div
      className="scm-groups"
      ref={scroller}
      style={{ height }}
      onScroll={(e) => setTop((e.target as HTMLDivElement).scrollTop)}
      data-rows={items.length}
    >
      <div style={{ height: items.length * ROW_HEIGHT, position: 'relative' }}>
        {items.slice(first, last).map((item, i) => {
          const at = (first + i) * ROW_HEIGHT;
          return item.type === 'group' ? (
            <GroupHeader key={`g:${item.group}`} top={at} group={item.group} files={item.files} open={!closed[item.group]} busy={busy} root={repo.root} onToggle={toggle} />
          ) : (
            <FileRow key={`${item.group}:${item.file.path}`} top={at} group={item.group} file={item.file} root={repo.root} busy={busy} operation={repo.operation} />
          );
        })}
      </div>
    </div>
  );
}

const GroupHeader = memo(function GroupHeader(props: {
  top: number;
  group: ChangeGroup;
  files: StatusFile[];
  open: boolean;
  busy: boolean;
  root: string;
  onToggle: (g: ChangeGroup) => void;
}) {
  const { group, files, root, busy } = props;
  const paths = () => files.map((f) => f.path);
  const act = (e: React.MouseEvent, f: () => void) => {
    e.stopPropagation();
    f();
  };
  return (
    <div
      className="scm-group-header"
      style={{ top: props.top, height: ROW_HEIGHT }}
      role="button"
      tabIndex={0}
      aria-expanded={props.open}
      onClick={() => props.onToggle(group)}
      onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && (e.preventDefault(), props.onToggle(group))}
    >
      {props.open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
      <span className="scm-group-title">{GROUP_TITLES[group]}</span>
      <span className="scm-count">{files.length.toLocaleString()}</span>
      <span className="grow" />
      {group === 'changes' && (
        <button type="button" className="icon-btn xs" title="Discard all changes" aria-label="Discard all changes" disabled={busy} onClick={(e) => act(e, () => void discard(root, files))}>
          <Undo2 size={14} />
        </button>
      )}
      {group === 'staged' && (
        <button type="button" className="icon-btn xs" title="Unstage all" aria-label="Unstage all" disabled={busy} onClick={(e) => act(e, () => void unstage(root, paths()))}>
          <Minus size={14} />
        </button>
      )}
      {group === 'conflict' && (
        <button type="button" className="icon-btn xs" title="Mark all as resolved (stage)" aria-label="Mark all as resolved (stage)" disabled={busy} onClick={(e) => act(e, () => void resolveConflicts(root, paths()))}>
          <Check size={14} />
        </button>
      )}
      {group === 'changes' && (
        <button type="button" className="icon-btn xs" title="Stage all" aria-label="Stage all" disabled={busy} onClick={(e) => act(e, () => void stage(root, paths()))}>
          <Plus size={14} />
        </button>
      )}
    </div>
  );
});

const FileRow = memo(function FileRow(props: {
  top: number;
  group: ChangeGroup;
  file: StatusFile;
  root: string;
  busy: boolean;
  operation: string | null;
}) {
  const { file, group, root, busy } = props;
  const kind = groupedKind(file, group);
  const name = baseName(file.path);
  const deleted = kind === 'deleted';
  const openFile = () => {
    if (!deleted) void openPath(file.path);
  };
  // A click shows the change when the comparison is in the build, else the file.
  const open = () => {
    const compare = revisionSlot('openChangeCompare');
    if (compare && group !== 'conflict') void compare(file, group === 'staged');
    else openFile();
  };
  const stop = (e: React.MouseEvent, f: () => void) => {
    e.stopPropagation();
    f();
  };
  const sides = props.operation === null ? { ours: stashSideTitle('ours'), theirs: stashSideTitle('theirs') } : sideTitles(props.operation);
  const onKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter') open();
  };
  return (
    <div
      className="scm-row row"
      style={{ top: props.top, height: ROW_HEIGHT }}
      tabIndex={0}
      title={fileRowTooltip(file, group, kind)}
      onClick={open}
      onDoubleClick={openFile}
      onKeyDown={onKey}
      data-path={file.path}
    >
      <span className={`scm-name git-${kind} truncate`}>{name}</span>
      <span className="scm-dir muted truncate">{relativeFolder(root, file.path)}</span>
      <span className="grow" />
      <span className="scm-actions">
        {!deleted && (
          <button type="button" className="icon-btn xs" title="Open file" aria-label="Open file" onClick={(e) => stop(e, () => void openPath(file.path))}>
            <FileText size={14} />
          </button>
        )}
        {group === 'changes' && (
          <button
            type="button"
            className="icon-btn xs"
            title={file.untracked ? 'Delete (to the Trash)' : 'Discard changes'}
            aria-label={file.untracked ? 'Delete (to the Trash)' : 'Discard changes'}
            disabled={busy}
            onClick={(e) => stop(e, () => void discard(root, [file]))}
          >
            {file.untracked ? <Trash2 size={14} /> : <Undo2 size={14} />}
          </button>
        )}
        {group === 'conflict' && (
          <>
            {getCommand('git.openMergeView') && (
              <button
                type="button"
                className="icon-btn xs"
                title="Open in Merge View: Current, Incoming and the Result in separate panes"
                aria-label={`Open ${name} in Merge View`}
                onClick={(e) => stop(e, () => void runCommand('git.openMergeView', file.path))}
              >
                <GitMerge size={14} />
              </button>
            )}
            <button type="button" className="btn xs" title={sides.ours} disabled={busy} onClick={(e) => stop(e, () => void takeSide(root, file, 'ours'))}>
              Current
            </button>
            <button type="button" className="btn xs" title={sides.theirs} disabled={busy} onClick={(e) => stop(e, () => void takeSide(root, file, 'theirs'))}>
              Incoming
            </button>
          </>
        )}
        {group === 'staged' ? (
          <button type="button" className="icon-btn xs" title="Unstage" aria-label="Unstage" disabled={busy} onClick={(e) => stop(e, () => void unstage(root, [file.path]))}>
            <Minus size={14} />
          </button>
        ) : group === 'conflict' ? (
          <button type="button" className="icon-btn xs" title="Mark as resolved (stage)" aria-label="Mark as resolved (stage)" disabled={busy} onClick={(e) => stop(e, () => void resolveConflicts(root, [file.path]))}>
            <Check size={14} />
          </button>
        ) : (
          <button type="button" className="icon-btn xs" title="Stage" aria-label="Stage" disabled={busy} onClick={(e) => stop(e, () => void stage(root, [file.path]))}>
            <Plus size={14} />
          </button>
        )}
      </span>
      <span className={`scm-letter git-${kind}`} aria-label={kindLabels[kind]}>
        {kindLetters[kind]}
      </span>
    </div>
  );
});
