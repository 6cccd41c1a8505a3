// The scroll model of the line list. A browser cannot lay out a box of a hundred
// million rows (element heights stop near 33 million pixels), so the scroll range is
// capped and scaled: the scroll position only picks the top line, and the rows are
// drawn in a box pinned to the viewport.

/** Lines per page asked of the back end. */
export const PAGE_LINES = 256;
/** Rows drawn above and below the visible ones. */
export const OVERSCAN_LINES = 8;
/** Pages kept; the page loaded earliest goes first. */
export const PAGE_CACHE_LIMIT = 400;
/** The tallest scroll range, in pixels. */
export const MAX_SCROLL_PX = 12_000_000;
/** The view height assumed before it is measured. */
export const DEFAULT_VIEW_HEIGHT = 600;

/** Where the rows sit for a line count, a view height and a row height (all in pixels). */
export interface Viewport {
  /** Rows that fit whole. */
  fullRows: number;
  /** Rows drawn to cover the view, one more than fits. */
  renderRows: number;
  /** The highest top line. */
  maxTop: number;
  /** Scroll pixels per row are `rowHeight x scale`; below 1 when the document is taller than the cap. */
  scale: number;
  spacerHeight: number;
}

export function viewportModel(lines: number, viewHeight: number, rowHeight: number): Viewport {
  const fullRows = Math.max(1, Math.floor(viewHeight / rowHeight));
  const renderRows = Math.ceil(viewHeight / rowHeight) + 1;
  const maxTop = Math.max(0, lines - fullRows);
  const scale = Math.min(1, MAX_SCROLL_PX / Math.max(1, maxTop * rowHeight));
  return { fullRows, renderRows, maxTop, scale, spacerHeight: viewHeight + maxTop * rowHeight * scale };
}

export function clampTop(top: number, model: Viewport): number {
  return Math.min(model.maxTop, Math.max(0, Math.round(top)));
}

/** The top line a scroll position shows. */
export function topForScroll(scrollTop: number, model: Viewport, rowHeight: number): number {
  return clampTop(scrollTop / (rowHeight * model.scale), model);
}

/** The scroll position that shows a top line. */
export function scrollForTop(top: number, model: Viewport, rowHeight: number): number {
  return top * rowHeight * model.scale;
}

/**
 * Lines a wheel turn moves when the viewer handles the wheel itself (a scaled
 * list, where one browser pixel is many lines); null leaves it to the browser.
 */
export function wheelLines(
  deltaY: number,
  deltaX: number,
  shift: boolean,
  model: Viewport,
  rowHeight: number,
): number | null {
  if (model.scale >= 1 || shift || deltaY === 0 || Math.abs(deltaX) > Math.abs(deltaY)) return null;
  return Math.sign(deltaY) * Math.max(1, Math.round(Math.abs(deltaY) / rowHeight) * 3);
}

/** The top line that keeps a line in view: unchanged when it is shown whole already. */
export function topToReveal(line: number, top: number, model: Viewport, gridHeader = false): number {
  if (gridHeader) {
    // The pinned header row covers the top row; line 0 sits under it by design.
    if (line > 0 && line <= top) return clampTop(line - 1, model);
  } else if (line < top) return clampTop(line, model);
  if (line >= top + model.fullRows) return clampTop(line - model.fullRows + 1, model);
  return top;
}

/** The top line that puts a line in the middle of the view. */
export function topToCentre(line: number, model: Viewport): number {
  return clampTop(line - Math.floor(model.fullRows / 2), model);
}

/** The pages that hold lines from..to-1. */
export function pagesCovering(from: number, to: number): number[] {
  const pages: number[] = [];
  if (to <= from) return pages;
  for (let p = Math.floor(from / PAGE_LINES); p <= Math.floor((to - 1) / PAGE_LINES); p++) pages.push(p);
  return pages;
}
