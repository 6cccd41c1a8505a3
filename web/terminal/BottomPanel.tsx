// The bottom panel: the Console, Problems and Terminal tabs, the Terminal tab's tools,
// the close button and the drag edge that sets the panel's height.

import { Ban, X } from 'lucide-react';
import { useSyncExternalStore, type ComponentType, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { displayKeys, getCommand, runCommand } from '../app/commands';
import { clampBottomHeight } from '../app/panels';
import { appStore } from '../core/store';
import { dragFrom } from './drag';
import { TerminalPanel, TerminalToolbar } from './TerminalPanel';
import './terminal.css';

type BottomTab = 'console' | 'problems' | 'terminal';

/** What the Problems tab shows, as the language-server client provides it. */
export interface ProblemsView {
  List: ComponentType;
  /** The number of errors and warnings over all tabs. */
  useCount: () => number;
}

const NO_SERVER_TEXT =
  'Problems from language servers appear here. Open a file in a supported language (Settings › Languages › Code intelligence).';
let problems: ProblemsView | null = null;
const problemsListeners = new Set<() => void>();

/** The language-server client hands in its Problems list and count. */
export function provideProblemsView(view: ProblemsView): void {
  problems = view;
  for (const listener of [...problemsListeners]) listener();
}

function subscribeProblems(listener: () => void): () => void {
  problemsListeners.add(listener);
  return () => problemsListeners.delete(listener);
}

function useProblems(): ProblemsView | null {
  return useSyncExternalStore(subscribeProblems, () => problems);
}

function ProblemsCount({ view }: { view: ProblemsView }) {
  const count = view.useCount();
  return count > 0 ? <span className="bottom-count">{count}</span> : null;
}

function ConsoleList() {
  const lines = appStore((s) => s.consoleLines);
  if (lines.length === 0) return <div className="bottom-empty">Script output and messages appear here.</div>;
  return (
    <div className="console-lines" role="log">
      {lines.map((line) => (
        <div key={line.id} className={`console-line ${line.kind}`}>
          <span className="console-time">{new Date(line.ts).toLocaleTimeString()}</span>
          <span className="console-text">{line.text}</span>
        </div>
      ))}
    </div>
  );
}

function startResize(e: ReactPointerEvent<HTMLDivElement>): void {
  if (e.button !== 0) return;
  e.preventDefault();
  const startHeight = appStore.getState().bottomHeight;
  // Dragging the edge forgets the height Maximize would restore.
  appStore.getState().setTerminals({ restoreHeight: null });
  dragFrom(e, (_dx, dy) =>
    appStore.getState().set({ bottomHeight: clampBottomHeight(startHeight - dy, window.innerHeight) }),
  );
}

export function BottomPanel() {
  const tab = appStore((s) => s.bottomTab) as BottomTab;
  const terminals = appStore((s) => s.terminals.list.length);
  const view = useProblems();
  const choose = (next: BottomTab) => {
    if (next === 'terminal' && terminals === 0) {
      void runCommand('terminal.toggle');
      return;
    }
    appStore.getState().set({ bottomTab: next });
  };
  const keys = (id: string) => {
    const k = getCommand(id)?.keys;
    return k ? ` (${displayKeys(k)})` : '';
  };
  const tabButton = (id: BottomTab, label: string, extra?: ReactNode, tip?: string) => (
    <button
      type="button"
      role="tab"
      aria-selected={tab === id}
      className={`bottom-tab${tab === id ? ' active' : ''}`}
      title={tip}
      onClick={() => choose(id)}
    >
      {label}
      {extra}
    </button>
  );
  return (
    <div className="bottom-panel" data-tab={tab}>
      <div className="bottom-resizer" aria-hidden="true" onPointerDown={startResize} />
      <div className="bottom-tabs">
        <div className="bottom-tab-list" role="tablist" aria-label="Bottom panel">
          {tabButton('console', 'Console')}
          {tabButton('problems', 'Problems', view ? <ProblemsCount view={view} /> : null)}
          {tabButton(
            'terminal',
            'Terminal',
            terminals > 1 ? <span className="bottom-count">{terminals}</span> : null,
            `Terminal${keys('terminal.toggle')}`,
          )}
        </div>
        <div className="bottom-actions">
          {tab === 'terminal' && <TerminalToolbar />}
          {tab === 'console' && (
            <button
              type="button"
              className="icon-btn xs"
              title="Clear console"
              aria-label="Clear console"
              onClick={() => appStore.getState().clearConsole()}
            >
              <Ban size={14} aria-hidden="true" />
            </button>
          )}
          <button
            type="button"
            className="icon-btn xs"
            title={`Close panel${keys('view.togglePanel')}`}
            aria-label="Close panel"
            onClick={() => appStore.getState().set({ bottomVisible: false })}
          >
            <X size={15} aria-hidden="true" />
          </button>
        </div>
      </div>
      <div className="bottom-body" hidden={tab !== 'console'}>
        <ConsoleList />
      </div>
      <div className="bottom-body" hidden={tab !== 'problems'}>
        {view ? <view.List /> : <div className="bottom-empty">{NO_SERVER_TEXT}</div>}
      </div>
      <div className="bottom-body terminal-body" hidden={tab !== 'terminal'}>
        <TerminalPanel visible={tab === 'terminal'} />
      </div>
    </div>
  );
}
