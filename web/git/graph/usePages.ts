// The graph tab's loaded list: fresh loads and appended pages of `git_graph`, laid out page by
// page on one carried lane state, the uncommitted row at the top, and going back through
// the history to a commit that is not loaded yet. Kept in a ref and drawn again on a counter,
// because pages are appended while the user scrolls and every answer is checked against the
// generation of the load that asked for it.

import { useCallback, useReducer, useRef } from 'react';
import { git, type GraphCommit } from '../api';
import type { RepoStatus } from '../status';
import { cleanGitError } from '../texts';
import { layoutGraphLanes, newLaneState, type GraphRow, type LaneState } from './lanes';
import { makeUncommittedRow, trimFirstPage, uncommittedCount, withoutUncommittedRow } from './rows';

/** Rows of a first page, and the largest page after slow ones. */
export const FIRST_PAGE = 300;
export const LARGEST_PAGE = 4800;
/** A page that took longer than this makes the next ones larger. */
export const SLOW_PAGE_MS = 400;

export interface GraphList {
  rows: GraphCommit[];
  lanes: GraphRow[];
  /** The widest row's width, at least 1. */
  width: number;
  index: Map<string, number>;
  stashes: number;
  pageSize: number;
  more: boolean;
  loading: boolean;
  error: string | null;
  generation: number;
  /** The duration of the last slow page in ms, 0 until one was slow. */
  slowMs: number;
  /** The `all` value of the last finished fresh load, null before one. */
  loadedFor: boolean | null;
  /** The load now running, so that going back can wait for it. */
  running: Promise<void> | null;
  goingBack: boolean;
}

export interface LoadParams {
  root: string;
  all: boolean;
  dateOrder: boolean;
  repo: RepoStatus | null;
}

function emptyList(): GraphList {
  return {
    rows: [],
    lanes: [],
    width: 1,
    index: new Map(),
    stashes: 0,
    pageSize: FIRST_PAGE,
    more: false,
    loading: false,
    error: null,
    generation: 0,
    slowMs: 0,
    loadedFor: null,
    running: null,
    goingBack: false,
  };
}

/** The base of the uncommitted row: the row carrying HEAD, else HEAD asked of git when there is one. */
async function findBase(rows: readonly GraphCommit[], p: LoadParams): Promise<string | null> {
  const carrying = rows.find((r) => r.refs.includes('HEAD'));
  if (carrying) return carrying.sha;
  if (!p.repo?.head) return null;
  return git.headSha(p.root).catch(() => null);
}

export function useGraphPages() {
  const list = useRef<GraphList>(emptyList());
  const lane = useRef<LaneState>(newLaneState());
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  const timed = async (p: LoadParams, skip: number, limit: number) => {
    const started = performance.now();
    const answer = await git.graph(p.root, p.all, skip, limit, p.dateOrder ? 'date' : null);
    return { answer, ms: performance.now() - started };
  };

  const noteSpeed = (ms: number, used: number) => {
    if (ms <= SLOW_PAGE_MS) return;
    list.current.slowMs = Math.round(ms);
    list.current.pageSize = Math.min(LARGEST_PAGE, used * 4);
  };

  /** Lays the new rows out after the loaded ones (all of them again when `fresh`). */
  const place = (rows: GraphCommit[], fresh: boolean) => {
    const l = list.current;
    if (fresh) {
      lane.current = newLaneState();
      l.rows = [];
      l.lanes = [];
      l.index = new Map();
      l.stashes = 0;
      l.width = 1;
    }
    const added: GraphCommit[] = [];
    for (const r of rows) {
      if (l.index.has(r.sha)) continue;
      l.index.set(r.sha, l.rows.length + added.length);
      added.push(r);
      if (r.stash) l.stashes += 1;
    }
    const drawn = layoutGraphLanes(added, lane.current);
    // In place: a long history is thousands of pages.
    for (const r of added) l.rows.push(r);
    for (const d of drawn) {
      l.lanes.push(d);
      l.width = Math.max(l.width, d.width);
    }
  };

  const fresh = useCallback(async (p: LoadParams) => {
    const l = list.current;
    const generation = ++l.generation;
    l.loading = true;
    l.error = null;
    redraw();
    const used = l.pageSize;
    const job = (async () => {
      try {
        const { answer, ms } = await timed(p, 0, used + 1);
        if (generation !== l.generation) return;
        const { rows, more } = trimFirstPage(answer, used);
        const changes = (p.repo?.files.length ?? 0) > 0;
        const base = changes ? await findBase(rows, p) : null;
        if (generation !== l.generation) return;
        noteSpeed(ms, used);
        place(changes ? [makeUncommittedRow(base), ...rows] : rows, true);
        l.more = more;
        l.loadedFor = p.all;
      } catch (e) {
        if (generation === l.generation) l.error = cleanGitError(e);
      } finally {
        if (generation === l.generation) {
          l.loading = false;
          l.running = null;
          redraw();
        }
      }
    })();
    l.running = job;
    return job;
  }, []);

  const append = useCallback(async (p: LoadParams) => {
    const l = list.current;
    if (l.loading || !l.more) return;
    const generation = l.generation;
    l.loading = true;
    l.error = null;
    redraw();
    const used = l.pageSize;
    const job = (async () => {
      try {
        // git counts only the commits it produced.
        const skip = l.rows.length - l.stashes - uncommittedCount(l.rows);
        const { answer, ms } = await timed(p, skip, used);
        if (generation !== l.generation) return;
        noteSpeed(ms, used);
        place(answer, false);
        l.more = answer.filter((r) => !r.stash).length === used;
      } catch (e) {
        if (generation === l.generation) l.error = cleanGitError(e);
      } finally {
        if (generation === l.generation) {
          l.loading = false;
          l.running = null;
          redraw();
        }
      }
    })();
    l.running = job;
    return job;
  }, []);

  /** Adds or removes the uncommitted row without a reload; answers the change in rows (1, -1 or 0). */
  const setUncommitted = useCallback(async (p: LoadParams, present: boolean): Promise<number> => {
    const l = list.current;
    const has = uncommittedCount(l.rows) === 1;
    if (has === present) return 0;
    const generation = l.generation;
    const commits = withoutUncommittedRow(l.rows);
    const base = present ? await findBase(commits, p) : null;
    if (generation !== l.generation || (uncommittedCount(l.rows) === 1) === present) return 0;
    place(present ? [makeUncommittedRow(base), ...commits] : commits, true);
    redraw();
    return present ? 1 : -1;
  }, []);

  /** Loads pages of the largest size until `sha` is loaded, the history ends or a reload starts. */
  const loadBackTo = useCallback(async (p: LoadParams, sha: string): Promise<boolean | null> => {
    const l = list.current;
    if (l.index.has(sha)) return true;
    const generation = l.generation;
    l.goingBack = true;
    l.pageSize = LARGEST_PAGE;
    redraw();
    try {
      for (;;) {
        if (l.running) await l.running;
        if (generation !== l.generation) return null;
        if (l.index.has(sha)) return true;
        if (!l.more) return false;
        await append(p);
        if (l.error) return false;
      }
    } finally {
      l.goingBack = false;
      redraw();
    }
  }, [append]);

  const resetPageSize = useCallback(() => {
    list.current.pageSize = FIRST_PAGE;
    list.current.slowMs = 0;
    redraw();
  }, []);

  return { list: list.current, fresh, append, setUncommitted, loadBackTo, resetPageSize, redraw };
}
