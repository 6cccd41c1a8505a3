// The terminal panel inside the bottom panel's Terminal tab: the active group's panes
// side by side with their dividers, the list of terminals, the find bar, and the
// toolbar that the bottom panel shows beside its tabs.

import {
  ChevronDown,
  Columns2,
  Eraser,
  FolderInput,
  Maximize2,
  Minimize2,
  Pencil,
  Pin,
  PinOff,
  Play,
  Plus,
  Search,
  Trash2,
  X,
  ArrowUp,
  ArrowDown,
} from 'lucide-react';
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import { useShallow } from 'zustand/react/shallow';
import { displayKeys, getCommand, isEnabled, runCommand } from '../app/commands';
import { showPanel } from '../app/panels';
import { baseName } from '../core/paths';
import { appStore } from '../core/store';
import { rootFolders } from '../files';
import {
  activateTerminal,
  focusTerminal,
  installedShells,
  killPanelTerminal,
  newPanelTerminal,
  renameTerminal,
  splitTerminal,
  startRenaming,
  stepTerminal,
  stopFinding,
} from './panel';
import { MENU_SEPARATOR, PopupMenu, type MenuAnchor, type MenuItem as PopupItem } from '../app/ui/PopupMenu';
import { viewHandle } from './sessions';
import { DIVIDER_KEY_STEP, moveDivider, shownGroup, type PanelTerminal } from './state';
import { dragFrom } from './drag';
import { TerminalMount } from './TerminalMount';
import type { ShellInfo } from './api';

/** A tip with the command's key chord appended in parentheses when it has one. */
export function tipWithKeys(tip: string, commandId: string): string {
  const keys = getCommand(commandId)?.keys;
  return keys ? `${tip} (${displayKeys(keys)})` : tip;
}

function commandEntry(id: string, label?: string): PopupItem {
  const command = getCommand(id);
  return {
    label: label ?? command?.dynamicTitle?.() ?? command?.title ?? id,
    hint: command?.keys ? displayKeys(command.keys) : undefined,
    disabled: !command || !isEnabled(command),
    run: () => void runCommand(id),
  };
}

