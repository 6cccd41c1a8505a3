// The file rows of the graph tab's panes: a click opens the change after a moment (so a double
// click can open the file itself instead), Enter opens the change, Up and Down walk the rows.

import type { CSSProperties, KeyboardEvent, ReactNode } from 'react';
import { runRowDoubleClick, scheduleRowClick } from '../compareTexts';
import { kindLabels, kindLetters, type ChangeKind } from '../texts';

export interface FileRowProps {
  name: string;
  dir: string;
  kind: ChangeKind;
  title: string;
  style?: CSSProperties;
  onOpenChange: () => void;
  /** Opens the file as it is now; absent when there is none (a deleted file). */
  onOpenFile?: () => void;
}

function onRowKey(e: KeyboardEvent<HTMLLIElement>, open: () => void): void {
  if (e.key === 'Enter') {
    e.preventDefault();
    open();
  } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    const next = e.key === 'ArrowDown' ? e.currentTarget.nextElementSibling : e.currentTarget.previousElementSibling;
    if (next instanceof HTMLElement) next.focus();
  }
}

export function FileRow({ name, dir, kind, title, style, onOpenChange, onOpenFile }: FileRowProps): ReactNode {
  return (
    <li
      className="graph-file"
      title={title}
      style={style}
      tabIndex={0}
      onClick={(e) => scheduleRowClick(e, onOpenChange)}
      onDoubleClick={() => runRowDoubleClick(() => onOpenFile?.())}
      onKeyDown={(e) => onRowKey(e, onOpenChange)}
    >
      <span className={`graph-file-name kind-${kind}`}>{name}</span>
      <span className="graph-file-dir">{dir}</span>
      <span className={`graph-file-status kind-${kind}`} aria-label={kindLabels[kind]}>
        {kindLetters[kind]}
      </span>
    </li>
  );
}

/** The name and the folder part of a "/"-separated relative path. */
export function splitRel(rel: string): { name: string; dir: string } {
  const slash = rel.lastIndexOf('/');
  return { name: rel.slice(slash + 1), dir: slash > 0 ? rel.slice(0, slash) : '' };
}
