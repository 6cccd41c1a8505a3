// The three groups of changed files as one list drawn for the viewport only, so a
// repository with many thousand changed files scrolls as lightly as one with ten.

import { Check, ChevronDown, ChevronRight, FileText, GitMerge, Minus, Plus, Trash2, Undo2 } from 'lucide-react';
import { memo, useCallback, useMemo, useRef, useState, useSyncExternalStore, type FocusEvent, type KeyboardEvent, type MouseEvent, type UIEvent } from 'react';
import { flushSync } from 'react-dom';
import { getCommand, runCommand } from '../../app/commands';
import { openPath } from '../../documents';
import type { RepoStatus, StatusFile } from '../status';
import { baseName, groupChanges, groupedKind, kindLabels, kindLetters, type ChangeGroup, type ChangeKind, type GroupedChanges } from '../texts';
import { discard, resolveConflicts, stage, takeSide, unstage } from '../actions/files';
import { stashSideTitle } from '../actions/scmTexts';
import { revisionSlot } from '../slots';
import { fileRowTooltip, relativeFolder, sideTitles } from './panelTexts';

export const ROW_HEIGHT = 22;
const OVERSCAN = 8;
const MAX_VISIBLE_ROWS = 24;

const GROUP_TITLES: Record<ChangeGroup, string> = { conflict: 'Merge Changes', staged: 'Staged Changes', changes: 'Changes' };
const GROUP_ORDER: readonly ChangeGroup[] = ['conflict', 'staged', 'changes'];

/** One group of the list: its header row, then its files while it is open. */
interface Segment {
  group: ChangeGroup;
  files: StatusFile[];
  open: boolean;
  /** The index of the header row. */
  start: number;
}

function useWindowHeight(): number {
  return useSyncExternalStore(
    (cb) => {
      window.addEventListener('resize', cb);
      return () => window.removeEventListener('resize', cb);
    },
    () => window.innerHeight,
  );
}

/** The groups of the files, each sorted from the previous grouping so a refresh sorts only what changed. */
function useGroups(files: StatusFile[]): GroupedChanges {
  const last = useRef<GroupedChanges | undefined>(undefined);
  return useMemo(() => (last.current = groupChanges(files, last.current)), [files]);
}

/**
 * The first row in view, kept in state only when it changes (not at every scrolled pixel),
 * and drawn within the scroll's own frame so the rows coming into view are never blank; and
 * the row under the pointer, worked out from where the pointer is, so that a row which comes
 * under a resting pointer (scrolled there, or moved by a refresh) counts as pointed at as the
 * style sheet's hover does.
 */
function useListView() {
  const [firstRow, setFirstRow] = useState(0);
  const [pointedRow, setPointedRow] = useState(-1);
  const shown = useRef(0);
  const pointerY = useRef<number | null>(null);
  const rowAt = (list: HTMLDivElement, clientY: number) =>
    Math.floor((clientY - list.getBoundingClientRect().top + list.scrollTop) / ROW_HEIGHT);
  const onScroll = (e: UIEvent<HTMLDivElement>) => {
    const list = e.currentTarget;
    const row = Math.floor(list.scrollTop / ROW_HEIGHT);
    const pointed = pointerY.current === null ? -1 : rowAt(list, pointerY.current);
    if (row === shown.current && pointed === pointedRow) return;
    shown.current = row;
    flushSync(() => {
      setFirstRow(row);
      setPointedRow(pointed);
    });
  };
  const onMouseMove = (e: MouseEvent<HTMLDivElement>) => {
    pointerY.current = e.clientY;
    setPointedRow(rowAt(e.currentTarget, e.clientY));
  };
  const onMouseLeave = () => {
    pointerY.current = null;
    setPointedRow(-1);
  };
  return { firstRow, pointedRow, handlers: { onScroll, onMouseMove, onMouseLeave } };
}

