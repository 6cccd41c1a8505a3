// What a comparison of two revisions (or a revision and the working tree) says and
// how it is turned: the records the back end answers, which side is shown where,
// the pane's texts, the pair of commits picked in the graph, and the timing that
// tells a file row's single click from its double click.

import { baseName } from '../core/paths';
import type { GraphCommit } from './api';

/** The working tree as the second side of a pair picked in the graph. */
export const WORKTREE = 'worktree';

/** One changed file of a comparison or a commit. */
export interface ChangedFile {
  path: string;
  rel: string;
  status: string;
  origRel: string | null;
}

/** What `git.diffFiles` answers. */
export interface DiffFilesResult {
  left: GraphCommit;
  /** Null when the right side is the working tree. */
  right: GraphCommit | null;
  head: string | null;
  files: ChangedFile[];
  insertions: number;
  deletions: number;
  ahead: number;
  behind: number;
  untracked: number;
}

/** The display names of the two sides. */
export interface CompareNames {
  first?: string | null;
  second?: string | null;
}

/** "1 file", "2 files". */
export function countPhrase(n: number, word: string, plural = `${word}s`): string {
  return `${n} ${n === 1 ? word : plural}`;
}

/** Whether the sides come exchanged by default: the side that has commits the other lacks goes right. */
export function shouldFlipCompare(ahead: number, behind: number, pickedInGraph: boolean): boolean {
  if (behind === 0) return false;
  if (ahead === 0) return true;
  return pickedInGraph;
}

/** A changed file as seen from the other side. */
export function flipChangedFile(file: ChangedFile): ChangedFile {
  if (file.status === 'A') return { ...file, status: 'D' };
  if (file.status === 'D') return { ...file, status: 'A' };
  if (file.origRel === null) return file;
  const root = file.path.endsWith(file.rel) ? file.path.slice(0, file.path.length - file.rel.length) : '';
  return { ...file, rel: file.origRel, origRel: file.rel, path: root + file.origRel };
}

/** The result with its two sides exchanged. */
export function flipCompareResult(result: DiffFilesResult): DiffFilesResult {
  if (!result.right) return result;
  return {
    ...result,
    left: result.right,
    right: result.left,
    insertions: result.deletions,
    deletions: result.insertions,
    ahead: result.behind,
    behind: result.ahead,
    files: result.files.map(flipChangedFile),
  };
}

/** The result as the pane shows it, and whether it was exchanged (the pane then exchanges the names too). */
export function orientCompareResult(
  result: DiffFilesResult,
  pickedInGraph: boolean,
  swapped: boolean,
): { result: DiffFilesResult; flipped: boolean } {
  const flipped = result.right !== null && shouldFlipCompare(result.ahead, result.behind, pickedInGraph) !== swapped;
  return { result: flipped ? flipCompareResult(result) : result, flipped };
}

/** The pair after a commit is picked in the graph. */
export function nextComparePair(
  pair: { first: string | null; second: string | null },
  picked: string,
): { first: string | null; second: string | null } {
  if (pair.first === null) return { first: picked, second: null };
  if (picked === pair.first) {
    return { first: pair.second !== null && pair.second !== WORKTREE ? pair.second : null, second: null };
  }
  if (picked === pair.second) return { first: pair.first, second: null };
  return { first: pair.first, second: picked };
}

/** The pane's title: "<left> ↔ <right>", a side's name after its short hash. */
export function comparePaneTitle(leftShort: string, rightShort: string | null, names: CompareNames): string {
  const side = (short: string, name: string | null | undefined) => (name ? `${short} ${name}` : short);
  const right = rightShort === null ? 'Working tree' : side(rightShort, names.second);
  return `${side(leftShort, names.first)} ↔ ${right}`;
}

/**
 * How far the two sides have diverged, without the final stop. `right` is null for the
 * working tree, whose files stand on `head` (null before the first commit).
 */
