// The moment after the window's first painted frame: the start draws what that frame
// shows, and the parts it hides (the editor behind the welcome screen, the panels'
// contents) are drawn right after it.

import { useEffect, useState } from 'react';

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

/** False until the first frame is painted, then true for good. */
export function useAfterFirstFrame(): boolean {
  const [done, setDone] = useState(painted);
  useEffect(() => {
    if (done) return;
    let live = true;
    void afterFirstFrame().then(() => live && setDone(true));
    return () => {
      live = false;
    };
  }, [done]);
  return done;
}