function ToolButton({
  tip,
  label,
  onClick,
  disabled,
  children,
  pressed,
}: {
  tip: string;
  label?: string;
  onClick: (e: ReactMouseEvent<HTMLButtonElement>) => void;
  disabled?: boolean;
  children: ReactNode;
  pressed?: boolean;
}) {
  return (
    <button
      type="button"
      className="icon-btn xs terminal-tool"
      title={tip}
      aria-label={label ?? tip}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

type OpenMenu = { kind: 'new' | 'run'; anchor: MenuAnchor } | { kind: 'row'; id: string; anchor: MenuAnchor } | null;

/** The Terminal tab's buttons, drawn in the bottom panel's tab row. */
export function TerminalToolbar() {
  const any = appStore((s) => s.terminals.list.length > 0);
  const pinned = appStore((s) => s.terminalPinned);
  const maximized = appStore((s) => s.terminals.restoreHeight !== null);
  const folders = appStore(useShallow((s) => rootFolders(s)));
  const [menu, setMenu] = useState<OpenMenu>(null);
  const [shells, setShells] = useState<ShellInfo[]>([]);
  const closeMenu = useCallback(() => setMenu(null), []);
  const below = (e: ReactMouseEvent<HTMLElement>): MenuAnchor => ({ below: e.currentTarget.getBoundingClientRect() });

  const newMenu: PopupItem[] = [
    ...shells.map((shell) => ({ label: shell.name, run: () => void runCommand('terminal.new', { shell: shell.id }) })),
    MENU_SEPARATOR,
    ...(folders.length > 1
      ? [
          ...folders.map((folder) => ({
            label: `In ${baseName(folder) || folder}`,
            run: () => void runCommand('terminal.new', { folder }),
          })),
          MENU_SEPARATOR,
        ]
      : []),
    { label: 'New Terminal as an Editor Tab', run: () => void runCommand('terminal.newTab') },
    { label: 'Terminal Settings…', run: () => showPanel('settings') },
  ];
  const runMenu: PopupItem[] = [
    commandEntry('terminal.runSelection', 'Run Selected Text'),
    commandEntry('terminal.runFile', 'Run Active File'),
    MENU_SEPARATOR,
    commandEntry('terminal.cdToFile', 'Go to Folder of Active File'),
    commandEntry('terminal.pastePath', 'Paste Path of Active File'),
  ];

  return (
    <div className="terminal-toolbar" role="toolbar" aria-label="Terminal">
      <span className="terminal-split-button">
        <button
          type="button"
          className="terminal-new"
          title={tipWithKeys('New terminal with the shell set in Settings', 'terminal.new')}
          onClick={() => void runCommand('terminal.new')}
        >
          <Plus size={14} aria-hidden="true" />
          <span>New</span>
        </button>
        <ToolButton
          tip="New terminal with another shell, in another folder, or as an editor tab"
          label="More ways to open a terminal"
          onClick={(e) => {
            const anchor = below(e);
            void installedShells().then((list) => {
              setShells(list);
              setMenu({ kind: 'new', anchor });
            });
          }}
        >
          <ChevronDown size={14} aria-hidden="true" />
        </ToolButton>
      </span>
      <ToolButton
        tip={tipWithKeys('Split: another terminal beside this one, same shell and folder (Ctrl+Shift+5 in the terminal)', 'terminal.split')}
        label="Split"
        disabled={!any}
        onClick={() => void runCommand('terminal.split')}
      >
        <Columns2 size={15} aria-hidden="true" />
      </ToolButton>
      <button
        type="button"
        className="terminal-run"
        title="Run text or the file in front, or go to its folder"
        aria-haspopup="menu"
        onClick={(e) => setMenu({ kind: 'run', anchor: below(e) })}
      >
        <Play size={13} aria-hidden="true" />
        <span>Run</span>
        <ChevronDown size={12} aria-hidden="true" />
      </button>
      <ToolButton
        tip={tipWithKeys('Go to the folder of the file in front', 'terminal.cdToFile')}
        label="Go to File's Folder"
        onClick={() => void runCommand('terminal.cdToFile')}
      >
        <FolderInput size={15} aria-hidden="true" />
      </ToolButton>
      <span className="terminal-tool-gap" />
      <ToolButton
        tip={tipWithKeys("Find in the terminal's text (Ctrl+F in the terminal)", 'terminal.find')}
        label="Find"
        disabled={!any}
        onClick={() => void runCommand('terminal.find')}
      >
        <Search size={15} aria-hidden="true" />
      </ToolButton>
      <ToolButton
        tip={tipWithKeys('Clear the screen and the scrollback', 'terminal.clear')}
        label="Clear"
        disabled={!any}
        onClick={() => void runCommand('terminal.clear')}
      >
        <Eraser size={15} aria-hidden="true" />
      </ToolButton>
      <ToolButton
        tip={tipWithKeys('Rename this terminal (F2 in the list)', 'terminal.rename')}
        label="Rename"
        disabled={!any}
        onClick={() => void runCommand('terminal.rename')}
      >
        <Pencil size={15} aria-hidden="true" />
      </ToolButton>
      <ToolButton
        tip={tipWithKeys('Kill this terminal: ends the shell and everything it started', 'terminal.kill')}
        label="Kill"
        disabled={!any}
        onClick={() => void runCommand('terminal.kill')}
      >
        <Trash2 size={15} aria-hidden="true" />
      </ToolButton>
      <span className="terminal-tool-gap" />
      <ToolButton
        tip={tipWithKeys(
          pinned
            ? 'Unpin the terminal panel (it no longer opens when Ombrix starts, and closes with its last terminal)'
            : 'Pin the terminal panel (open it with a terminal when Ombrix starts, and keep it open when the last terminal ends)',
          'terminal.pin',
        )}
        label={pinned ? 'Unpin' : 'Pin'}
        pressed={pinned}
        onClick={() => void runCommand('terminal.pin')}
      >
        {pinned ? <PinOff size={15} aria-hidden="true" /> : <Pin size={15} aria-hidden="true" />}
      </ToolButton>
      <ToolButton
        tip={tipWithKeys(maximized ? "Restore the panel's size" : 'Maximize the panel', 'terminal.maximize')}
        label={maximized ? 'Restore' : 'Maximize'}
        onClick={() => void runCommand('terminal.maximize')}
      >
        {maximized ? <Minimize2 size={15} aria-hidden="true" /> : <Maximize2 size={15} aria-hidden="true" />}
      </ToolButton>
      {menu && menu.kind !== 'row' && (
        <PopupMenu
          anchor={menu.anchor}
          items={menu.kind === 'new' ? newMenu : runMenu}
          label={menu.kind === 'new' ? 'More ways to open a terminal' : 'Run'}
          className="terminal-menu"
          onClose={closeMenu}
        />
      )}
    </div>
  );
}

function FindBar() {
  const activeId = appStore((s) => s.terminals.activeId);
  const [text, setText] = useState('');
  const [missing, setMissing] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), []);

  const find = (backwards: boolean, incremental = false) => {
    if (!activeId || text === '') {
      setMissing(false);
      return;
    }
    const found = viewHandle(activeId)?.find(text, backwards, incremental) ?? false;
    setMissing(!found);
  };
  useEffect(() => {
    if (!activeId) return;
    if (text === '') {
      viewHandle(activeId)?.clearFind();
      setMissing(false);
      return;
    }
    setMissing(!(viewHandle(activeId)?.find(text, true, true) ?? false));
  }, [text, activeId]);

  return (
    <div className={`terminal-find${missing ? ' no-match' : ''}`} role="search">
      <input
        ref={field}
        className="input"
        aria-label="Find in terminal"
        placeholder="Find in terminal"
        value={text}
        spellCheck={false}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            find(!e.shiftKey);
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            stopFinding();
          }
        }}
      />
      {missing && <span className="terminal-find-none">Not found</span>}
      <ToolButton tip="Previous match (Enter)" onClick={() => find(true)}>
        <ArrowUp size={14} aria-hidden="true" />
      </ToolButton>
      <ToolButton tip="Next match (Shift+Enter)" onClick={() => find(false)}>
        <ArrowDown size={14} aria-hidden="true" />
      </ToolButton>
      <ToolButton tip="Close (Escape)" onClick={() => stopFinding()}>
        <X size={14} aria-hidden="true" />
      </ToolButton>
    </div>
  );
}

