// The pages of lines a viewer has loaded, with the lines a page answer marked as cut
// at the back end's page limit or holding invalid bytes. A generation number tells
// answers that were asked for before the last reset from current ones.

import type { BigLines } from './api';
import { PAGE_CACHE_LIMIT, PAGE_LINES } from './viewport';

/** One page as the viewer keeps it; rows count from the page's first line. */
export interface PageAnswer {
  lines: string[];
  indexed: boolean;
  /** Rows that the back end cut at its byte limit. */
  truncated: number[];
  lossy: number[];
}

/** Characters one page may gather over its follow-up reads. */
export const PAGE_CHAR_BUDGET = 64 * 1024 * 1024;

/**
 * Reads one page of lines. An answer cut at the back end's byte limit holds fewer
 * lines than asked, the last one cut; the lines after it are read by further calls,
 * so a very long line does not hide the lines that follow it.
 */
export async function readPage(read: (start: number, count: number) => Promise<BigLines>, first: number): Promise<PageAnswer> {
  const page: PageAnswer = { lines: [], indexed: true, truncated: [], lossy: [] };
  let chars = 0;
  for (;;) {
    const start = first + page.lines.length;
    const answer = await read(start, PAGE_LINES - page.lines.length);
    const offset = page.lines.length;
    for (const line of answer.lines) {
      page.lines.push(line);
      chars += line.length;
    }
    for (const row of answer.lossy) page.lossy.push(offset + row);
    page.indexed = answer.indexed;
    if (!answer.truncated || answer.lines.length === 0) return page;
    page.truncated.push(page.lines.length - 1);
    const known = answer.indexed ? answer.totalLines : answer.totalLines - 1;
    if (page.lines.length >= PAGE_LINES || first + page.lines.length >= known || chars >= PAGE_CHAR_BUDGET) return page;
  }
}

export class PageCache {
  /** In loading order: the first key is the page loaded earliest. */
  private pages = new Map<number, string[]>();
  private loading = new Set<number>();
  private truncatedLines = new Set<number>();
  private lossyLines = new Set<number>();
  generation = 0;

  constructor(private readonly limit = PAGE_CACHE_LIMIT) {}

  /** The text of a line, or undefined while its page is not loaded. */
  line(line: number): string | undefined {
    const page = this.pages.get(Math.floor(line / PAGE_LINES));
    return page?.[line % PAGE_LINES];
  }

  page(page: number): string[] | undefined {
    return this.pages.get(page);
  }

  has(page: number): boolean {
    return this.pages.has(page);
  }

  isLoading(page: number): boolean {
    return this.loading.has(page);
  }

  isTruncated(line: number): boolean {
    return this.truncatedLines.has(line);
  }

  isLossy(line: number): boolean {
    return this.lossyLines.has(line);
  }

  /** Marks a page as asked for; answers the generation its answer must carry to count. */
  startLoading(page: number): number {
    this.loading.add(page);
    return this.generation;
  }

  /**
   * Takes a page answer; false when it is dropped: asked before a reset, or not final
   * yet (while indexing a short page grows, so it is asked for again later).
   */
  settle(page: number, generation: number, answer: PageAnswer | null): boolean {
    if (generation !== this.generation) return false;
    this.loading.delete(page);
    if (answer === null) return false;
    if (!answer.indexed && answer.lines.length < PAGE_LINES) return false;
    const first = page * PAGE_LINES;
    this.pages.delete(page);
    this.pages.set(page, answer.lines);
    for (const row of answer.lossy) this.lossyLines.add(first + row);
    for (const row of answer.truncated) this.truncatedLines.add(first + row);
    while (this.pages.size > this.limit) {
      const oldest = this.pages.keys().next().value as number;
      this.pages.delete(oldest);
    }
    return true;
  }

  drop(page: number): void {
    this.pages.delete(page);
  }

  /** Drops everything; answers still on their way are ignored when they come. */
  reset(): void {
    this.pages.clear();
    this.loading.clear();
    this.truncatedLines.clear();
    this.lossyLines.clear();
    this.generation += 1;
  }
}
