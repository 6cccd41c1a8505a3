// The git views' shared state: the comparison of two revisions chosen in the graph.

import { addSlice } from '../core/store';

/** Two revisions being compared and what the comparison found. */
export interface GraphCompare {
  root: string;
  first: string;
  second: string;
  names: { first: string; second: string };
  result: unknown;
}

/** The git keys of the store. */
export interface GitSlice {
  graphCompare: GraphCompare | null;
}

declare module '../core/store' {
  interface AppState extends GitSlice {}
}

/** Adds the store keys of git; app/slices.ts calls it once at start. */
export function registerGitSlice(): void {
  addSlice<GitSlice>('git', () => ({ graphCompare: null }));
}
