// The history list: in the graph tab in place of the graph while a plan is edited. Each row
// is a commit of the range, newest first, with its action, and under a reword row (or a row
// that takes squashes) its message box. The keys act only while the list itself has focus.

import { ArrowDownRight, GripVertical, ListOrdered, AlertTriangle } from 'lucide-react';
import { useEffect, useRef, type KeyboardEvent, type ReactElement } from 'react';
import { appStore } from '../../core/store';
import { SelectControl } from '../../app/ui/SelectControl';
import type { SelectOption } from '../../app/ui/select';
import { localDateTime, relativeTime } from '../graph/time';
import {
  allDroppedNote,
  boxAlwaysShown,
  boxLabel,
  boxLines,
  CANCEL_TIP,
  dropLine,
  FOLDED_BADGE_TIP,
  footText,
  HANDLE_TIP,
  KEY_HINT,
  KEY_TIP,
  LIST_LABEL,
  listKey,
  listTitle,
  NOTHING_TO_FOLD_INTO,
  pushedTip,
  pushedWarning,
  RESET_TIP,
  rowView,
  RUN_TIP,
  selectedAfter,
} from './historyList';
import { effectiveMessage, ROW_ACTIONS, type RowAction } from './planRows';
import type { HistoryRange } from './records';
import { useHistoryList } from './useHistoryList';
import './history.css';

export interface HistoryEditorProps {
  root: string;
  range: HistoryRange;
  visible: boolean;
}

function actionOptions(last: boolean): SelectOption<RowAction>[] {
  return ROW_ACTIONS.map((a) => ({
    value: a.value,
    label: a.label,
    hint: a.hint,
    disabled: last && (a.value === 'squash' || a.value === 'fixup') ? NOTHING_TO_FOLD_INTO : undefined,
  }));
}

