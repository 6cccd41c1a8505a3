// How the active tab takes the focus. A text tab's focus is its pane's editor;
// a tab of another kind (the large-file viewer, a compare view, a JSON tree)
// registers its own way.
//
// An opening started from a panel (a click in the explorer, a search result
// reached with the keyboard) asks to leave the focus where it is. The request is
// not a time window: an opening can take seconds (a large file, a slow disk),
// and the tab it activates, or a second change it brings (the preview tab it
// replaces closing, a split closing with it), must not pull the focus out of the
// panel the user went on working in. It holds while the focus stays inside the
// panel and ends at the user's next press of a key or a pointer, or when the
// focus moves elsewhere; the panel renews it for the presses it handles itself.
// A focus move an opening promised (a double-click, Enter) is made only when
// the user has pressed nothing since.

/** Keys that are pressed along with others and are no action of their own. */
const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock']);

export class FocusRegistry {
  private focusers = new Map<string, () => void>();
  /** The element the focus is kept in while an opening runs; null when none asked. */
  private keepIn: Element | null = null;
  /** Counts the user's presses of keys and pointers. */
  private presses = 0;

  constructor(target: Window | undefined = typeof window === 'undefined' ? undefined : window) {
    if (!target) return;
    // Capture, so that a press is counted before any handler of the page reacts to it.
    const pressed = (e: Event) => {
      if (e instanceof KeyboardEvent && MODIFIER_KEYS.has(e.key)) return;
      this.presses += 1;
      this.keepIn = null;
    };
    target.addEventListener('pointerdown', pressed, true);
    target.addEventListener('keydown', pressed, true);
    target.addEventListener(
      'focusin',
      (e) => {
        const keep = this.keepIn;
        if (keep && !(e.target instanceof Node && keep.contains(e.target))) this.keepIn = null;
      },
      true,
    );
  }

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

  /** Openings leave the focus inside `holder` (the focused element when not given) until the user acts elsewhere. */
  keepFocusOnNextOpen(holder?: Element | null): void {
    this.keepIn = holder ?? (typeof document === 'undefined' ? null : (document.activeElement ?? document.body));
  }

  /** Whether an opening now leaves the focus where it is: asked for, and the focus still inside the holder. */
  takeKeepFocus(): boolean {
    const keep = this.keepIn;
    if (keep === null || !keep.isConnected) return false;
    return keep.contains(document.activeElement ?? document.body);
  }

  /** Ends a request to keep the focus, for an opening that moves it into the editor. */
  releaseKeepFocus(): void {
    this.keepIn = null;
  }

  /** A mark of the user's presses so far, for `untouchedSince`. */
  pressMark(): number {
    return this.presses;
  }

  /** Whether the user has pressed no key or pointer since the mark was taken. */
  untouchedSince(mark: number): boolean {
    return this.presses === mark;
  }
}