function Divider({ left, right, panes }: { left: PanelTerminal; right: PanelTerminal; panes: () => HTMLElement | null }) {
  const widths = (): [number, number] => {
    const root = panes();
    const l = root?.querySelector<HTMLElement>(`[data-pane="${left.id}"]`);
    const r = root?.querySelector<HTMLElement>(`[data-pane="${right.id}"]`);
    return [l?.getBoundingClientRect().width ?? 0, r?.getBoundingClientRect().width ?? 0];
  };
  const apply = (sizes: [number, number]) =>
    appStore.getState().setTerminals((t) => ({
      list: t.list.map((term) =>
        term.id === left.id ? { ...term, size: sizes[0] } : term.id === right.id ? { ...term, size: sizes[1] } : term,
      ),
    }));
  const startDrag = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const w = widths();
    const sizes: [number, number] = [left.size, right.size];
    const target = e.currentTarget;
    target.classList.add('dragging');
    dragFrom(
      e,
      (dx) => apply(moveDivider(sizes, w, dx)),
      () => target.classList.remove('dragging'),
    );
  };
  return (
    <div
      className="terminal-divider"
      role="separator"
      aria-orientation="vertical"
      tabIndex={0}
      title="Drag to resize. Double-click for equal widths."
      aria-label={`Resize ${left.name} and ${right.name}`}
      onPointerDown={startDrag}
      onDoubleClick={() =>
        appStore.getState().setTerminals((t) => ({
          list: t.list.map((term) => (term.group === left.group ? { ...term, size: 1 } : term)),
        }))
      }
      onKeyDown={(e) => {
        if (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight') return;
        e.preventDefault();
        apply(moveDivider([left.size, right.size], widths(), e.key === 'ArrowLeft' ? -DIVIDER_KEY_STEP : DIVIDER_KEY_STEP));
      }}
    />
  );
}

function Panes({ visible }: { visible: boolean }) {
  const list = appStore((s) => s.terminals.list);
  const activeId = appStore((s) => s.terminals.activeId);
  const group = shownGroup({ list, activeId });
  const shownIds = new Set(group.map((t) => t.id));
  const ref = useRef<HTMLDivElement>(null);
  const panes = useCallback(() => ref.current, []);
  const ordered: ReactNode[] = [];
  // Every terminal keeps its place in the page; only the active group is displayed.
  list.forEach((term) => {
    const shown = shownIds.has(term.id);
    const at = group.findIndex((t) => t.id === term.id);
    if (shown && at > 0) ordered.push(<Divider key={`d-${term.id}`} left={group[at - 1]} right={term} panes={panes} />);
    ordered.push(
      <div
        key={term.id}
        data-pane={term.id}
        className={`terminal-pane${term.id === activeId && group.length > 1 ? ' active' : ''}`}
        hidden={!shown}
        style={{ flexGrow: term.size }}
        onMouseDown={() => {
          if (appStore.getState().terminals.activeId !== term.id) activateTerminal(term.id);
        }}
      >
        <TerminalMount id={term.id} visible={visible && shown} />
      </div>,
    );
  });
  return (
    <div ref={ref} className="terminal-panes">
      {ordered}
    </div>
  );
}

function rowTip(term: PanelTerminal): string {
  const lines = [term.name, term.cwd];
  if (term.exitCode !== undefined) lines.push(`Ended with exit code ${term.exitCode}. Press Enter in the terminal to start it again.`);
  return lines.join('\n');
}

function RenameField({ term }: { term: PanelTerminal }) {
  const [text, setText] = useState(term.name);
  const done = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  const commit = () => {
    if (done.current) return;
    done.current = true;
    renameTerminal(term.id, text);
  };
  return (
    <input
      ref={field}
      className="input terminal-rename"
      aria-label={`Rename ${term.name}`}
      value={text}
      maxLength={200}
      spellCheck={false}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
          e.preventDefault();
          commit();
          focusTerminal(term.id);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          done.current = true;
          appStore.getState().setTerminals({ renaming: null });
        }
      }}
    />
  );
}