export function HistoryEditor({ root, range, visible }: HistoryEditorProps) {
  const busy = appStore((s) => s.git.busy);
  const listRef = useRef<HTMLDivElement>(null);
  const list = useHistoryList(root, range, busy, listRef);
  const { rows, selected, drag } = list;

  useEffect(() => {
    if (visible) listRef.current?.focus();
  }, [visible]);
  useEffect(() => {
    listRef.current?.querySelector(`[data-row="${selected}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [selected]);

  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    const k = listKey(e);
    if (!k) return;
    // Not stopped: the menu bar must see that Alt was used with an arrow, not pressed alone.
    e.preventDefault();
    if (k.kind === 'select') list.setSelected(selectedAfter(k.to, selected, rows.length));
    else if (k.kind === 'move') list.move(selected, selected + k.by);
    else if (k.kind === 'action') list.setAction(selected, k.action);
    else if (k.kind === 'open') list.openRowBox(selected);
    else if (k.kind === 'run') void list.run();
    else void list.cancel();
  };

  const onBoxKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Escape' || (e.key === 'Enter' && (e.ctrlKey || e.metaKey))) {
      e.preventDefault();
      e.stopPropagation();
      list.focusList();
    }
  };

  const line = drag ? dropLine(drag.from, drag.to) : null;
  const warning = pushedWarning(range.commits);
  const note = allDroppedNote(rows, range);
  const drawn: ReactElement[] = [];
  rows.forEach((row, i) => {
    const view = rowView(rows, i);
    const sha = row.commit.sha;
    const classes = [
      'history-row',
      i === selected && 'selected',
      view.dropped && 'dropped',
      view.indented && 'folded',
      drag?.from === i && 'dragged',
      line?.row === i && `drop-${line.side}`,
    ];
    drawn.push(
      <div
        key={sha}
        data-row={i}
        role="option"
        aria-selected={i === selected}
        className={classes.filter(Boolean).join(' ')}
        onMouseDown={(e) => {
          // Presses in the action selector's list (a layer of its own) are its own.
          if (!e.currentTarget.contains(e.target as Node)) return;
          list.setSelected(i);
          if (!(e.target as Element).closest('button, textarea')) {
            e.preventDefault();
            list.focusList();
          }
        }}
      >
        <span
          className="history-handle"
          title={HANDLE_TIP}
          onPointerDown={(e) => {
            e.preventDefault();
            e.currentTarget.setPointerCapture(e.pointerId);
            list.dragStart(i, e.clientY);
          }}
          onPointerMove={(e) => list.dragMove(e.clientY)}
          onPointerUp={() => list.dragEnd()}
          onPointerCancel={() => list.dragEnd()}
        >
          <GripVertical size={14} aria-hidden="true" />
        </span>
        <SelectControl
          size="sm"
          className="history-action"
          value={row.action}
          options={actionOptions(i === rows.length - 1)}
          title={ROW_ACTIONS.find((a) => a.value === row.action)?.hint}
          onChange={(a) => list.setAction(i, a)}
        />
        <span className="history-id mono" title={sha}>
          {view.foldsTo && (
            <span className="history-folds" title={view.foldsTo.tip}>
              <ArrowDownRight size={12} aria-hidden="true" />
              {view.foldsTo.short}
            </span>
          )}
          {row.commit.short}
        </span>
        <span className="history-message-cell">
          <span
            className={`history-message${view.fixup ? ' fixup' : ''}`}
            title={view.messageTip}
            onDoubleClick={() => list.openRowBox(i)}
          >
            {view.message}
          </span>
          {view.reworded && <span className="history-badge">reworded</span>}
          {view.folded > 0 && (
            <span className="history-badge" title={FOLDED_BADGE_TIP}>
              +{view.folded}
            </span>
          )}
          {row.commit.pushed && (
            <span className="history-badge pushed" title={pushedTip(range)}>
              pushed
            </span>
          )}
          {view.problem && <span className="history-problem">{view.problem}</span>}
        </span>
        <span className="history-author" title={`${row.commit.author} <${row.commit.email}>`}>
          {row.commit.author}
        </span>
        <span className="history-age" title={localDateTime(row.commit.time)}>
          {relativeTime(row.commit.time)}
        </span>
      </div>,
    );
    const always = boxAlwaysShown(rows, i);
    if (always || (list.box === sha && row.action === 'reword')) {
      const text = effectiveMessage(rows, i);
      drawn.push(
        <div key={`${sha}-box`} className={`history-box-row${view.indented ? ' folded' : ''}`}>
          <textarea
            data-sha={sha}
            className="history-box mono"
            value={text}
            rows={boxLines(text, 2, 8)}
            spellCheck={false}
            aria-label={boxLabel(rows, i)}
            onFocus={() => list.setSelected(i)}
            onChange={(e) => list.type(i, e.target.value)}
            onKeyDown={onBoxKey}
            onBlur={() => {
              if (list.box === sha) list.closeBox();
            }}
          />
        </div>,
      );
    }
  });

  return (
    <div className="history-editor">
      <div className="history-head">
        <ListOrdered size={15} aria-hidden="true" />
        <span className="history-title">{listTitle(range)}</span>
        <span className="graph-spacer" />
        <span className="history-keys" title={KEY_TIP}>
          {KEY_HINT}
        </span>
      </div>
      {warning && (
        <div className="graph-strip warning">
          <AlertTriangle size={14} aria-hidden="true" />
          <span>{warning}</span>
        </div>
      )}
      <div
        ref={listRef}
        className="history-list"
        role="listbox"
        aria-label={LIST_LABEL}
        tabIndex={0}
        data-history-keys=""
        onKeyDown={onKey}
      >
        {drawn}
      </div>
      <div className="history-foot">
        <span className="history-foot-text">
          {footText(range)}
          {note && <span className="history-note">{note}</span>}
        </span>
        <span className="graph-spacer" />
        <button type="button" className="graph-btn" disabled={!list.changed} title={RESET_TIP} onClick={list.reset}>
          Reset List
        </button>
        <button type="button" className="graph-btn" title={CANCEL_TIP} onClick={() => void list.cancel()}>
          Cancel
        </button>
        <button
          type="button"
          className="graph-btn primary"
          disabled={list.blocked !== null}
          title={list.blocked ?? RUN_TIP}
          onClick={() => void list.run()}
        >
          Run
        </button>
      </div>
    </div>
  );
}
