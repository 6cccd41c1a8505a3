// What other parts of the git interface hand to the comparison flows: the commit
// graph tab, the branch picker, the comparison of one working-tree change and the
// editor's change markers. An empty slot means that part is not in the build; the
// commands that need it are then disabled.

import type { EditorState } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import type { StatusFile } from './status';

/** One change of a text against the last commit, by its 1-based first and last line. */
export interface EditorChange {
  kind: string;
  firstLine: number;
  lastLine: number;
}

/** The change markers of the text editors. */
export interface ChangeMarkers {
  changes: (state: EditorState) => readonly EditorChange[];
  /** Opens the change's inline peek at a 1-based line. */
  peek: (view: EditorView, line: number) => void;
  revert: (view: EditorView, change: EditorChange) => void;
}

/** Where a branch comparison starts from when it is not HEAD of the current repository. */
export interface CompareOrigin {
  root: string;
  sha: string;
}

export interface RevisionSlots {
  /** Opens (or shows) the commit graph tab of a repository. */
  openGraph: (root: string) => unknown;
  /** Opens the branch picker; a picked branch runs "git.compareBranchPick" with its name. */
  pickCompareBranch: (origin: CompareOrigin | null) => unknown;
  /** Opens the comparison of one working-tree change, staged or not. */
  openChangeCompare: (file: StatusFile, staged: boolean) => unknown;
  changeMarkers: ChangeMarkers;
}

const slots: Partial<RevisionSlots> = {};

/** Fills slots; a later call replaces what it names. */
export function provideRevisionSlots(part: Partial<RevisionSlots>): void {
  Object.assign(slots, part);
}

export function revisionSlot<K extends keyof RevisionSlots>(name: K): RevisionSlots[K] | undefined {
  return slots[name];
}
