// How the active tab takes the focus. A text tab's focus is its pane's editor;
// a tab of another kind (the large-file viewer, a compare view, a JSON tree)
// registers its own way. A short keep-focus window lets an opening started from
// a panel (a search result, the explorer) leave the focus where it is.

/** How long after `keepFocusOnNextOpen` an opening keeps the focus where it is. */
export const KEEP_FOCUS_MS = 1_500;

export class FocusRegistry {
  private focusers = new Map<string, () => void>();
  private keepFocusUntil = 0;

  /** A tab of another kind registers how it takes the focus; answers the removal. */
  register(docId: string, fn: () => void): () => void {
    this.focusers.set(docId, fn);
    return () => {
      if (this.focusers.get(docId) === fn) this.focusers.delete(docId);
    };
  }

  focuserOf(docId: string | null): (() => void) | undefined {
    return docId !== null ? this.focusers.get(docId) : undefined;
  }

  keepFocusOnNextOpen(): void {
    this.keepFocusUntil = Date.now() + KEEP_FOCUS_MS;
  }

  /** Whether the window is open; it closes either way. */
  takeKeepFocus(): boolean {
    const keep = Date.now() < this.keepFocusUntil;
    this.keepFocusUntil = 0;
    return keep;
  }
}
