// The view of a large-document tab: a virtual list of numbered lines loaded page by
// page, with the banner, the panel slot, cursor and selection, line edits through
// the back end, copy, go to line and follow mode. Only the visible rows and a margin
// exist in the page; the scroll position picks the top line (viewport.ts).
//
// One mount's mutable state is its core (viewerCore.ts); the hooks beside this file
// each hold one part of the work on it: scrolling, the cursor, pages, follow mode,
// edits, the mouse, the grid, and the controller the panels and commands reach.

import { useMemo, useReducer, useRef, useState } from 'react';
import { appStore } from '../core/store';
import type { DocumentRecord } from '../files';
import { Banner } from './Banner';
import { gridSeparator, GridHeader, useLineKind } from './colour';
import { bigPanel } from './controller';
import { drawLine } from './drawLine';
import { followBlock } from './guards';
import { useFollow } from './useFollow';
import { useViewerController } from './useViewerController';
import { useViewerCursor } from './useViewerCursor';
import { useViewerEdits } from './useViewerEdits';
import { useViewerGrid } from './useViewerGrid';
import { useViewerMouse } from './useViewerMouse';
import { useViewerPages } from './useViewerPages';
import { useScrollRange, useViewerScroll } from './useViewerScroll';
import { copyFromViewer } from './viewerCopy';
import { grouped, newViewerCore, selectedLines, type ViewerCore } from './viewerCore';
import { onViewerKeyDown } from './viewerKeys';
import { rowId, ViewerRow } from './ViewerRow';
import { clampTop, DEFAULT_VIEW_HEIGHT, viewportModel } from './viewport';
import './bigview.css';

