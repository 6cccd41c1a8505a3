// The editable range as the back end answers it.

/** One commit of the editable range, newest first. */
export interface HistoryCommit {
  sha: string;
  short: string;
  summary: string;
  message: string;
  author: string;
  email: string;
  time: number;
  parents: string[];
  pushed: boolean;
}

export interface HistoryRange {
  branch: string | null;
  tip: string;
  operation: string | null;
  onBranch: boolean;
  commits: HistoryCommit[];
  total: number;
  base: { sha: string; short: string; summary: string } | null;
  pushedOn: string | null;
}

/** "{n} commit" or "{n} commits". */
export function commitsText(n: number): string {
  return `${n} commit${n === 1 ? '' : 's'}`;
}
