// The filter list's page cache: pages of 200 kept lines fetched by rank, at most
// 40 kept, with a generation that turns away answers to an older filter, and the
// rules that drop pages when the list grows or the document's count changes.

/** One kept line: its 0-based line number in the document and its text. */
export type FilteredLine = [number, string];

export const FILTER_PAGE_LINES = 200;
export const FILTER_CACHE_PAGES = 40;
/** How far from the page just loaded cached pages may lie once the cache is over its limit. */
const KEEP_RADIUS_PAGES = 20;

export class FilterPages {
  private generationCounter = 0;
  private readonly cached = new Map<number, FilteredLine[]>();
  private readonly loading = new Set<number>();

  get generation(): number {
    return this.generationCounter;
  }

  /** A new filter: every page and loading mark goes, older answers are turned away. */
  reset(): void {
    this.generationCounter += 1;
    this.cached.clear();
    this.loading.clear();
  }

  /** The kept line at a rank, when its page is cached. */
  row(rank: number): FilteredLine | undefined {
    return this.cached.get(Math.floor(rank / FILTER_PAGE_LINES))?.[rank % FILTER_PAGE_LINES];
  }

  /** The pages covering ranks [first, end) that are neither cached nor loading; they are marked loading. */
  claim(first: number, end: number): number[] {
    const out: number[] = [];
    if (end <= first) return out;
    const last = Math.floor((end - 1) / FILTER_PAGE_LINES);
    for (let page = Math.floor(first / FILTER_PAGE_LINES); page <= last; page++) {
      if (this.cached.has(page) || this.loading.has(page)) continue;
      this.loading.add(page);
      out.push(page);
    }
    return out;
  }

  /** Keeps an answer unless it belongs to an older generation; answers whether it was kept. */
  store(page: number, generation: number, lines: FilteredLine[]): boolean {
    if (generation !== this.generationCounter) return false;
    this.loading.delete(page);
    this.cached.set(page, lines);
    if (this.cached.size > FILTER_CACHE_PAGES) {
      for (const other of [...this.cached.keys()]) {
        if (Math.abs(other - page) > KEEP_RADIUS_PAGES) this.cached.delete(other);
      }
    }
    return true;
  }

  /** A failed request: only its loading mark goes, so the page is asked for again when wanted. */
  failed(page: number, generation: number): void {
    if (generation === this.generationCounter) this.loading.delete(page);
  }

  /** Drops the cached pages that hold fewer lines than a filter of `count` lines gives them. */
  dropIncomplete(count: number): void {
    for (const [page, lines] of this.cached) {
      if (lines.length < Math.min(FILTER_PAGE_LINES, count - page * FILTER_PAGE_LINES)) this.cached.delete(page);
    }
  }

  /**
   * The filter grew from `oldCount` lines: the page that held the old end and
   * every later one are fetched again. Answers under way are turned away too,
   * since one of them may carry the shorter old end.
   */
  grew(oldCount: number): void {
    const from = Math.floor(oldCount / FILTER_PAGE_LINES);
    this.generationCounter += 1;
    this.loading.clear();
    for (const page of [...this.cached.keys()]) if (page >= from) this.cached.delete(page);
  }

  /** Cached page numbers, for looking at the cache from outside. */
  pages(): number[] {
    return [...this.cached.keys()].sort((a, b) => a - b);
  }
}
