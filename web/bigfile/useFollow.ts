// Follow mode of the large-file viewer: while on, the file is polled once a second;
// lines it grew by are drawn and the view sticks to the end; a file rewritten in
// place (a rotated log) is reopened by the documents. Unsaved changes end it.

import { useEffect, useRef, useState, type MutableRefObject } from 'react';
import { bus } from '../core/bus';
import { appStore } from '../core/store';
import { fs, type DocumentRecord } from '../files';
import { big } from './api';
import type { BigAppended, Listeners } from './controller';
import { BIG_RELOAD_EVENT } from './events';
import { followBlock } from './guards';
import type { PageCache } from './pageCache';
import { PAGE_LINES, type Viewport } from './viewport';

const FOLLOW_POLL_MS = 1000;

/** What follow mode reads and changes of the viewer's mount. */
export interface FollowCore {
  cache: PageCache;
  stick: boolean;
  model: Viewport;
  appended: Listeners<[BigAppended]>;
}

export interface FollowOptions {
  doc: DocumentRecord;
  bigId: number;
  core: FollowCore;
  /** The tab holds unsaved changes. */
  dirty: boolean;
  setTop: (top: number) => void;
  /** Tells the viewer that pages were dropped from its cache. */
  dropped: () => void;
  lineCountRef: MutableRefObject<number>;
}

export interface Follow {
  following: boolean;
  /** Whether follow mode is on now, for callbacks that outlive a render. */
  followingRef: MutableRefObject<boolean>;
  /** Turns follow mode on or off; `fromCommand` says why it cannot be turned on. */
  toggleFollow: (fromCommand: boolean) => void;
}

const tabOf = (id: string) => appStore.getState().docs.find((d) => d.id === id);
const toast = (message: string, kind: 'info' | 'warning', ms?: number) => appStore.getState().toast(message, kind, ms);

export function useFollow({ doc, bigId, core, dirty, setTop, dropped, lineCountRef }: FollowOptions): Follow {
  const [following, setFollowing] = useState(false);
  const followingRef = useRef(false);

  const stopFollowing = () => {
    followingRef.current = false;
    setFollowing(false);
    if (tabOf(doc.id)?.following) appStore.getState().updateDoc(doc.id, { following: undefined });
  };

  const toggleFollow = (fromCommand: boolean) => {
    if (followingRef.current) {
      stopFollowing();
      return;
    }
    const now = tabOf(doc.id);
    if (!now) return;
    const reason = followBlock(now);
    if (reason) {
      if (fromCommand) toast(reason, 'info', 4000);
      return;
    }
    followingRef.current = true;
    setFollowing(true);
    appStore.getState().updateDoc(doc.id, { following: true });
    core.stick = true;
    setTop(core.model.maxTop);
  };

  useEffect(() => {
    if (!following) return;
    let busy = false;
    let alive = true;
    const timer = setInterval(() => {
      if (busy) return;
      busy = true;
      const before = lineCountRef.current;
      big.follow(bigId).then(
        async (result) => {
          busy = false;
          if (!alive || !followingRef.current) return;
          const now = tabOf(doc.id);
          if (!now) return;
          if (result.appended === 'grew') {
            const oldLast = Math.max(0, before - 1);
            for (let page = Math.floor(oldLast / PAGE_LINES); page <= Math.floor((result.info.totalLines - 1) / PAGE_LINES); page++) {
              core.cache.drop(page);
            }
            dropped();
            appStore.getState().updateDoc(doc.id, { bigInfo: result.info, size: result.info.size });
            if (now.path) {
              fs.stat(now.path).then(
                (stat) => appStore.getState().updateDoc(doc.id, { modifiedMs: stat.modifiedMs }),
                () => undefined,
              );
            }
            core.appended.emit({ fromLine: oldLast + 1, totalLines: result.info.totalLines, filterTotal: result.filterTotal });
            if (core.stick) requestAnimationFrame(() => setTop(core.model.maxTop));
          } else if (result.appended === 'replaced') {
            toast(`${now.name} was rewritten on disk (a rotated log?); reloading.`, 'info', 4000);
            stopFollowing();
            bus.emit(BIG_RELOAD_EVENT, doc.id);
          }
        },
        () => {
          busy = false;
        },
      );
    }, FOLLOW_POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [following, bigId]);

  // Unsaved changes end follow mode: the back end follows only an unedited file.
  useEffect(() => {
    if (dirty && followingRef.current) {
      stopFollowing();
      toast('Follow mode stopped: the file has unsaved changes.', 'info', 4000);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [dirty]);

  return { following, followingRef, toggleFollow };
}
