// The question before a history rewrite and the notice after it. Every notice names the
// tip the branch was at, so the old commits can always be found again.

import { commitsText, type HistoryCommit } from './records';
import type { PlanLine } from './planRows';

export type RewriteKind = 'undo' | 'reword' | 'drop' | 'squash' | 'plan';

export interface RewriteQuestion {
  title: string;
  text: string;
  button: string;
  danger: boolean;
}

const MOST_LINES = 12;

const commitLabel = (c: { short: string; summary: string }): string => `${c.short} "${c.summary}"`;

function shownLines(items: readonly string[]): string {
  const shown = items.slice(0, MOST_LINES);
  if (items.length > MOST_LINES) shown.push(`and ${items.length - MOST_LINES} more`);
  return shown.join('\n');
}

function whatText(line: PlanLine): string {
  switch (line.what) {
    case 'kept':
      return 'new id';
    case 'moved':
      return 'moved, new id';
    case 'reworded':
      return `reworded to "${line.detail ?? ''}"`;
    case 'takes':
      return 'takes in the commits folded into it';
    case 'squashed':
      return `folded into ${line.detail ?? ''}`;
    case 'fixup':
      return `folded into ${line.detail ?? ''}, its message discarded`;
    default:
      return 'dropped';
  }
}

export function planLineText(line: PlanLine): string {
  return `${line.commit.short}  ${line.commit.summary} (${whatText(line)})`;
}

function newIdsText(lines: readonly PlanLine[], branch: string): string {
  const head =
    lines.length === 1 ? `${commitsText(1)} on ${branch} gets a new id:` : `${commitsText(lines.length)} on ${branch} get new ids:`;
  return `${head}\n\n${shownLines(lines.map(planLineText))}`;
}

export interface RewriteQuestionInput {
  kind: RewriteKind;
  branch: string;
  /** The short id of the tip the question shows. */
  tip: string;
  commit: { short: string; summary: string; pushed: boolean } | null;
  parent: { short: string; summary: string } | null;
  lines: readonly PlanLine[];
  /** The short id of the commit below the plan, when it has one. */
  below: string | null;
  pushedOn: string | null;
}

export function rewriteQuestion(q: RewriteQuestionInput): RewriteQuestion {
  const commit = q.commit ? commitLabel(q.commit) : '';
  let title: string;
  let text: string;
  let button: string;
  let danger = false;
  const kept = q.lines.filter((l) => l.what !== 'dropped');
  switch (q.kind) {
    case 'undo':
      title = 'Undo the last commit?';
      text = `${commit} leaves ${q.branch}. Its changes stay staged and your files are not touched.`;
      button = 'Undo Commit';
      break;
    case 'reword':
      title = 'Reword this commit?';
      text = q.lines.length <= 1 ? `${q.commit?.short ?? ''} gets the new message and a new id. No other commit changes.` : newIdsText(q.lines, q.branch);
      button = 'Reword';
      break;
    case 'drop':
      title = 'Drop this commit?';
      text = `${commit} and its changes are removed from ${q.branch}. They are not kept anywhere in your files.\n\n${
        kept.length > 0 ? newIdsText(kept, q.branch) : 'No other commit changes.'
      }`;
      button = 'Drop Commit';
      danger = true;
      break;
    case 'squash':
      title = 'Squash into the parent?';
      text = `${commit} is folded into ${q.parent ? commitLabel(q.parent) : 'its parent'}.\n\n${newIdsText(q.lines, q.branch)}`;
      button = 'Squash';
      break;
    default: {
      const n = q.lines.length;
      title = `Rewrite ${commitsText(n)} on ${q.branch}?`;
      text = shownLines(q.lines.map(planLineText));
      button = `Rewrite ${n} Commit${n === 1 ? '' : 's'}`;
    }
  }
  const singleDrop = q.kind === 'drop' && kept.length === 0;
  const appended: string[] = [];
  if (q.kind !== 'undo') appended.push(`${q.branch} is now at ${q.tip}: Reset ${q.branch} to Here on that commit puts it back.`);
  if (q.kind !== 'undo' && !singleDrop && q.below) appended.push(`${q.below} and earlier commits are not changed.`);
  if (appended.length > 0) text += `\n\n${appended.join('\n')}`;
  if (q.kind !== 'undo' && !(q.kind === 'reword' && q.lines.length <= 1) && !singleDrop)
    text +=
      '\n\nIf a commit conflicts while it is replayed, the rewrite stops and Source Control shows the files to resolve; Abort there brings everything back.';

  const pushed: { short: string; summary: string }[] =
    q.kind === 'undo' ? (q.commit?.pushed ? [q.commit] : []) : q.lines.filter((l) => l.commit.pushed).map((l) => l.commit);
  if (pushed.length > 0) {
    const where = q.pushedOn ?? 'a remote branch';
    const n = q.lines.length;
    const first =
      q.kind === 'undo' || n <= 1
        ? 'This commit is'
        : pushed.length === n
          ? `All ${n} commits are`
          : `${pushed.length} of the ${n} commits ${pushed.length > 1 ? 'are' : 'is'}`;
    const them = pushed.length > 1 ? 'them' : 'it';
    text =
      `${first} already on ${where}:\n\n${shownLines(pushed.map((c) => `${c.short}  ${c.summary}`))}\n\n` +
      `Anyone who has pulled ${them} will have to repair their copy. A normal Push will be refused afterwards and Ombrix will then offer Force Push. Revert This Commit… is the safe way to undo a pushed commit.\n\n` +
      text;
    title = 'Rewrite commits that are already pushed?';
    button = q.kind === 'undo' ? 'Undo Pushed Commit' : 'Rewrite Pushed Commits';
    danger = true;
  }
  return { title, text, button, danger };
}

export interface RewriteDone {
  kind: RewriteKind;
  branch: string;
  /** The full id of the tip before the rewrite. */
  oldTip: string;
  count: number;
  summary: string;
  parentSummary: string;
  /** Set when pushed commits were rewritten. */
  pushed: { upstream: string | null; pushedOn: string | null } | null;
}

/** The notice after a rewrite; it names the old tip by its full id, so nothing is lost. */
export function rewriteDoneText(d: RewriteDone): string {
  let text: string;
  switch (d.kind) {
    case 'undo':
      text = `Undid the last commit: its changes are staged. ${d.branch} was at ${d.oldTip}.`;
      break;
    case 'reword':
      text = `Reworded the commit. ${d.branch} was at ${d.oldTip}.`;
      break;
    case 'drop':
      text = `Dropped "${d.summary}". ${d.branch} was at ${d.oldTip}.`;
      break;
    case 'squash':
      text = `Squashed "${d.summary}" into "${d.parentSummary}". ${d.branch} was at ${d.oldTip}.`;
      break;
    default:
      text = `Rewrote ${commitsText(d.count)} on ${d.branch}. It was at ${d.oldTip}.`;
  }
  if (d.pushed) {
    text += d.pushed.upstream
      ? ` ${d.pushed.upstream} still has the old commits: use Force Push… in Source Control to replace them.`
      : ` ${d.pushed.pushedOn ?? 'The remote branch'} still has the old commits.`;
  }
  return text;
}

/** The moved notice: the branch changed between the question and the run. */
export function movedText(branch: string, fromList: boolean): string {
  return fromList
    ? `${branch} has changed since this list was opened. Nothing was rewritten.`
    : `${branch} has changed since you started. Nothing was rewritten.`;
}

export type { HistoryCommit };
