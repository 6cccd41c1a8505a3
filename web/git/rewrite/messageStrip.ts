// The band above the commit graph in which the new message of a reword or of a squash into
// the parent is typed: its state, its first text and when its button may submit.

import type { HistoryCommit } from './records';

export type MessageKind = 'reword' | 'squash';

/** An open strip: the commit, its parent for a squash (null for a reword), and the first text. */
export interface MessageStripState {
  kind: MessageKind;
  commit: HistoryCommit;
  parent: HistoryCommit | null;
  initial: string;
}

/** The strip for what `loadEditCommit` answered. */
export function messageStrip(kind: MessageKind, commit: HistoryCommit, parent: HistoryCommit | null): MessageStripState {
  const initial = kind === 'squash' && parent ? `${parent.message.trim()}\n\n${commit.message.trim()}` : commit.message;
  return { kind, commit, parent: kind === 'squash' ? parent : null, initial };
}

export function stripLabel(s: MessageStripState): string {
  return s.kind === 'reword' ? `New message for ${s.commit.short}:` : `Message for ${s.parent?.short ?? ''} + ${s.commit.short}:`;
}

export function stripBoxLabel(kind: MessageKind): string {
  return kind === 'reword' ? 'New commit message' : 'Message of the combined commit';
}

export function stripButton(kind: MessageKind): { label: string; tip: string } {
  return kind === 'reword'
    ? { label: 'Reword', tip: 'Reword (Ctrl+Enter); asks first' }
    : { label: 'Squash', tip: 'Squash (Ctrl+Enter); asks first' };
}

/** Whether the text may be submitted: not empty, and for a reword not the commit's own message. */
export function stripTextReady(s: MessageStripState, text: string): boolean {
  const typed = text.trim();
  if (typed === '') return false;
  return s.kind === 'squash' || typed !== s.commit.message.trim();
}
