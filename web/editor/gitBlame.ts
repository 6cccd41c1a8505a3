// Inline blame: who last changed the cursor's line and when, shown in muted text
// after the line's end. The git module hands in the answer of the back end; the
// first edit drops it until the next answer comes.

import { StateEffect, StateField, type EditorState, type Extension } from '@codemirror/state';
import { Decoration, EditorView, WidgetType, type DecorationSet } from '@codemirror/view';

/** One commit of a blame answer. */
export interface BlameCommit {
  sha: string;
  short: string;
  author: string;
  email: string;
  /** Unix seconds. */
  time: number;
  summary: string;
  uncommitted: boolean;
}

/** The blame of a text: its commits, and for each line the index of its commit. */
export interface BlameResult {
  commits: BlameCommit[];
  lines: number[];
}

/** Sets the blame of the document, or removes it with null. */
export const setLineBlame = StateEffect.define<BlameResult | null>();

export const lineBlame = StateField.define<BlameResult | null>({
  create: () => null,
  update(value, tr) {
    let next = tr.docChanged ? null : value;
    for (const effect of tr.effects) if (effect.is(setLineBlame)) next = effect.value;
    return next;
  },
});

const AGE_UNITS: ReadonlyArray<[string, number]> = [
  ['year', 31_536_000],
  ['month', 2_592_000],
  ['week', 604_800],
  ['day', 86_400],
  ['hour', 3_600],
  ['minute', 60],
];

/** How long ago a time (Unix seconds) was, seen from now (Unix seconds). */
export function blameAge(time: number, now: number): string {
  const s = Math.max(0, Math.round(now - time));
  for (const [unit, size] of AGE_UNITS) {
    const n = Math.floor(s / size);
    if (n >= 1) return `${n} ${unit}${n === 1 ? '' : 's'} ago`;
  }
  return 'just now';
}

const timeFormat = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });

/** The text after the line and its tooltip. */
export function blameTexts(commit: BlameCommit, now: number): { text: string; title: string } {
  if (commit.uncommitted) return { text: 'You · not committed yet', title: 'This line has changes that are not committed.' };
  return {
    text: `${commit.author}, ${blameAge(commit.time, now)} · ${commit.summary}`,
    title: `${commit.short} ${commit.summary}\n${commit.author} <${commit.email}>\n${timeFormat.format(new Date(commit.time * 1000))}`,
  };
}

class BlameWidget extends WidgetType {
  constructor(readonly commit: BlameCommit) {
    super();
  }
  eq(other: BlameWidget): boolean {
    return other.commit === this.commit;
  }
  toDOM(): HTMLElement {
    const { text, title } = blameTexts(this.commit, Date.now() / 1000);
    const span = document.createElement('span');
    span.className = 'cm-git-blame';
    span.textContent = text;
    span.title = title;
    return span;
  }
  ignoreEvent(): boolean {
    return true;
  }
}

function blameDecorations(state: EditorState): DecorationSet {
  const blame = state.field(lineBlame);
  if (!blame || state.selection.ranges.length !== 1) return Decoration.none;
  const line = state.doc.lineAt(state.selection.main.head);
  const index = blame.lines[line.number - 1];
  const commit = index === undefined ? undefined : blame.commits[index];
  if (!commit) return Decoration.none;
  return Decoration.set([Decoration.widget({ widget: new BlameWidget(commit), side: 1 }).range(line.to)]);
}

/** The inline blame of a text document. */
export const inlineBlame: Extension = [
  lineBlame,
  EditorView.decorations.compute(['selection', lineBlame], blameDecorations),
];
