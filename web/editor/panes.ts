// The two panes of the split editor and the rule for a document both show.
//
// Each pane's view holds its own copy of the state; every text change made in
// one is replayed in the other, and one of them, the owner, keeps the undo
// history. Undo and redo always run in the owner, whose changes are mirrored
// back. Which document a pane shows, and what happens to the state it lets go
// of, is the editor manager's business; this holds the panes and the sharing.

import { Annotation, Transaction } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { mirroredChange } from './transactionMarks';

export type PaneIndex = 0 | 1;

export interface Pane {
  view: EditorView | null;
  docId: string | null;
}

export function otherPane(pane: PaneIndex): PaneIndex {
  return pane === 0 ? 1 : 0;
}

export class PaneSet {
  readonly panes: [Pane, Pane] = [
    { view: null, docId: null },
    { view: null, docId: null },
  ];
  focused: PaneIndex = 0;
  /** For a document both panes show: the pane that keeps its undo history. */
  readonly owner = new Map<string, PaneIndex>();

  /** Pane numbers that show the document, the focused pane first. */
  panesOf(docId: string): PaneIndex[] {
    return [this.focused, otherPane(this.focused)].filter(
      (p) => this.panes[p].view && this.panes[p].docId === docId,
    ) as PaneIndex[];
  }

  viewsOf(docId: string): EditorView[] {
    return this.panesOf(docId).map((p) => this.panes[p].view!);
  }

  paneOf(view: EditorView): PaneIndex | -1 {
    if (this.panes[0].view === view) return 0;
    if (this.panes[1].view === view) return 1;
    return -1;
  }

  /** The view whose undo history serves what `view` shows: the owner pane's when both panes show it. */
  historyView(view: EditorView): EditorView {
    const pane = this.paneOf(view);
    if (pane === -1) return view;
    const docId = this.panes[pane].docId;
    const other = otherPane(pane);
    const otherView = this.panes[other].view;
    if (docId !== null && otherView && this.panes[other].docId === docId && this.owner.get(docId) === other) {
      return otherView;
    }
    return view;
  }

  /** The view a change outside the undo history goes to: the owner's, else any that shows the document. */
  ownerView(docId: string): EditorView | null {
    const owner = this.owner.get(docId);
    if (owner !== undefined && this.panes[owner].docId === docId) return this.panes[owner].view;
    return this.viewsOf(docId)[0] ?? null;
  }

  /** The documents some view shows. */
  shownDocs(): string[] {
    return this.panes.flatMap((p) => (p.view && p.docId !== null ? [p.docId] : []));
  }

  /** Replays a pane's text changes in the other pane when it shows the same document. */
  mirror(pane: PaneIndex, trs: readonly Transaction[]): void {
    const docId = this.panes[pane].docId;
    const other = this.panes[otherPane(pane)];
    if (docId === null || other.docId !== docId || !other.view) return;
    const fromOwner = this.owner.get(docId) === pane;
    for (const tr of trs) {
      if (!tr.docChanged || tr.annotation(mirroredChange)) continue;
      // The owner's history records every change once: a replay into the owner joins it, one out of it does not.
      const toHistory = !fromOwner && tr.annotation(Transaction.addToHistory) !== false;
      const annotations: Annotation<unknown>[] = [mirroredChange.of(true), Transaction.addToHistory.of(toHistory)];
      const userEvent = tr.annotation(Transaction.userEvent);
      if (userEvent !== undefined) annotations.push(Transaction.userEvent.of(userEvent));
      other.view.dispatch({ changes: tr.changes, annotations });
    }
  }
}