function TerminalList() {
  const list = appStore((s) => s.terminals.list);
  const activeId = appStore((s) => s.terminals.activeId);
  const renaming = appStore((s) => s.terminals.renaming);
  const [menu, setMenu] = useState<OpenMenu>(null);
  const closeMenu = useCallback(() => setMenu(null), []);

  const onKeyDown = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    if (renaming) return;
    const id = activeId;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const t = appStore.getState().terminals;
      if (t.list.length === 0) return;
      const at = t.list.findIndex((term) => term.id === t.activeId);
      const next = t.list[(at + (e.key === 'ArrowDown' ? 1 : -1) + t.list.length) % t.list.length];
      activateTerminal(next.id);
    } else if (e.key === 'Enter' && id) {
      e.preventDefault();
      focusTerminal(id);
    } else if (e.key === 'F2' && id) {
      e.preventDefault();
      startRenaming(id);
    } else if (e.key === 'Delete' && id) {
      e.preventDefault();
      killPanelTerminal(id);
    }
  };

  const groupSize = (group: number) => list.filter((t) => t.group === group).length;
  const groupMark = (term: PanelTerminal, index: number): string => {
    if (groupSize(term.group) < 2) return '';
    const prev = list[index - 1];
    const next = list[index + 1];
    const first = !prev || prev.group !== term.group;
    const last = !next || next.group !== term.group;
    return first ? ' group-first' : last ? ' group-last' : ' group-middle';
  };

  const rowMenu = (id: string): PopupItem[] => [
    { label: 'Rename…', run: () => startRenaming(id) },
    { label: 'Split', run: () => void splitTerminal(id) },
    { label: 'Clear', run: () => viewHandle(id)?.clear() },
    MENU_SEPARATOR,
    { label: 'Kill', run: () => killPanelTerminal(id) },
    { label: 'Kill All Terminals', run: () => void runCommand('terminal.killAll') },
  ];

  return (
    <div
      className="terminal-list"
      role="listbox"
      aria-label="Terminals"
      tabIndex={0}
      aria-activedescendant={activeId ? `row-${activeId}` : undefined}
      onKeyDown={onKeyDown}
    >
      {list.map((term, i) => (
        <div
          key={term.id}
          id={`row-${term.id}`}
          role="option"
          aria-selected={term.id === activeId}
          className={`terminal-row${term.id === activeId ? ' active' : ''}${groupMark(term, i)}${term.exitCode !== undefined ? ' ended' : ''}`}
          title={rowTip(term)}
          onClick={() => activateTerminal(term.id)}
          onDoubleClick={() => startRenaming(term.id)}
          onContextMenu={(e) => {
            e.preventDefault();
            activateTerminal(term.id);
            setMenu({ kind: 'row', id: term.id, anchor: { x: e.clientX, y: e.clientY } });
          }}
        >
          {renaming === term.id ? (
            <RenameField term={term} />
          ) : (
            <>
              <span className="terminal-row-name">{term.name}</span>
              <span className="terminal-row-where">
                {term.exitCode !== undefined ? `exit ${term.exitCode}` : baseName(term.cwd) || term.cwd}
              </span>
              <span className="terminal-row-buttons">
                <ToolButton
                  tip="Split: another terminal beside this one"
                  onClick={(e) => {
                    e.stopPropagation();
                    void splitTerminal(term.id);
                  }}
                >
                  <Columns2 size={13} aria-hidden="true" />
                </ToolButton>
                <ToolButton
                  tip="Kill this terminal"
                  onClick={(e) => {
                    e.stopPropagation();
                    killPanelTerminal(term.id);
                  }}
                >
                  <Trash2 size={13} aria-hidden="true" />
                </ToolButton>
              </span>
            </>
          )}
        </div>
      ))}
      {menu && menu.kind === 'row' && (
        <PopupMenu anchor={menu.anchor} items={rowMenu(menu.id)} label="Terminal" className="terminal-menu" onClose={closeMenu} />
      )}
    </div>
  );
}

/** The Terminal tab's body. */
export function TerminalPanel({ visible }: { visible: boolean }) {
  const count = appStore((s) => s.terminals.list.length);
  const finding = appStore((s) => s.terminals.finding);
  return (
    <div className="terminal-panel">
      {count === 0 ? (
        <div className="terminal-empty">
          <p>No terminal is open.</p>
          <button type="button" className="btn" onClick={() => void newPanelTerminal()}>
            New Terminal
          </button>
        </div>
      ) : (
        <>
          <div className="terminal-main">
            {finding && <FindBar />}
            <Panes visible={visible} />
          </div>
          <TerminalList />
        </>
      )}
    </div>
  );
}

export { stepTerminal };
