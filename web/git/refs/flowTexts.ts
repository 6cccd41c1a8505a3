// The words of the branch and tag flows: their questions and their notices. Pure builders, so
// that each text can be checked on its own.

import { countText } from '../texts';
import { remoteAddressLabel } from './pushRules';
import type { BranchInfo, PushRefResult } from './records';

/** One notice: its text, kind and time on screen. */
export interface Notice {
  text: string;
  kind: 'info' | 'success' | 'error';
  ms: number;
}

/** One question: its title, text and the label (and danger) of its confirming choice. */
export interface Question {
  title: string;
  text: string;
  confirm: string;
  danger: boolean;
  /** The label of the choice that declines; "Cancel" unless said. */
  decline: string;
}

export const DONE_MS = 4000;
export const ERROR_MS = 12000;

const done = (text: string, kind: 'success' | 'info' = 'success'): Notice => ({ text, kind, ms: DONE_MS });

export const BUSY_NOTICE: Notice = { text: 'Another git action is running.', kind: 'info', ms: 3000 };
export const NO_REMOTE_NOTICE: Notice = { text: 'This repository has no remote yet. Add one in Source Control.', kind: 'info', ms: 4000 };
export const COPIED_NOTICE: Notice = { text: 'Copied the branch name', kind: 'success', ms: 1500 };

/** The marker git's delete answers with for a branch that is not merged. */
export function isNotMerged(error: string): boolean {
  return error.replace(/^Error: /, '').trim() === 'NOT_MERGED';
}

const is = (n: number) => (n === 1 ? 'is' : 'are');
const itThey = (n: number) => (n === 1 ? 'it' : 'them');

/** Where a branch's commits are measured against. */
export function basePhrase(info: Pick<BranchInfo, 'base' | 'baseSha'>): string {
  if (info.base) return `"${info.base}"`;
  return info.baseSha ? `the commit you are on (${info.baseSha})` : 'the commit you are on';
}

export function onBranchNotice(name: string): Notice {
  return { text: `You are on ${name}. Switch to another branch first.`, kind: 'info', ms: 5000 };
}

export function deleteQuestion(name: string, info: BranchInfo): Question {
  const base = basePhrase(info);
  const tail = 'The branch on a remote, if there is one, is not touched.';
  const n = info.unmerged;
  const text =
    n === 0
      ? `All its commits are in ${base}, so nothing is lost. ${tail}`
      : `${countText(n, 'commit')} on "${name}" ${is(n)} not in ${base}: you are asked once more before ${n === 1 ? 'it is' : 'they are'} lost. ${tail}`;
  return { title: `Delete branch "${name}"?`, text, confirm: 'Delete Branch', danger: false, decline: 'Cancel' };
}

export function forceDeleteQuestion(name: string, info: BranchInfo): Question {
  const base = basePhrase(info);
  const tail = `Its last commit is ${info.sha}, should you need it back.`;
  const n = info.unmerged;
  if (n === 0) {
    return {
      title: `Delete "${name}" anyway?`,
      text: `git does not consider "${name}" merged into ${base}. Deleting the branch may leave commits on no branch. ${tail}`,
      confirm: 'Delete Anyway',
      danger: true,
      decline: 'Cancel',
    };
  }
  const count = countText(n, 'commit');
  return {
    title: `Delete "${name}" and lose ${count}?`,
    text: `${count} on "${name}" ${is(n)} not in ${base}. Deleting the branch leaves ${itThey(n)} on no branch. ${tail}`,
    confirm: 'Delete Anyway',
    danger: true,
    decline: 'Cancel',
  };
}

export function deletedBranchNotice(name: string, answer: string): Notice {
  return done(`Deleted branch ${name}${answer.trim() !== '' ? ` (was ${answer.trim()})` : ''}`);
}

export function renamedNotice(name: string, to: string, tracks: string, remote: string | null): Notice {
  if (tracks === '') return done(`Renamed ${name} to ${to}`);
  return done(`Renamed ${name} to ${to}. It still tracks ${tracks}; the branch on ${remote ?? 'the remote'} keeps its name.`);
}

