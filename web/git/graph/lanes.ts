// The lane drawing of the commit graph: which column a commit's dot takes and which lines
// enter, pass, leave or are cut short at each row. Pages are laid out one after another on
// one carried state, exactly as if the whole list were laid out at once.

import type { GraphCommit } from '../api';

/** An open line waiting for a commit further down. */
export interface Lane {
  /** The commit it waits for: a parent not yet placed. */
  sha: string;
  /** The row of the commit that opened it. */
  child: number;
  /** The row at which it was opened. */
  since: number;
}

/** The layout carried from one page to the next. */
export interface LaneState {
  lanes: (Lane | null)[];
  /** For a commit, the rows of children whose lines toward it were cut short. */
  cut: Map<string, number[]>;
  /** The number of the next row. */
  row: number;
}

/** The drawing record of one row. */
export interface GraphRow {
  /** The lane of the commit's dot. */
  col: number;
  /** Lanes that end in the dot, ascending. */
  into: number[];
  /** Lanes that pass without touching the dot, ascending. */
  through: number[];
  /** Lanes that leave the dot toward its parents, in parent order, each once. */
  out: number[];
  /** Lanes cut short at this row, ascending. */
  cut: number[];
  /** Rows of children whose lines to this commit were cut earlier, in the order cut. */
  from: number[];
  /** 1 plus the largest lane index of the row. */
  width: number;
}

/** Rows a line may wait for its commit before it is cut short. */
export const CUT_DISTANCE = 40;

export function newLaneState(): LaneState {
  return { lanes: [], cut: new Map(), row: 0 };
}

function lowestFree(lanes: (Lane | null)[], skip: readonly number[]): number {
  for (let i = 0; i < lanes.length; i += 1) if (lanes[i] === null && !skip.includes(i)) return i;
  lanes.push(null);
  return lanes.length - 1;
}

function laneOf(lanes: (Lane | null)[], sha: string): number {
  for (let i = 0; i < lanes.length; i += 1) if (lanes[i]?.sha === sha) return i;
  return -1;
}

const last = (list: readonly number[]) => (list.length > 0 ? list[list.length - 1] : 0);

/** Lays the rows out in order on `state` (changed in place): one drawing record per row. */
export function layoutGraphLanes(
  commits: readonly Pick<GraphCommit, 'sha' | 'parents'>[],
  state: LaneState = newLaneState(),
  cutDistance = CUT_DISTANCE,
): GraphRow[] {
  // Every row of a long history passes through here: plain loops, no spread arguments or
  // closures, and no lookups in the empty map of cut lines.
  const rows: GraphRow[] = new Array(commits.length);
  const { lanes } = state;
  for (let c = 0; c < commits.length; c += 1) {
    const commit = commits[c];
    const r = state.row;
    state.row += 1;
    const into: number[] = [];
    let firstFree = -1;
    for (let i = 0; i < lanes.length; i += 1) {
      const lane = lanes[i];
      if (lane === null) {
        if (firstFree < 0) firstFree = i;
      } else if (lane.sha === commit.sha) into.push(i);
    }
    let col = into.length > 0 ? into[0] : firstFree;
    if (col < 0) {
      lanes.push(null);
      col = lanes.length - 1;
    }
    for (let j = 0; j < into.length; j += 1) lanes[into[j]] = null;
    lanes[col] = null;
    let from: number[] = [];
    if (state.cut.size > 0) {
      const waiting = state.cut.get(commit.sha);
      if (waiting) {
        from = waiting;
        state.cut.delete(commit.sha);
      }
    }

    const through: number[] = [];
    const cut: number[] = [];
    for (let k = 0; k < lanes.length; k += 1) {
      const lane = lanes[k];
      if (!lane) continue;
      if (k > 0 && r - lane.since >= cutDistance) {
        cut.push(k);
        const list = state.cut.get(lane.sha);
        if (list) list.push(lane.child);
        else state.cut.set(lane.sha, [lane.child]);
      } else {
        through.push(k);
      }
    }

    const out: number[] = [];
    let widest = Math.max(col, last(into), last(through), last(cut));
    const { parents } = commit;
    for (let n = 0; n < parents.length; n += 1) {
      const parent = parents[n];
      let at = laneOf(lanes, parent);
      if (at >= 0 && cut.includes(at)) at = -1;
      let index: number;
      if (n === 0 && lanes[col] === null && (at < 0 || at > col)) {
        // The line of history goes straight down whenever it can.
        lanes[col] = { sha: parent, child: r, since: r };
        index = col;
      } else if (at < 0) {
        index = lowestFree(lanes, cut);
        lanes[index] = { sha: parent, child: r, since: r };
      } else {
        index = at;
      }
      if (!out.includes(index)) {
        out.push(index);
        if (index > widest) widest = index;
      }
    }

    for (let j = 0; j < cut.length; j += 1) lanes[cut[j]] = null;
    while (lanes.length > 0 && lanes[lanes.length - 1] === null) lanes.pop();
    rows[c] = { col, into, through, out, cut, from, width: widest + 1 };
  }
  return rows;
}
