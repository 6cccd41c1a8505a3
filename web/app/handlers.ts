// The root's page-wide handlers: keys, Ctrl+wheel zoom, the context menu, dropped
// files and the paths of a second start, large-file progress, and the triggers that
// save the session. Each mount of the root installs them and its clean-up removes
// them again.

import { big, type BigProgress } from '../bigfile';
import { listen, onDragDropEvent } from '../core/shell';
import { appStore, type AppState } from '../core/store';
import '../documents';
import '../explorer';
import '../settings';
import { runCommand } from './commands';
import { createKeyRouter } from './keys';
import { service } from './services';
import { errorText } from './startup';
import { wheelZoomSteps, type WheelTravel } from './theme';

// ---------------------------------------------------------------------------
// Opening paths that arrive from outside

let openChain: Promise<void> = Promise.resolve();

/**
 * Opens dropped or handed-over paths one after another, in their order, and after
 * any still opening from an earlier drop. Opening them all at once would let large
 * files' held rests push each other out in the back end, closing tabs again. A path
 * that cannot be opened is reported by the documents; the others still open.
 */
export function openPathsInTurn(paths: readonly string[]): Promise<void> {
  const open = service('openPath');
  if (!open || paths.length === 0) return openChain;
  openChain = openChain.then(async () => {
    for (const path of paths) {
      try {
        await open(path);
      } catch (error) {
        appStore.getState().log(`Could not open ${path}: ${errorText(error)}`, 'error');
      }
    }
  });
  return openChain;
}

// ---------------------------------------------------------------------------
// Large-file progress

export function applyBigProgress(p: BigProgress): void {
  const s = appStore.getState();
  const doc = s.docs.find((d) => d.bigId === p.id);
  if (!doc) return;
  const patch: Partial<typeof doc> = { indexProgress: p };
  if (doc.bigInfo) {
    patch.bigInfo = {
      ...doc.bigInfo,
      totalLines: p.complete ? p.newlines + 1 : p.newlines,
      indexed: p.complete,
      indexMs: null,
    };
  }
  s.updateDoc(doc.id, patch);
  if (!p.complete) return;
  big.info(p.id).then(
    (info) => {
      const now = appStore.getState();
      const still = now.docs.find((d) => d.bigId === p.id);
      if (still) now.updateDoc(still.id, { bigInfo: info });
    },
    () => undefined,
  );
}

// ---------------------------------------------------------------------------
// Session triggers

const SESSION_GROUPS: ReadonlyArray<ReadonlyArray<keyof AppState>> = [
  ['docs', 'activeId', 'split', 'folder', 'extraFolders', 'explorerExpanded'],
  ['pinnedPanels', 'bottomHeight', 'terminalPinned'],
  ['recentFiles', 'recentFolders'],
];

export function onStoreChange(next: AppState, prev: AppState): void {
  const save = service('saveSession');
  if (save) {
    for (const group of SESSION_GROUPS) {
      if (group.some((key) => next[key] !== prev[key])) save();
    }
  }
  // A panel shown as the current one ends the collapse of the docked panels.
  if (
    next.sidebarVisible &&
    next.pinnedHidden &&
    (!prev.sidebarVisible || next.sidebarPanel !== prev.sidebarPanel)
  ) {
    next.set({ pinnedHidden: false });
  }
}

/** During continuous typing the session with the unsaved text is written at least every 10 s. */
export const FORCED_WRITE_MS = 10_000;

// ---------------------------------------------------------------------------
// Wheel and context menu

const ZOOMABLE = '.cm-editor, .bigview, .terminal-view';
const OWN_MENU = 'input, textarea, .cm-content, .selectable, .big-text';

/** The web view's own menu shows only in fields, the editor's text and selectable text. */
export function onContextMenu(e: MouseEvent): void {
  const target = e.target instanceof Element ? e.target : null;
  if (target?.closest(OWN_MENU)) return;
  e.preventDefault();
}

function zoomer(now: () => number): (e: WheelEvent) => void {
  let travel: WheelTravel = { travel: 0, at: 0 };
  return (e) => {
    if (!e.ctrlKey || e.altKey || !appStore.getState().settings.wheelZoom) return;
    const target = e.target instanceof Element ? e.target : null;
    if (!target?.closest(ZOOMABLE)) return;
    e.preventDefault();
    const out = wheelZoomSteps(travel, e.deltaY, e.deltaMode, now());
    travel = out.state;
    const command = out.steps > 0 ? 'view.zoomIn' : 'view.zoomOut';
    for (let i = 0; i < Math.abs(out.steps); i++) void runCommand(command);
  };
}

// ---------------------------------------------------------------------------
// Installation

function ignore(): void {}

/** Installs every page-wide handler; answers the clean-up. */
export function installPageHandlers(now: () => number = Date.now): () => void {
  const removers: Array<() => void> = [];
  // A subscription whose promise settles after the clean-up is ended at once.
  let alive = true;
  const subscribed = (p: Promise<() => void>) => {
    p.then((off) => (alive ? removers.push(off) : off()), ignore);
  };

  const onKeyDown = createKeyRouter(now);
  window.addEventListener('keydown', onKeyDown, true);
  removers.push(() => window.removeEventListener('keydown', onKeyDown, true));

  subscribed(big.onProgress(applyBigProgress));
  subscribed(listen<unknown>('open-paths', (e) => {
    const paths = Array.isArray(e.payload) ? e.payload.filter((p): p is string => typeof p === 'string') : [];
    void openPathsInTurn(paths);
  }));
  subscribed(onDragDropEvent((e) => {
    if (e.payload?.type === 'drop') void openPathsInTurn(e.payload.paths ?? []);
  }));

  const watch = service('installExternalChangeWatch');
  if (watch) removers.push(watch());

  removers.push(appStore.subscribe(onStoreChange));

  window.addEventListener('contextmenu', onContextMenu);
  removers.push(() => window.removeEventListener('contextmenu', onContextMenu));

  const onWheel = zoomer(now);
  window.addEventListener('wheel', onWheel, { capture: true, passive: false });
  removers.push(() => window.removeEventListener('wheel', onWheel, { capture: true }));

  const onDocUpdate = service('onDocUpdate');
  if (onDocUpdate) {
    let lastForced = now();
    removers.push(
      onDocUpdate((docId, length) => {
        const doc = appStore.getState().docs.find((d) => d.id === docId);
        const keeps = service('sessionKeepsText');
        if (!doc || !keeps?.({ ...doc, dirty: true }, length)) return;
        if (now() - lastForced > FORCED_WRITE_MS) {
          lastForced = now();
          void service('flushSession')?.();
        } else service('saveSession')?.();
      }),
    );
  }

  return () => {
    alive = false;
    for (const remove of removers.splice(0)) remove();
  };
}
