// One row of the large-file viewer: its line number and its text, a loading
// mark while its page is read, or the field that edits the line in place.

import type { ReactNode, RefObject } from 'react';
import { grouped } from './viewerCore';

interface ViewerRowProps {
  docId: string;
  line: number;
  lineCount: number;
  rowHeight: number;
  cursor: boolean;
  /** In the selection, drawn as selected (only with an anchor). */
  selected: boolean;
  /** Part of the selected lines (the cursor's line alone counts). */
  inSelection: boolean;
  hit: boolean;
  /** The line's text as drawn, or null while its page is read. */
  drawn: ReactNode | null;
  /** The text the edit field starts from, while this line is edited. */
  editText: string | null;
  editRef: RefObject<HTMLInputElement | null>;
  onCommit: (value: string) => void;
  onCancel: () => void;
}

/** The id of a line's row, for the list's active descendant. */
export const rowId = (docId: string, line: number) => `${docId}-row-${line}`;

export function ViewerRow(p: ViewerRowProps) {
  let cls = 'big-row';
  if (p.cursor) cls += ' cursor';
  if (p.selected) cls += ' selected';
  if (p.hit) cls += ' hit';
  return (
    <div
      id={rowId(p.docId, p.line)}
      className={cls}
      role="option"
      aria-posinset={p.line + 1}
      aria-setsize={p.lineCount}
      aria-selected={p.inSelection}
      data-line={p.line}
      style={{ height: p.rowHeight, lineHeight: `${p.rowHeight}px` }}
    >
      <span className="big-ln">{grouped.format(p.line + 1)}</span>
      {p.editText !== null ? (
        <input
          ref={p.editRef}
          className="big-edit"
          aria-label={`Edit line ${grouped.format(p.line + 1)}`}
          defaultValue={p.editText}
          spellCheck={false}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              e.stopPropagation();
              p.onCommit(e.currentTarget.value);
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              p.onCancel();
            }
          }}
          onBlur={(e) => p.onCommit(e.currentTarget.value)}
        />
      ) : p.drawn === null ? (
        <span className="big-text big-loading">…</span>
      ) : (
        <span className="big-text">{p.drawn}</span>
      )}
    </div>
  );
}
