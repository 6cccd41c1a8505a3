// The first painted frame for the frame's components: the parts the first frame hides
// are drawn right after it.

import { useEffect, useState } from 'react';
import { afterFirstFrame, firstFramePainted } from '../../core/firstFrame';

/** False until the first frame is painted, then true for good. */
export function useAfterFirstFrame(): boolean {
  const [done, setDone] = useState(firstFramePainted);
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