export function LargeFileViewer({ doc }: { doc: DocumentRecord }) {
  const tab = appStore((s) => s.docs.find((d) => d.id === doc.id)) ?? doc;
  const fontSize = appStore((s) => s.settings.fontSize);
  const fontFamily = appStore((s) => s.settings.fontFamily);
  const highlight = appStore((s) => s.settings.bigHighlight);
  const rowHeight = Math.round(fontSize * 1.5);
  const bigId = tab.bigId ?? -1;
  const lineCount = Math.max(1, tab.bigInfo?.totalLines ?? 1);
  const indexed = tab.bigInfo?.indexed ?? false;

  const [viewHeight, setViewHeight] = useState(DEFAULT_VIEW_HEIGHT);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  // Goes up when pages are dropped so that they are asked for again.
  const [drops, dropped] = useReducer((n: number) => n + 1, 0);
  const [filterOpen, setFilterOpen] = useState(false);
  const separator = gridSeparator(tab.name);
  const [gridOn, setGridOn] = useState(true);
  const gridShown = separator !== null && gridOn;

  const scrollRef = useRef<HTMLDivElement>(null);
  const hscrollRef = useRef<HTMLDivElement>(null);
  const model = useMemo(() => viewportModel(lineCount, viewHeight, rowHeight), [lineCount, viewHeight, rowHeight]);

  const coreRef = useRef<ViewerCore | null>(null);
  coreRef.current ??= newViewerCore(doc.id, model, rowHeight);
  const core = coreRef.current;
  core.model = model;
  core.rowHeight = rowHeight;
  // A shorter document (lines deleted, a reload) moves the top up in this very drawing.
  core.top = clampTop(core.top, model);

  const scroll = useViewerScroll(core, scrollRef, viewHeight, setViewHeight, redraw);
  const { setTop } = scroll;
  const cursor = useViewerCursor({ core, scrollRef, lineCount, indexed, gridShown, setTop, redraw });
  const { following, followingRef, toggleFollow } = useFollow({ doc, bigId, core, dirty: tab.dirty, setTop, dropped, lineCountRef: cursor.lineCountRef });
  useScrollRange(core, model, followingRef, scroll.applyScroll);
  const { firstDrawn, endDrawn, reset } = useViewerPages({ docId: doc.id, bigId, core, lineCount, indexed, drops, dropped, redraw, jumpTo: cursor.jumpTo });
  const edits = useViewerEdits({ core, docId: doc.id, bigId, cursor, reset, setTop, viewHeight, rowHeight, gridShown });
  const mouse = useViewerMouse(core, cursor, edits, redraw);
  const controller = useViewerController({
    core,
    docId: doc.id,
    actions: { gotoLine: cursor.gotoLine, undoRedo: edits.undoRedo, toggleFollow, reset },
    scrollRef,
    redraw,
    toggleFilter: () => setFilterOpen((open) => !open),
  });

  const kind = useLineKind(tab.name, highlight, core.cache.page(0));
  const { header, widths } = useViewerGrid(core.cache, separator, gridShown, firstDrawn, endDrawn);
  const grid = gridShown ? { separator, widths } : null;

  const { from: selFrom, to: selTo } = selectedLines(core);
  const digits = Math.max(5, String(lineCount).length) + 3;
  const rows = [];
  for (let line = firstDrawn; line < endDrawn; line++) {
    const text = core.cache.line(line);
    const drawn =
      text === undefined
        ? null
        : drawLine({
            text,
            line,
            truncated: core.cache.isTruncated(line),
            match: core.match?.line === line ? core.match : null,
            kind: gridShown ? null : kind,
            grid,
          });
    const inSelection = line >= selFrom && line <= selTo;
    rows.push(
      <ViewerRow
        key={line}
        docId={doc.id}
        line={line}
        lineCount={lineCount}
        rowHeight={rowHeight}
        cursor={line === core.cursor}
        selected={core.anchor !== null && inSelection}
        inSelection={inSelection}
        hit={core.hits?.has(line + 1) ?? false}
        drawn={drawn}
        editText={edits.editing?.line === line ? edits.editing.text : null}
        editRef={edits.editRef}
        onCommit={(value) => void edits.commitEdit(value)}
        onCancel={edits.cancelEdit}
      />,
    );
  }

  const Panel = bigPanel();
  const label = `${tab.name}, large file, ${grouped.format(lineCount)} lines${tab.readonly ? ', read-only' : ''}`;
  const cursorDrawn = core.cursor >= firstDrawn && core.cursor < endDrawn;
  const keys = {
    core,
    cursor,
    edits,
    lineCount,
    pageRows: model.fullRows,
    hscrollRef,
    setTop,
    copy: () => copyFromViewer(core, bigId, doc.id, scrollRef.current),
    redraw,
  };

  return (
    <div
      className="bigview"
      style={{ fontFamily, fontSize, ['--big-ln-width' as string]: `${digits}ch`, ['--big-row-h' as string]: `${rowHeight}px` }}
    >
      <Banner
        tab={tab}
        following={following}
        followBlocked={followBlock(tab)}
        onToggleFollow={() => toggleFollow(false)}
        filterOpen={filterOpen}
        onToggleFilter={() => setFilterOpen((open) => !open)}
        grid={separator === null ? null : gridOn}
        onToggleGrid={() => setGridOn((on) => !on)}
      />
      {Panel && (
        <Panel
          doc={tab}
          viewer={controller}
          filterOpen={filterOpen}
          setFilterOpen={setFilterOpen}
          lang={kind}
          grid={gridShown ? { separator, widths, header } : null}
          rowHeight={rowHeight}
        />
      )}
      <div
        ref={scrollRef}
        className={`big-scroll${mouse.dragging ? ' dragging' : ''}`}
        role="listbox"
        aria-label={label}
        aria-multiselectable="true"
        aria-activedescendant={cursorDrawn ? rowId(doc.id, core.cursor) : undefined}
        tabIndex={0}
        onScroll={scroll.onScroll}
        onKeyDown={(e) => onViewerKeyDown(e, keys)}
        onMouseDown={mouse.onMouseDown}
        onMouseOver={mouse.onMouseOver}
        onDoubleClick={mouse.onDoubleClick}
      >
        <div className="big-spacer" style={{ height: model.spacerHeight }}>
          <div ref={hscrollRef} className="big-hscroll" style={{ height: viewHeight }}>
            {gridShown && header && <GridHeader fields={header} widths={widths} rowH={rowHeight} className="big-grid-pinned" />}
            <div className="big-rows" style={{ transform: `translateY(${(firstDrawn - core.top) * rowHeight}px)` }}>
              {rows}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
