// The view of a large-document tab: a virtual list of numbered lines loaded page by
// page, with the banner, the panel slot, cursor and selection, line edits through
// the back end, copy, go to line and follow mode. Only the visible rows and a margin
// exist in the page; the scroll position picks the top line (viewport.ts).

import { useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { bus } from '../core/bus';
import { writeText } from '../core/shell';
import { appStore } from '../core/store';
import { askDialog } from '../core/dialogs';
import type { DocumentRecord } from '../files';
import { editor } from '../editor';
import { big, type BigInfo } from './api';
import { Banner } from './Banner';
import { fitColumnWidths, gridSeparator, GridHeader, splitFields, useLineKind, type Field } from './colour';
import {
  bigPanel,
  Listeners,
  provideBigViewer,
  type BigAppended,
  type BigFindRequest,
  type BigMatchMark,
  type BigViewerController,
} from './controller';
import { collectLines } from './copyLines';
import { useFollow } from './useFollow';
import { useViewerPages } from './useViewerPages';
import { drawLine } from './drawLine';
import { COPY_LIMIT, COPY_LIMIT_TEXT, DELETE_LIMIT, DELETE_LIMIT_TEXT, editBlock, followBlock, lineEditGuard } from './guards';
import { PageCache } from './pageCache';
import {
  clampTop,
  DEFAULT_VIEW_HEIGHT,
  scrollForTop,
  topForScroll,
  topToCentre,
  topToReveal,
  viewportModel,
  wheelLines,
  type Viewport,
} from './viewport';
import './bigview.css';

/** The mutable state of one mount; React state only says when to draw again. */
interface Core {
  cache: PageCache;
  top: number;
  /** 0-based lines. */
  cursor: number;
  anchor: number | null;
  dragFrom: number | null;
  match: BigMatchMark | null;
  hits: ReadonlySet<number> | null;
  /** A go-to-line waiting for the index, 0-based. */
  pendingGoto: number | null;
  stick: boolean;
  lastScrollTop: number;
  lastViewHeight: number;
  findState: unknown;
  model: Viewport;
  rowHeight: number;
  appended: Listeners<[BigAppended]>;
  edited: Listeners<[]>;
  findRequests: Listeners<[BigFindRequest]>;
  escapes: Listeners<[], boolean>;
}

const tabOf = (id: string) => appStore.getState().docs.find((d) => d.id === id);

function toast(message: string, kind: 'info' | 'success' | 'warning' | 'error', ms?: number) {
  appStore.getState().toast(message, kind, ms);
}

function errorText(error: unknown): string {
  return typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
}

export function LargeFileViewer({ doc }: { doc: DocumentRecord }) {
  const tab = appStore((s) => s.docs.find((d) => d.id === doc.id)) ?? doc;
  const fontSize = appStore((s) => s.settings.fontSize);
  const fontFamily = appStore((s) => s.settings.fontFamily);
  const highlight = appStore((s) => s.settings.bigHighlight);
  const rowHeight = Math.round(fontSize * 1.5);
  const bigId = tab.bigId ?? -1;
  const info = tab.bigInfo;
  const lineCount = Math.max(1, info?.totalLines ?? 1);
  const indexed = info?.indexed ?? false;

  const [viewHeight, setViewHeight] = useState(DEFAULT_VIEW_HEIGHT);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  // Goes up when pages are dropped so that they are asked for again.
  const [drops, dropped] = useReducer((n: number) => n + 1, 0);
  const [editing, setEditingState] = useState<{ line: number; text: string } | null>(null);
  // The line being edited as the handlers see it at once: leaving the input after
  // Escape or Enter must not commit a second time.
  const editingRef = useRef<{ line: number; text: string } | null>(null);
  const setEditing = (value: { line: number; text: string } | null) => {
    editingRef.current = value;
    setEditingState(value);
  };
  const [filterOpen, setFilterOpen] = useState(false);
  const [dragging, setDragging] = useState(false);
  const separator = gridSeparator(tab.name);
  const [gridOn, setGridOn] = useState(true);
  const gridShown = separator !== null && gridOn;
  // Column widths only grow while the viewer is open, so the grid does not jump while scrolling.
  const widthsRef = useRef<readonly number[]>([]);

  const scrollRef = useRef<HTMLDivElement>(null);
  const hscrollRef = useRef<HTMLDivElement>(null);
  const editRef = useRef<HTMLInputElement>(null);
  const model = useMemo(() => viewportModel(lineCount, viewHeight, rowHeight), [lineCount, viewHeight, rowHeight]);

  const coreRef = useRef<Core | null>(null);
  if (coreRef.current === null) {
    const saved = appStore.getState().bigViewState[doc.id];
    coreRef.current = {
      cache: new PageCache(),
      top: saved?.topLine ?? 0,
      cursor: Math.max(0, (saved?.cursorLine ?? 1) - 1),
      anchor: saved?.anchorLine != null ? saved.anchorLine - 1 : null,
      dragFrom: null,
      match: null,
      hits: null,
      pendingGoto: null,
      stick: false,
      lastScrollTop: 0,
      lastViewHeight: DEFAULT_VIEW_HEIGHT,
      findState: saved?.find,
      model,
      rowHeight,
      appended: new Listeners(),
      edited: new Listeners(),
      findRequests: new Listeners(),
      escapes: new Listeners(),
    };
  }
  const core = coreRef.current;
  core.model = model;
  core.rowHeight = rowHeight;
  // A shorter document (lines deleted, a reload) moves the top up in this very drawing.
  core.top = clampTop(core.top, model);

  // -- scrolling ---------------------------------------------------------------

  const applyScroll = () => {
    const el = scrollRef.current;
    if (!el) return;
    const want = scrollForTop(core.top, core.model, core.rowHeight);
    if (Math.abs(el.scrollTop - want) >= 1) el.scrollTop = want;
    core.lastScrollTop = el.scrollTop;
  };

  const setTop = (top: number) => {
    const next = clampTop(top, core.model);
    if (next !== core.top) {
      core.top = next;
      redraw();
    }
    applyScroll();
  };

  const publishCursor = () => {
    const from = Math.min(core.cursor, core.anchor ?? core.cursor);
    const to = Math.max(core.cursor, core.anchor ?? core.cursor);
    appStore.getState().set({ cursor: { line: core.cursor + 1, col: 1, selections: to - from + 1, selectedChars: 0 } });
  };

  const moveCursor = (line: number, extend: boolean) => {
    const last = Math.max(0, lineCountRef.current - 1);
    const next = Math.min(last, Math.max(0, line));
    if (extend) core.anchor ??= core.cursor;
    else core.anchor = null;
    core.cursor = next;
    setTop(topToReveal(next, core.top, core.model, gridShown));
    publishCursor();
    redraw();
  };

  const jumpTo = (line: number) => {
    const last = Math.max(0, lineCountRef.current - 1);
    core.cursor = Math.min(last, Math.max(0, line));
    core.anchor = null;
    setTop(topToCentre(core.cursor, core.model));
    publishCursor();
    redraw();
  };

  const focusList = () => scrollRef.current?.focus({ preventScroll: true });

  const lineCountRef = useRef(lineCount);
  lineCountRef.current = lineCount;
  const { following, followingRef, toggleFollow } = useFollow({ doc, bigId, core, dirty: tab.dirty, setTop, dropped, lineCountRef });
  const indexedRef = useRef(indexed);
  indexedRef.current = indexed;

  /** Goes to a 0-based line now, or as soon as the index knows it. */
  // A reveal from a panel beside the list leaves the keyboard where it is (the find field, the filter list).
  const gotoLine = (line: number, focus = true) => {
    const known = indexedRef.current ? lineCountRef.current : lineCountRef.current - 1;
    if (line < known || indexedRef.current) {
      core.pendingGoto = null;
      jumpTo(line);
    } else core.pendingGoto = line;
    if (focus) focusList();
  };

  // The scroll range follows the line count, the view height and the row height.
  useLayoutEffect(() => {
    core.top = followingRef.current && core.stick ? model.maxTop : clampTop(core.top, model);
    applyScroll();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [model]);

  const onScroll = () => {
    const el = scrollRef.current;
    if (!el) return;
    const scrollTop = el.scrollTop;
    const top = topForScroll(scrollTop, core.model, core.rowHeight);
    if (top >= core.model.maxTop - 1) core.stick = true;
    else if (scrollTop < core.lastScrollTop - 2 && core.lastViewHeight === viewHeight) core.stick = false;
    core.lastScrollTop = scrollTop;
    core.lastViewHeight = viewHeight;
    if (top !== core.top) {
      core.top = top;
      redraw();
    }
  };

  useEffect(() => {
    const el = scrollRef.current;
    if (!el) return;
    const measure = () => {
      const h = el.clientHeight;
      if (h > 0) setViewHeight(h);
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    // A scaled list moves by lines, not by browser pixels (one pixel may be many lines).
    const onWheel = (e: WheelEvent) => {
      const lines = wheelLines(e.deltaY, e.deltaX, e.shiftKey, core.model, core.rowHeight);
      if (lines === null) return;
      e.preventDefault();
      if (lines < 0) core.stick = false;
      setTop(core.top + lines);
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => {
      observer.disconnect();
      el.removeEventListener('wheel', onWheel);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // -- loading -----------------------------------------------------------------

  const { firstDrawn, endDrawn, reset } = useViewerPages({ docId: doc.id, bigId, core, lineCount, indexed, drops, dropped, redraw, jumpTo });

  // -- edits ---------------------------------------------------------------------

  const afterEdit = (fresh: BigInfo) => {
    appStore.getState().updateDoc(doc.id, { bigInfo: fresh, dirty: fresh.dirty });
    core.match = null;
    reset();
    core.edited.emit();
  };

  const editAllowed = (): boolean => {
    const now = tabOf(doc.id);
    if (!now) return false;
    const block = editBlock(now);
    if (block) {
      toast(block.message, block.kind, block.kind === 'warning' ? 5000 : undefined);
      return false;
    }
    return true;
  };

  const startEdit = async (line: number, text?: string) => {
    if (!editAllowed()) return;
    const now = tabOf(doc.id)!;
    const loaded = text ?? core.cache.line(line);
    if (loaded === undefined) return;
    const verdict = lineEditGuard(now, line, { truncated: core.cache.isTruncated(line), lossy: core.cache.isLossy(line) });
    if (verdict.kind === 'refuse') {
      toast(verdict.message, 'warning', 5000);
      return;
    }
    if (verdict.kind === 'confirm') {
      const go = await askDialog(verdict.title, verdict.message, verdict.confirm, 'primary');
      if (!go) {
        focusList();
        return;
      }
    }
    setEditing({ line, text: loaded });
  };

  const commitEdit = async (value: string) => {
    const current = editingRef.current;
    if (!current) return;
    setEditing(null);
    focusList();
    // Leaving a line as it was makes no undo step (an inserted line stays empty as inserted).
    if (value === current.text) return;
    try {
      afterEdit(await big.replaceLine(bigId, current.line, value));
    } catch (error) {
      toast(errorText(error), 'error');
    }
  };

  const cancelEdit = () => {
    setEditing(null);
    focusList();
  };

  const deleteSelection = async () => {
    if (!editAllowed()) return;
    const from = Math.min(core.cursor, core.anchor ?? core.cursor);
    const to = Math.max(core.cursor, core.anchor ?? core.cursor);
    if (to - from + 1 > DELETE_LIMIT) {
      toast(DELETE_LIMIT_TEXT, 'warning');
      return;
    }
    try {
      const fresh = await big.deleteLines(bigId, from, to);
      core.anchor = null;
      core.cursor = Math.max(0, Math.min(from, fresh.totalLines - 1));
      afterEdit(fresh);
      publishCursor();
    } catch (error) {
      toast(errorText(error), 'error');
    }
  };

  const insertAfterCursor = async () => {
    if (!editAllowed()) return;
    try {
      const fresh = await big.insertLines(bigId, core.cursor + 1, '');
      afterEdit(fresh);
      core.anchor = null;
      core.cursor = Math.min(core.cursor + 1, fresh.totalLines - 1);
      setTop(topToReveal(core.cursor, core.top, viewportModel(fresh.totalLines, viewHeight, rowHeight), gridShown));
      publishCursor();
      setEditing({ line: core.cursor, text: '' });
    } catch (error) {
      toast(errorText(error), 'error');
    }
  };

  const undoRedo = async (which: 'undo' | 'redo') => {
    if (editing) return;
    try {
      const fresh = await (which === 'undo' ? big.undo(bigId) : big.redo(bigId));
      afterEdit(fresh);
      if (core.cursor >= fresh.totalLines) moveCursor(fresh.totalLines - 1, false);
    } catch (error) {
      toast(errorText(error), 'error');
    }
  };

  // -- copy ----------------------------------------------------------------------

  const copy = async () => {
    if (core.anchor === null) {
      const selection = window.getSelection();
      const text = selection?.toString() ?? '';
      const rowOf = (node: Node | null | undefined) =>
        (node instanceof Element ? node : node?.parentElement)?.closest('.big-row') ?? null;
      const row = rowOf(selection?.anchorNode);
      if (text !== '' && row !== null && row === rowOf(selection?.focusNode) && scrollRef.current?.contains(row)) {
        await writeClipboard(text, `Copied ${count(text.length, 'character')}`);
        return;
      }
    }
    const from = Math.min(core.cursor, core.anchor ?? core.cursor);
    const to = Math.max(core.cursor, core.anchor ?? core.cursor);
    if (to - from + 1 > COPY_LIMIT) {
      toast(COPY_LIMIT_TEXT, 'warning');
      return;
    }
    try {
      const result = await collectLines((start, n) => big.lines(bigId, start, n), from, to, tabOf(doc.id)?.eol ?? 'LF');
      if (!result.ok) {
        toast(result.message, 'warning', 6000);
        return;
      }
      await writeClipboard(result.text, `Copied ${count(result.lines, 'line')}`);
    } catch (error) {
      toast(errorText(error), 'error');
    }
  };

  // -- the controller, events and the view state -----------------------------------

  const actions = useRef({ gotoLine, undoRedo, toggleFollow, jumpTo, reset });
  actions.current = { gotoLine, undoRedo, toggleFollow, jumpTo, reset };

  const controllerRef = useRef<BigViewerController | null>(null);
  controllerRef.current ??= {
      revealLine: (line, select) => {
        core.match = select ? { line: line - 1, fromCol: select.fromCol, toCol: select.toCol } : null;
        actions.current.gotoLine(line - 1, false);
        redraw();
      },
      refresh: () => actions.current.reset(),
      topLine: () => core.top + 1,
      selection: () => {
        const from = Math.min(core.cursor, core.anchor ?? core.cursor);
        const to = Math.max(core.cursor, core.anchor ?? core.cursor);
        return { fromLine: from + 1, toLine: to + 1, cursorLine: core.cursor + 1, anchorLine: core.anchor === null ? null : core.anchor + 1 };
      },
      setHitLines: (lines) => {
        core.hits = lines;
        // Without results there is no current match either.
        if (lines === null) core.match = null;
        redraw();
      },
      onAppended: (l) => core.appended.add(l),
      onEdited: (l) => core.edited.add(l),
      onFindRequest: (l) => core.findRequests.add(l),
      onEscape: (l) => core.escapes.add(l),
      findState: () => core.findState,
      setFindState: (state) => {
        core.findState = state;
      },
    };

  useEffect(() => {
    const controller = controllerRef.current!;
    const offs = [
      provideBigViewer(doc.id, controller),
      editor.registerFocus(doc.id, () => scrollRef.current?.focus({ preventScroll: true })),
      bus.on<{ replace?: boolean } | undefined>('big.find', (p) => core.findRequests.emit({ kind: 'open', replace: p?.replace === true })),
      bus.on('big.findNext', () => core.findRequests.emit({ kind: 'next' })),
      bus.on('big.findPrev', () => core.findRequests.emit({ kind: 'prev' })),
      bus.on('big.undo', () => void actions.current.undoRedo('undo')),
      bus.on('big.redo', () => void actions.current.undoRedo('redo')),
      bus.on<{ line?: number } | undefined>('big.goto', (p) => onGoto(p)),
      bus.onFor<{ line?: number } | undefined>(doc.id, 'big.goto', (p) => onGoto(p)),
      bus.onFor(doc.id, 'big.filter', () => setFilterOpen((open) => !open)),
      bus.onFor(doc.id, 'big.follow', () => actions.current.toggleFollow(true)),
    ];
    function onGoto(p: { line?: number } | undefined) {
      if (p && typeof p.line === 'number') actions.current.gotoLine(Math.max(0, Math.floor(p.line) - 1));
      else appStore.getState().set({ palette: 'goto' });
    }
    publishCursor();
    return () => {
      for (const off of offs) off();
      const s = appStore.getState();
      if (s.docs.some((d) => d.id === doc.id)) {
        s.set({
          bigViewState: {
            ...s.bigViewState,
            [doc.id]: {
              topLine: core.top,
              cursorLine: core.cursor + 1,
              anchorLine: core.anchor === null ? null : core.anchor + 1,
              find: core.findState,
            },
          },
        });
        if (tabOf(doc.id)?.following) s.updateDoc(doc.id, { following: undefined });
      }
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [doc.id]);

  // -- keys and mouse ------------------------------------------------------------

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (editing || e.target !== e.currentTarget) return;
    const ctrl = e.ctrlKey || e.metaKey;
    const key = e.key;
    const lower = key.length === 1 ? key.toLowerCase() : key;
    const handled = (fn: () => unknown) => {
      e.preventDefault();
      e.stopPropagation();
      fn();
    };
    const last = Math.max(0, lineCount - 1);
    if (key === 'ArrowDown' && !ctrl) return handled(() => moveCursor(core.cursor + 1, e.shiftKey));
    if (key === 'ArrowUp' && !ctrl) return handled(() => moveCursor(core.cursor - 1, e.shiftKey));
    if ((key === 'PageDown' || key === 'PageUp') && !ctrl) {
      const step = key === 'PageDown' ? model.fullRows : -model.fullRows;
      return handled(() => {
        setTop(core.top + step);
        moveCursor(core.cursor + step, e.shiftKey);
      });
    }
    if (key === 'Home' && ctrl) return handled(() => moveCursor(0, e.shiftKey));
    if (key === 'End' && ctrl) return handled(() => moveCursor(last, e.shiftKey));
    if (key === 'Home') return handled(() => hscrollRef.current?.scrollTo({ left: 0 }));
    if (key === 'End') return handled(() => hscrollRef.current?.scrollTo({ left: hscrollRef.current.scrollWidth }));
    if (key === 'Enter' && ctrl) return handled(() => void insertAfterCursor());
    if (key === 'Enter' || key === 'F2') return handled(() => void startEdit(core.cursor));
    if (key === 'Delete') return handled(() => void deleteSelection());
    if (ctrl && lower === 'a') {
      return handled(() => {
        core.anchor = 0;
        core.cursor = last;
        publishCursor();
        redraw();
      });
    }
    if (ctrl && lower === 'c') return handled(() => void copy());
    if (ctrl && lower === 'z') return handled(() => void undoRedo('undo'));
    if (ctrl && lower === 'y') return handled(() => void undoRedo('redo'));
    if (key === 'Escape') {
      return handled(() => {
        if (core.escapes.emit().some(Boolean)) return;
        core.anchor = null;
        publishCursor();
        redraw();
      });
    }
  };

  const rowAt = (e: MouseEvent): number | null => {
    const row = (e.target as Element).closest('.big-row') as HTMLElement | null;
    return row ? Number(row.dataset.line) : null;
  };

  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as Element).closest('.big-edit')) return;
    const line = rowAt(e);
    focusList();
    if (line === null) return;
    if (e.shiftKey) {
      e.preventDefault();
      moveCursor(line, true);
      return;
    }
    core.cursor = line;
    core.anchor = null;
    core.dragFrom = line;
    publishCursor();
    redraw();
    const end = () => {
      core.dragFrom = null;
      setDragging(false);
      window.removeEventListener('mouseup', end);
    };
    window.addEventListener('mouseup', end);
  };

  const onMouseOver = (e: MouseEvent<HTMLDivElement>) => {
    if (core.dragFrom === null || (e.buttons & 1) === 0) return;
    const line = rowAt(e);
    if (line === null || (line === core.cursor && core.anchor !== null)) return;
    if (line === core.dragFrom && core.anchor === null) return;
    if (!dragging) {
      setDragging(true);
      window.getSelection()?.removeAllRanges();
    }
    core.anchor = core.dragFrom;
    core.cursor = line;
    publishCursor();
    redraw();
  };

  const onDoubleClick = (e: MouseEvent<HTMLDivElement>) => {
    const line = rowAt(e);
    if (line === null || (e.target as Element).closest('.big-edit')) return;
    if (core.cache.line(line) !== undefined) void startEdit(line);
  };

  useEffect(() => {
    if (editing) editRef.current?.focus();
  }, [editing]);

  // -- drawing -------------------------------------------------------------------

  const kind = useLineKind(tab.name, highlight, core.cache.page(0));
  const firstLine = gridShown ? core.cache.line(0) : undefined;
  const header: Field[] | null = separator !== null && firstLine !== undefined ? splitFields(firstLine, separator) : null;
  if (gridShown) {
    const fields: Field[][] = header ? [header] : [];
    for (let line = firstDrawn; line < endDrawn; line++) {
      const text = core.cache.line(line);
      if (text !== undefined) fields.push(splitFields(text, separator));
    }
    widthsRef.current = fitColumnWidths(widthsRef.current, fields);
  }
  const widths = widthsRef.current;
  const grid = gridShown ? { separator, widths } : null;

  const selFrom = Math.min(core.cursor, core.anchor ?? core.cursor);
  const selTo = Math.max(core.cursor, core.anchor ?? core.cursor);
  const digits = Math.max(5, String(lineCount).length) + 3;
  const rows = [];
  for (let line = firstDrawn; line < endDrawn; line++) {
    const text = core.cache.line(line);
    let cls = 'big-row';
    if (line === core.cursor) cls += ' cursor';
    if (core.anchor !== null && line >= selFrom && line <= selTo) cls += ' selected';
    if (core.hits?.has(line + 1)) cls += ' hit';
    const isEditing = editing?.line === line;
    rows.push(
      <div
        key={line}
        id={`${doc.id}-row-${line}`}
        className={cls}
        role="option"
        aria-posinset={line + 1}
        aria-setsize={lineCount}
        aria-selected={line >= selFrom && line <= selTo}
        data-line={line}
        style={{ height: rowHeight, lineHeight: `${rowHeight}px` }}
      >
        <span className="big-ln">{grouped.format(line + 1)}</span>
        {isEditing ? (
          <input
            ref={editRef}
            className="big-edit"
            aria-label={`Edit line ${grouped.format(line + 1)}`}
            defaultValue={editing.text}
            spellCheck={false}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                e.stopPropagation();
                void commitEdit(e.currentTarget.value);
              } else if (e.key === 'Escape') {
                e.preventDefault();
                e.stopPropagation();
                cancelEdit();
              }
            }}
            onBlur={(e) => void commitEdit(e.currentTarget.value)}
          />
        ) : text === undefined ? (
          <span className="big-text big-loading">…</span>
        ) : (
          <span className="big-text">
            {drawLine({
              text,
              line,
              truncated: core.cache.isTruncated(line),
              match: core.match?.line === line ? core.match : null,
              kind: gridShown ? null : kind,
              grid,
            })}
          </span>
        )}
      </div>,
    );
  }

  const Panel = bigPanel();
  const label = `${tab.name}, large file, ${grouped.format(lineCount)} lines${tab.readonly ? ', read-only' : ''}`;
  const cursorDrawn = core.cursor >= firstDrawn && core.cursor < endDrawn;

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
          viewer={controllerRef.current}
          filterOpen={filterOpen}
          setFilterOpen={setFilterOpen}
          lang={kind}
          grid={gridShown ? { separator, widths, header } : null}
          rowHeight={rowHeight}
        />
      )}
      <div
        ref={scrollRef}
        className={`big-scroll${dragging ? ' dragging' : ''}`}
        role="listbox"
        aria-label={label}
        aria-multiselectable="true"
        aria-activedescendant={cursorDrawn ? `${doc.id}-row-${core.cursor}` : undefined}
        tabIndex={0}
        onScroll={onScroll}
        onKeyDown={onKeyDown}
        onMouseDown={onMouseDown}
        onMouseOver={onMouseOver}
        onDoubleClick={onDoubleClick}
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

const grouped = new Intl.NumberFormat('en-US');

function count(n: number, word: string): string {
  return `${grouped.format(n)} ${word}${n === 1 ? '' : 's'}`;
}

async function writeClipboard(text: string, done: string) {
  try {
    await writeText(text);
    toast(done, 'success', 1200);
  } catch (error) {
    toast(errorText(error), 'error');
  }
}