export function FileGroups({ repo, busy }: { repo: RepoStatus; busy: boolean }) {
  const groups = useGroups(repo.files);
  const [closed, setClosed] = useState<Record<ChangeGroup, boolean>>({ conflict: false, staged: false, changes: false });
  // The rows are worked out from their index, so a list of many thousand files builds no list of rows.
  const { segments, count } = useMemo(() => {
    const out: Segment[] = [];
    let start = 0;
    for (const group of GROUP_ORDER) {
      const files = groups[group];
      if (files.length === 0) continue;
      const open = !closed[group];
      out.push({ group, files, open, start });
      start += 1 + (open ? files.length : 0);
    }
    return { segments: out, count: start };
  }, [groups, closed]);
  const { firstRow, pointedRow, handlers } = useListView();
  const windowHeight = useWindowHeight();
  const maxRows = Math.max(8, Math.min(MAX_VISIBLE_ROWS * 4, Math.floor((windowHeight * 0.6) / ROW_HEIGHT)));
  const height = Math.min(count, maxRows) * ROW_HEIGHT;
  const first = Math.max(0, firstRow - OVERSCAN);
  const last = Math.min(count, firstRow + Math.ceil(height / ROW_HEIGHT) + 1 + OVERSCAN);
  const toggle = useCallback((g: ChangeGroup) => setClosed((c) => ({ ...c, [g]: !c[g] })), []);
  // Only conflict rows show the operation's words.
  const operation = repo.operation;
  const rows = [];
  for (let index = first, s = 0; index < last; index += 1) {
    while (s + 1 < segments.length && segments[s + 1].start <= index) s += 1;
    const { group, files, open, start } = segments[s];
    const at = index * ROW_HEIGHT;
    rows.push(
      index === start ? (
        <GroupHeader key={`g:${group}`} top={at} group={group} files={files} open={open} busy={busy} root={repo.root} onToggle={toggle} />
      ) : (
        <FileRow
          key={`${group}:${files[index - start - 1].path}`}
          top={at}
          group={group}
          file={files[index - start - 1]}
          root={repo.root}
          busy={busy}
          operation={group === 'conflict' ? operation : null}
          pointed={index === pointedRow}
        />
      ),
    );
  }
  return (
    <div className="scm-groups" style={{ height }} {...handlers} data-rows={count}>
      <div style={{ height: count * ROW_HEIGHT, position: 'relative' }}>{rows}</div>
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

/** Whether the focus is in the row (on it or on one of its buttons). */
function useFocusWithin() {
  const [focused, setFocused] = useState(false);
  const handlers = {
    onFocus: () => setFocused(true),
    onBlur: (e: FocusEvent<HTMLDivElement>) => {
      if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(false);
    },
  };
  return [focused, handlers] as const;
}

interface RowProps {
  top: number;
  group: ChangeGroup;
  file: StatusFile;
  root: string;
  busy: boolean;
  /** The operation under way, for the conflict sides' titles; null outside conflicts. */
  operation: string | null;
  /** The pointer is on the row. */
  pointed: boolean;
}

const FileRow = memo(function FileRow(props: RowProps) {
  const { file, group, root } = props;
  const kind = groupedKind(file, group);
  const [focused, handlers] = useFocusWithin();
  // The buttons are built only while the style sheet can show them (pointer on the row, or focus
  // in it): a row without them is a handful of elements, so a fast scroll builds little.
  const shown = props.pointed || focused;
  const openFile = () => {
    if (kind !== 'deleted') void openPath(file.path);
  };
  // A click shows the change when the comparison is in the build, else the file.
  const open = () => {
    const compare = revisionSlot('openChangeCompare');
    if (compare && group !== 'conflict') void compare(file, group === 'staged');
    else openFile();
  };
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
      {...handlers}
      data-path={file.path}
    >
      <span className={`scm-name git-${kind} truncate`}>{baseName(file.path)}</span>
      <span className="scm-dir muted truncate">{relativeFolder(root, file.path)}</span>
      <span className="grow" />
      {shown && <RowActions {...props} kind={kind} />}
      <span className={`scm-letter git-${kind}`} aria-label={kindLabels[kind]}>
        {kindLetters[kind]}
      </span>
    </div>
  );
});

function RowActions(props: RowProps & { kind: ChangeKind }) {
  const { file, group, root, busy, kind } = props;
  const name = baseName(file.path);
  const stop = (e: React.MouseEvent, f: () => void) => {
    e.stopPropagation();
    f();
  };
  const sides = props.operation === null ? { ours: stashSideTitle('ours'), theirs: stashSideTitle('theirs') } : sideTitles(props.operation);
  return (
    <span className="scm-actions">
      {kind !== 'deleted' && (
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
  );
}
