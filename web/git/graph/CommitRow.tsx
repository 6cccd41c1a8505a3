// One row of the commit list: its lanes, ref chips, message, author, date and id. Drawn again
// only when what it shows changes, so that a scroll of the list draws just the rows that come
// into view; the handlers reach the list through a ref that always holds the current ones.

import { Circle } from 'lucide-react';
import { memo, type MouseEvent, type RefObject } from 'react';
import type { GraphCommit } from '../api';
import { isUncommitted } from '../texts';
import { RefChip } from './DetailsPane';
import { GraphLanes, ROW_HEIGHT, type UncommittedMode } from './GraphLanes';
import type { GraphRow } from './lanes';
import type { RefLabel } from './refs';
import { parseRefDecorations } from './refs';
import { localDateTime, relativeTime, stashTitle } from './time';

/** What a row does when clicked, right-clicked, or right-clicked on a chip. */
export interface CommitRowActions {
  click: (row: GraphCommit, e: MouseEvent) => void;
  menu: (row: GraphCommit, e: MouseEvent) => void;
  chipMenu: (row: GraphCommit, label: RefLabel, x: number, y: number) => void;
}

export interface CommitRowProps {
  row: GraphCommit;
  index: number;
  lanes: GraphRow;
  width: number;
  offset: number;
  selected: boolean;
  compareSecond: boolean;
  dimmed: boolean;
  uncommitted: UncommittedMode;
  /** The number of changed files, shown by the uncommitted row (0 for the others). */
  changes: number;
  /** The full name of the chip whose menu is open on this row, else null. */
  openChip: string | null;
  actions: RefObject<CommitRowActions | null>;
}

export const CommitRow = memo(function CommitRow({
  row: r,
  index,
  lanes,
  width,
  offset,
  selected,
  compareSecond,
  dimmed,
  uncommitted: mode,
  changes,
  openChip,
  actions,
}: CommitRowProps) {
  const uncommitted = isUncommitted(r.sha);
  const head = r.refs.includes('HEAD');
  const classes = [
    'graph-row',
    selected && 'selected',
    compareSecond && 'compare-second',
    dimmed && 'dimmed',
    head && 'head',
    r.stash && 'stash',
    uncommitted && 'uncommitted',
  ];
  return (
    <div
      role="option"
      aria-selected={selected}
      className={classes.filter(Boolean).join(' ')}
      style={{ top: index * ROW_HEIGHT }}
      onClick={(e) => actions.current?.click(r, e)}
      onContextMenu={(e) => actions.current?.menu(r, e)}
    >
      <GraphLanes row={lanes} width={width} offset={offset} head={head} stash={r.stash} uncommitted={mode} />
      <span className="graph-message-cell" title={uncommitted ? undefined : r.summary}>
        {uncommitted ? (
          <span title="Work that is not committed yet, on the commit it sits on. Select it to see the changed files.">
            <Circle size={10} aria-hidden="true" /> Uncommitted changes ({changes})
          </span>
        ) : (
          <>
            {parseRefDecorations(r.refs).map((l) => (
              <RefChip
                key={l.full}
                label={l}
                onMenu={(label, x, y) => actions.current?.chipMenu(r, label, x, y)}
                open={openChip === l.full}
              />
            ))}
            <span className="graph-summary">{r.stash ? stashTitle(r.summary) : r.summary}</span>
          </>
        )}
      </span>
      <span className="graph-author" title={uncommitted ? undefined : `${r.author} <${r.email}>`}>
        {uncommitted ? '' : r.author}
      </span>
      <span className="graph-date" title={uncommitted ? undefined : localDateTime(r.time)}>
        {uncommitted ? '' : relativeTime(r.time)}
      </span>
      <span className="graph-id mono" title={uncommitted ? undefined : r.sha}>
        {r.short}
      </span>
    </div>
  );
});
