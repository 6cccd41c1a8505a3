// The moment after the window's first painted frame, and idle moments after it: the start
// draws what that frame shows, and what it hides (the editor behind the welcome screen,
// the panels' contents, code fetched ahead of its first use) comes after it.

let painted = false;
let waiting: Promise<void> | null = null;

/** Settles once the first frame after the call's first use is painted. */
export function afterFirstFrame(): Promise<void> {
  waiting ??= new Promise<void>((resolve) => {
    // A task posted from the frame's callback runs once that frame is painted.
    requestAnimationFrame(() =>
      setTimeout(() => {
        painted = true;
        resolve();
      }, 0),
    );
  });
  return waiting;
}

/** Whether that frame has been painted. */
export function firstFramePainted(): boolean {
  return painted;
}

/** Runs `run` in the browser's next idle moment (within a second), or soon where idle time is not told. */
export function whenIdle(run: () => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(run, { timeout: 1_000 });
  else setTimeout(run, 50);
}