export function upstreamNotice(name: string, upstream: string | null): Notice {
  return done(upstream === null ? `${name} no longer tracks a remote branch` : `${name} now tracks ${upstream}`);
}

export function pushedBranchNotice(name: string, result: PushRefResult): Notice {
  if (result.upToDate && !result.tracking) return done(`${name} is already up to date on ${result.remote}`, 'info');
  return done(`Pushed ${name} to ${result.remote}${result.tracking ? `; it now tracks ${result.tracking}` : ''}`);
}

/** The error text of a refused push of a branch that was rewritten after it was pushed. */
export function rewrittenPushText(name: string, cleaned: string): string {
  return `${cleaned}\n\n${name} was rewritten after it was pushed: use Git › Force Push (Replace Remote Branch)… instead of pulling.`;
}

/** The question after the remote refused a push; `onBranch` offers a pull, else a switch first. */
export function refusedPushQuestion(name: string, remote: string | null, remoteBranch: string | null, onBranch: boolean, cleaned: string): Question {
  const next = onBranch ? 'Pull, then push again.' : `Switch to "${name}" and pull, then push again.`;
  return {
    title: `${remote ?? 'The remote'} did not accept ${name}`,
    text: `${remoteBranch ?? name} has commits that "${name}" does not have. ${next}\n\n${cleaned}`,
    confirm: onBranch ? 'Pull' : `Switch to ${name}`,
    danger: false,
    decline: 'Close',
  };
}

export function notRemoteBranchNotice(name: string): Notice {
  return { text: `"${name}" is not a branch on a remote of this repository.`, kind: 'error', ms: 6000 };
}

export function defaultBranchNotice(branch: string, remote: string): Notice {
  return { text: `${branch} is ${remote}'s default branch.`, kind: 'info', ms: 5000 };
}

export function remoteDeleteQuestion(branch: string, remote: string, address: string | null, unmerged: number): Question {
  const label = remoteAddressLabel(address);
  let text = `This deletes the branch "${branch}" in the remote repository ${remote}`;
  if (label !== '') text += ` (${label})`;
  text += ', for everyone who uses it. Your local branches are kept.';
  if (unmerged > 0) {
    const n = unmerged;
    text += `\n\n${countText(n, 'commit')} ${is(n)} only on ${remote}/${branch} (as of the last fetch). ${n === 1 ? 'It is' : 'They are'} lost unless someone else has ${itThey(n)}.`;
  }
  return { title: `Delete "${branch}" from ${remote}?`, text, confirm: `Delete from ${remote}`, danger: true, decline: 'Cancel' };
}

export function deletedRemoteNotice(result: PushRefResult): Notice {
  if (result.gone) return done(`${result.branch} was already gone from ${result.remote}`, 'info');
  return done(`Deleted ${result.branch} from ${result.remote}${result.was ? ` (was ${result.was})` : ''}`);
}

export function tagQuestion(name: string, sha: string): Question {
  return {
    title: `Delete tag "${name}"?`,
    text: `Removes the tag from this computer. The commit ${sha} and its branch are not changed. If the tag was pushed, the remote keeps its copy.`,
    confirm: 'Delete Tag',
    danger: false,
    decline: 'Cancel',
  };
}

export function deletedTagNotice(name: string, answer: string): Notice {
  return done(`Deleted tag ${name}${answer.trim() !== '' ? ` (was ${answer.trim()})` : ''}`);
}

export function pushedTagNotice(name: string, result: PushRefResult): Notice {
  if (result.upToDate) return done(`${name} is already on ${result.remote}`, 'info');
  return done(`Pushed tag ${name} to ${result.remote}`);
}

export function tagOnRemoteNotice(remote: string, name: string, cleaned: string): Notice {
  return {
    text: `${remote} already has a tag ${name} on another commit. Ombrix does not overwrite tags on a remote.\n\n${cleaned}`,
    kind: 'error',
    ms: ERROR_MS,
  };
}

/** The notice of any other failure: git's text, cleaned. */
export function errorNotice(cleaned: string): Notice {
  return { text: cleaned, kind: 'error', ms: ERROR_MS };
}