export function divergenceText(left: string, right: string | null, ahead: number, behind: number, head: string | null): string {
  const commits = (n: number) => countPhrase(n, 'commit');
  if (right === null) {
    if (head === null) return '';
    if (ahead === 0 && behind === 0) return `${left} is the commit you are on`;
    if (ahead > 0 && behind > 0) {
      return `Your files are on ${head}, which has ${commits(ahead)} that ${left} does not; ${left} has ${behind} that ${head} does not`;
    }
    if (behind > 0) return `Your files are on ${head}, ${commits(behind)} behind ${left}`;
    return `Your files are on ${head}, ${commits(ahead)} ahead of ${left}`;
  }
  if (ahead === 0 && behind === 0) return '';
  if (ahead > 0 && behind > 0) return `${right} has ${commits(ahead)} that ${left} does not; ${left} has ${behind} that ${right} does not`;
  if (behind > 0) return `${left} is ${commits(behind)} ahead of ${right}`;
  return `${right} is ${commits(ahead)} ahead of ${left}`;
}

/** "2 files changed, 3 insertions(+), 1 deletion(-)"; empty for no files. */
export function diffStatText(files: number, insertions: number, deletions: number): string {
  if (files === 0) return '';
  let text = `${countPhrase(files, 'file')} changed`;
  if (insertions > 0) text += `, ${countPhrase(insertions, 'insertion')}(+)`;
  if (deletions > 0) text += `, ${countPhrase(deletions, 'deletion')}(-)`;
  return text;
}

/** What the pane says in place of the list when no file differs. */
export function noDifferenceText(result: DiffFilesResult, names: CompareNames): string {
  const leftShort = result.left.short;
  if (!result.right) return `No differences: your files match ${leftShort}.`;
  if (result.right.sha === result.left.sha) {
    if (result.left.refs.includes('HEAD')) {
      return `No differences: ${names.second || names.first || leftShort} is the commit you are on.`;
    }
    return `No differences: both sides are the commit ${leftShort}.`;
  }
  return `No differences: the files of ${leftShort} and ${result.right.short} are identical.`;
}

/** The note on untracked files that a working-tree comparison leaves out. */
export function untrackedNote(n: number): string {
  if (n === 0) return '';
  return `${countPhrase(n, 'untracked file')} ${n === 1 ? 'is' : 'are'} not compared.`;
}

/** "a.txt @ 1a2b3c4". */
export function revisionFileLabel(path: string, short: string): string {
  return `${path.slice(path.lastIndexOf('/') + 1)} @ ${short}`;
}

/** The word of a change's status letter. */
export function compareStatusWord(status: string): string {
  switch (status) {
    case 'U':
      return 'conflict';
    case '?':
      return 'untracked';
    case 'A':
      return 'added';
    case 'D':
      return 'deleted';
    case 'R':
    case 'C':
      return 'renamed';
    default:
      return 'modified';
  }
}

/** The name of a path: its last component. */
export function nameOf(path: string): string {
  return baseName(path);
}

/** The left side of a branch comparison made from where the branch split off. */
export function splitName(branch: string): string {
  return `where ${branch} split off`;
}

/** The notice when a split-off comparison finds no common history. */
export function noSharedHistoryText(branch: string, leftName: string | null): string {
  return `${branch} and ${leftName || 'this commit'} share no history: comparing the two tips.`;
}

// A file row's single click acts after this long, unless a double click comes first.
export const ROW_CLICK_MS = 300;
let pendingClick: ReturnType<typeof setTimeout> | null = null;

function cancelPendingClick(): void {
  if (pendingClick !== null) clearTimeout(pendingClick);
  pendingClick = null;
}

/** A single click on a file row: its action runs a moment later; the clicks of a double click are ignored. */
export function scheduleRowClick(event: { detail: number }, action: () => void): void {
  if (event.detail > 1) return;
  cancelPendingClick();
  pendingClick = setTimeout(() => {
    pendingClick = null;
    action();
  }, ROW_CLICK_MS);
}

/** A double click on a file row: the single click's action never runs; this one runs now. */
export function runRowDoubleClick(action: () => void): void {
  cancelPendingClick();
  action();
}
