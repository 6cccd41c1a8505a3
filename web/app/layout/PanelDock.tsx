// The panel dock: one frame per side panel, created once and kept for the window's
// life (showing and hiding only changes classes, so a panel keeps its fields, lists
// and scroll position), and the closing of the floating panel by a press elsewhere.
// A panel's content is drawn when the panel is first shown, or once the start-up has
// finished and the page is idle, whichever comes first: the start draws only what it
// shows.

import { useEffect, useLayoutEffect, useReducer, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { Pin, PinOff, PanelLeftClose } from 'lucide-react';
import { useShallow } from 'zustand/react/shallow';
import { connectionState } from '../../core/shell';
import { appStore } from '../../core/store';
import {
  closePanel,
  dragPanelWidth,
  floatCloseOn,
  floatingPanel,
  isAutoDocked,
  isDocked,
  isPanelShown,
  isPinned,
  onPanelRegistered,
  panelContent,
  panelWidth,
  PANELS,
  setPinned,
  settingsPanelWidth,
} from '../panels';
import { service } from '../services';
import { afterFirstFrame, whenIdle } from '../../core/firstFrame';
import { PANEL_IDS, type PanelId } from './state';

function saveSession(): void {
  service('saveSession')?.();
}

// The panels whose content is drawn; each enters once and stays.
const drawnPanels = new Set<PanelId>();
const drawnListeners = new Set<() => void>();
let backgroundDrawing = false;

function drawPanel(id: PanelId): void {
  if (drawnPanels.has(id)) return;
  drawnPanels.add(id);
  for (const listener of [...drawnListeners]) listener();
}

/** Draws the hidden panels' content one per idle moment, after the first painted frame (the start-up calls it once it has finished). */
export function drawHiddenPanelsLater(): void {
  if (backgroundDrawing) return;
  backgroundDrawing = true;
  const next = () => {
    const id = PANEL_IDS.find((p) => !drawnPanels.has(p));
    // Without the program there is no code to fetch: the rest waits until a panel is shown.
    if (id === undefined || connectionState() !== 'open') return;
    drawPanel(id);
    whenIdle(next);
  };
  void afterFirstFrame().then(() => whenIdle(next));
}

/** Whether the panel's content is drawn: from its first showing on. */
function usePanelDrawn(id: PanelId, shown: boolean): boolean {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    drawnListeners.add(redraw);
    return () => void drawnListeners.delete(redraw);
  }, []);
  if (shown) drawnPanels.add(id);
  return drawnPanels.has(id);
}

function Resizer({ id }: { id: PanelId }) {
  const [dragging, setDragging] = useState(false);
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = panelWidth(appStore.getState(), id);
    setDragging(true);
    const move = (m: globalThis.PointerEvent) => {
      const width = dragPanelWidth(id, startWidth + m.clientX - startX, window.innerWidth);
      const s = appStore.getState();
      s.set({ panelWidths: { ...s.panelWidths, [id]: width } });
    };
    const up = () => {
      setDragging(false);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      saveSession();
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  return <div className={`sidebar-resizer${dragging ? ' dragging' : ''}`} onPointerDown={onPointerDown} />;
}

export function SidePanel({ id }: { id: PanelId }) {
  const [shown, docked, pinned, autoDocked, width, order, pinnedCount] = appStore(
    useShallow((s) => [
      isPanelShown(s, id),
      isDocked(s, id),
      isPinned(s, id),
      isAutoDocked(s, id),
      panelWidth(s, id),
      s.pinnedPanels.indexOf(id),
      s.pinnedPanels.length,
    ]),
  );
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  useEffect(() => onPanelRegistered(redraw), []);
  const drawn = usePanelDrawn(id, shown);
  const Content = drawn ? panelContent(id) : undefined;
  const { title } = PANELS[id];

  // The Settings panel opens at a share of the window each time it is shown, before it is painted.
  useLayoutEffect(() => {
    if (id !== 'settings' || !shown) return;
    const s = appStore.getState();
    s.set({ panelWidths: { ...s.panelWidths, settings: settingsPanelWidth(window.innerWidth) } });
  }, [id, shown]);

  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    if (e.key !== 'Escape' || e.defaultPrevented || docked) return;
    appStore.getState().set({ sidebarVisible: false });
    service('focusEditor')?.();
  };

  const classes = ['sidebar', `panel-${id}`, docked ? 'docked' : 'floating'];
  if (!shown) classes.push('hidden');
  const flexOrder = pinned ? order : autoDocked ? pinnedCount : undefined;

  return (
    <aside
      className={classes.join(' ')}
      data-panel={id}
      aria-label={`${title} panel`}
      style={{ width, order: flexOrder }}
      onKeyDown={onKeyDown}
    >
      {pinned && (
        <span className="panel-pin-badge" title={`${title} panel is pinned`} aria-hidden="true">
          <Pin size={9} strokeWidth={2.4} />
        </span>
      )}
      {Content ? <Content /> : <div className="sidebar-header"><span className="sidebar-title">{title}</span></div>}
      <button
        type="button"
        className={`icon-btn xs sidebar-pin${pinned ? ' on' : ''}`}
        title={
          pinned
            ? `Unpin ${title} panel (it closes when you click the editor)`
            : `Pin ${title} panel (keep it open beside the editor)`
        }
        aria-pressed={pinned}
        onClick={() => {
          setPinned(id, !pinned);
          saveSession();
        }}
      >
        {pinned ? <PinOff size={14} aria-hidden="true" /> : <Pin size={14} aria-hidden="true" />}
      </button>
      <button
        type="button"
        className="icon-btn xs sidebar-close"
        title={pinned ? `Close ${title} panel (unpins it)` : `Close ${title} panel`}
        aria-label={pinned ? `Close ${title} panel (unpins it)` : `Close ${title} panel`}
        onClick={() => closePanel(id)}
      >
        <PanelLeftClose size={15} aria-hidden="true" />
      </button>
      <Resizer id={id} />
    </aside>
  );
}

/** Hides the floating panel on a press in the editor area, the bars or a docked panel. */
function useFloatClosing(): void {
  const floating = appStore(floatingPanel);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    if (floating === null) return;
    const hide = () => appStore.getState().set({ sidebarVisible: false });
    const onPress = (e: MouseEvent) => {
      const how = floatCloseOn(e.target instanceof Element ? e.target : null);
      if (how === 'now') hide();
      else if (how === 'after-click') {
        // The pressed control acts first, while the panel is still shown.
        window.addEventListener(
          'mouseup',
          () => {
            timer.current = setTimeout(hide, 0);
          },
          { capture: true, once: true },
        );
      }
    };
    window.addEventListener('mousedown', onPress, true);
    return () => window.removeEventListener('mousedown', onPress, true);
  }, [floating]);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
}

export function PanelDock() {
  useFloatClosing();
  return (
    <div className="panel-dock">
      {PANEL_IDS.map((id) => (
        <SidePanel key={id} id={id} />
      ))}
    </div>
  );
}
