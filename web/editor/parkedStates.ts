// The whole state of every open text document that no pane shows, with its
// scroll offset: a tab switch swaps a parked state into a view, so undo
// history, folds and marks survive it.

import type { EditorState, TransactionSpec } from '@codemirror/state';

export class ParkedStates {
  private states = new Map<string, EditorState>();
  private scroll = new Map<string, number>();

  get(docId: string): EditorState | undefined {
    return this.states.get(docId);
  }

  scrollOf(docId: string): number {
    return this.scroll.get(docId) ?? 0;
  }

  park(docId: string, state: EditorState, scrollTop?: number): void {
    this.states.set(docId, state);
    if (scrollTop !== undefined) this.scroll.set(docId, scrollTop);
  }

  /** Takes a parked document out, for a view to show; its state is undefined if it had none. */
  take(docId: string): { state: EditorState | undefined; scrollTop: number } {
    const out = { state: this.states.get(docId), scrollTop: this.scrollOf(docId) };
    this.states.delete(docId);
    this.scroll.delete(docId);
    return out;
  }

  /** Applies a spec to a parked document; false when it is not parked. */
  update(docId: string, spec: TransactionSpec): boolean {
    const state = this.states.get(docId);
    if (!state) return false;
    this.states.set(docId, state.update(spec).state);
    return true;
  }

  /** Applies a spec to every parked document. */
  updateAll(spec: TransactionSpec): void {
    for (const [docId, state] of this.states) this.states.set(docId, state.update(spec).state);
  }

  ids(): IterableIterator<string> {
    return this.states.keys();
  }

  forget(docId: string): void {
    this.states.delete(docId);
    this.scroll.delete(docId);
  }
}
