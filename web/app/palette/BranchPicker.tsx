// The palette's "branch" mode: the branch picker. Its rows come from git's picker model for the
// mode in the store (`branchPick`); a "switch" row has a row menu of actions for its branch
// (its button, a right click, Shift+F10 or the menu key). The list draws only the rows in view,
// so that a repository with tens of thousands of branches filters at the speed of typing.

import { MoreHorizontal } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { bus } from '../../core/bus';
import { writeText } from '../../core/shell';
import { appStore } from '../../core/store';
import {
  branchPickView,
  pickerLists,
  pickerPicked,
  pickerRowMenu,
  pickPlaceholder,
  REF_MENU_COMMANDS,
  type BranchEntry,
  type Matcher,
  type PickRow,
  type RefMenu,
  type RefMenuEntry,
} from '../../git';
import { runCommand } from '../commands';
import { service } from '../services';
import { Highlighted, paletteTop } from './CommandPalette';
import { firstEnabled, nextEnabled, ROW_MENU_WIDTH, rowMenuPlace } from './branchRowMenu';
import { fuzzyMatch } from './fuzzy';

/** A row's height in pixels (`.palette .palette-item`), and the rows drawn beyond the view. */
export const BRANCH_ROW_HEIGHT = 32;
const SPARE_ROWS = 8;
const COPIED_MS = 1500;

// The rows are filtered by whether the typed letters occur in order (what the palette's fuzzy
// match requires), against names lower-cased once; the matched letters are found only for the
// rows drawn.
const NO_POSITIONS: readonly number[] = [];
const lowered = new Map<string, string>();
let lastQuery = '';
let lastLower = '';
const match: Matcher = (query, text) => {
  if (query !== lastQuery) {
    lastQuery = query;
    lastLower = query.toLowerCase();
  }
  let lower = lowered.get(text);
  if (lower === undefined) {
    if (lowered.size > 200_000) lowered.clear();
    lower = text.toLowerCase();
    lowered.set(text, lower);
  }
  let at = 0;
  for (let i = 0; i < lastLower.length; i++) {
    at = lower.indexOf(lastLower[i], at);
    if (at < 0) return null;
    at += 1;
  }
  return NO_POSITIONS;
};

interface OpenMenu {
  branch: BranchEntry;
  menu: RefMenu;
  left: number;
  top: number;
  active: number;
}

/** The slice of rows in view of a scrolled list. */
function useVirtualRows(count: number, list: React.RefObject<HTMLDivElement | null>) {
  const [scroll, setScroll] = useState({ top: 0, height: 400 });
  const measure = useCallback(() => {
    const el = list.current;
    if (!el) return;
    const top = el.scrollTop;
    const height = el.clientHeight || 400;
    setScroll((was) => (was.top === top && was.height === height ? was : { top, height }));
  }, [list]);
  useLayoutEffect(measure, [measure, count]);
  const first = Math.max(0, Math.floor(scroll.top / BRANCH_ROW_HEIGHT) - SPARE_ROWS);
  const last = Math.min(count, Math.ceil((scroll.top + scroll.height) / BRANCH_ROW_HEIGHT) + SPARE_ROWS);
  return { first, last, onScroll: measure };
}

function closePalette(): void {
  appStore.getState().set({ palette: null });
  service('focusEditor')?.();
}

/** A press outside the row menu closes it (and only it); with no menu, a press outside the picker closes the palette. */
function usePressAway(
  box: React.RefObject<HTMLDivElement | null>,
  menuBox: React.RefObject<HTMLDivElement | null>,
  menuOpen: boolean,
  closeMenu: () => void,
) {
  useEffect(() => {
    const inside = (ref: React.RefObject<HTMLDivElement | null>, target: EventTarget | null) =>
      target instanceof Node && ref.current?.contains(target) === true;
    const onPress = (e: MouseEvent) => {
      if (menuOpen) {
        if (inside(menuBox, e.target)) return;
        closeMenu();
        if (!inside(box, e.target)) e.stopPropagation();
        return;
      }
      if (!inside(box, e.target)) closePalette();
    };
    window.addEventListener('mousedown', onPress, true);
    return () => window.removeEventListener('mousedown', onPress, true);
  }, [box, menuBox, menuOpen, closeMenu]);
}

export function BranchPicker() {
  const git = appStore((s) => s.git);
  const mode = git.branchPick;
  const request = git.branchPickFor;
  const lists = pickerLists(git);
  const [query, setQueryState] = useState('');
  const [selected, setSelected] = useState(0);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const menuBox = useRef<HTMLDivElement>(null);
  const selectTyped = useRef(false);
  const [top] = useState(paletteTop);

  // Each opening starts afresh: the typed text reset (to the branch's own name when renaming, selected
  // so that typing replaces it), the first row active and no row menu.
  useLayoutEffect(() => {
    const start = mode === 'new-name' ? (request?.target ?? '') : '';
    setQueryState(start);
    setSelected(0);
    setMenu(null);
    selectTyped.current = start !== '';
    input.current?.focus();
  }, [git.branchPickSeq]);
  // The name is selected once the field shows it, and again whenever the field gets the focus
  // back before anything was typed, so that typing replaces it.
  useLayoutEffect(() => {
    const el = input.current;
    if (selectTyped.current && el && el.value === query) el.select();
  });

  const view = useMemo(
    () => branchPickView(mode, request, lists, query, match),
    // The lists are rebuilt from the store on each render; what they hold changes with these.
    [mode, request, git.branches, git.tags, lists.currentBranch, lists.remotes.join('\n'), query],
  );
  const rows = view.rows;
  const virtual = useVirtualRows(rows.length, list);

  const cancel = useCallback(() => {
    if (menu) setMenu(null);
    else closePalette();
  }, [menu]);
  useEffect(() => bus.on('palette.cancel', cancel), [cancel]);

  usePressAway(box, menuBox, menu !== null, () => setMenu(null));

  // The active row stays in view.
  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    const rowTop = selected * BRANCH_ROW_HEIGHT;
    if (rowTop < el.scrollTop) el.scrollTop = rowTop;
    else if (rowTop + BRANCH_ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = rowTop + BRANCH_ROW_HEIGHT - el.clientHeight;
    virtual.onScroll();
  }, [selected, rows]);

  const setQuery = (text: string) => {
    selectTyped.current = false;
    setQueryState(text);
    setSelected(0);
    setMenu(null);
  };

  const choose = (row: PickRow | undefined) => {
    if (!row) return;
    closePalette();
    pickerPicked();
    void runCommand(row.command, row.arg);
  };

  const openMenu = (branch: BranchEntry, x: number, y: number) => {
    const refMenu = pickerRowMenu(branch, appStore.getState().git);
    if (!refMenu || refMenu.entries.length === 0) return;
    const place = rowMenuPlace(x, y, { width: window.innerWidth, height: window.innerHeight });
    setMenu({ branch, menu: refMenu, ...place, active: firstEnabled(refMenu.entries) });
  };

  const openMenuAtRow = (index: number) => {
    const row = rows[index];
    if (!row?.branch) return;
    const el = list.current?.querySelector<HTMLElement>(`[data-row="${index}"]`);
    const rect = el?.getBoundingClientRect();
    if (!rect) return;
    openMenu(row.branch, rect.right - ROW_MENU_WIDTH, rect.bottom);
  };

  const runEntry = (entry: RefMenuEntry, branch: BranchEntry) => {
    if (entry.disabled !== null) return;
    setMenu(null);
    closePalette();
    if (entry.id === 'copy') {
      writeText(branch.name)
        .then(() => appStore.getState().toast('Copied the branch name', 'success', COPIED_MS))
        .catch(() => undefined);
      return;
    }
    const command = REF_MENU_COMMANDS[entry.id];
    if (!command) return;
    pickerPicked();
    void runCommand(command, { name: branch.name });
  };

  const onMenuKey = (e: KeyboardEvent<HTMLInputElement>, open: OpenMenu) => {
    const entries = open.menu.entries;
    const move = (step: 1 | -1) => {
      e.preventDefault();
      const at = nextEnabled(entries, open.active, step);
      if (at >= 0) setMenu({ ...open, active: at });
    };
    if (e.key === 'ArrowDown' || (e.key === 'Tab' && !e.shiftKey)) move(1);
    else if (e.key === 'ArrowUp' || (e.key === 'Tab' && e.shiftKey)) move(-1);
    else if (e.key === 'Enter') {
      e.preventDefault();
      const entry = entries[open.active];
      if (entry) runEntry(entry, open.branch);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setMenu(null);
    } else if ((e.key === 'F10' && e.shiftKey) || e.key === 'ContextMenu') e.preventDefault();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (menu) {
      onMenuKey(e, menu);
      return;
    }
    const n = rows.length;
    const move = (to: number) => {
      e.preventDefault();
      setSelected(to);
    };
    if ((e.key === 'ArrowDown' || (e.key === 'Tab' && !e.shiftKey)) && n > 0) move((selected + 1) % n);
    else if ((e.key === 'ArrowUp' || (e.key === 'Tab' && e.shiftKey)) && n > 0) move((selected - 1 + n) % n);
    else if (e.key === 'PageDown' && n > 0) move(Math.min(n - 1, selected + 10));
    else if (e.key === 'PageUp' && n > 0) move(Math.max(0, selected - 10));
    else if (e.key === 'Tab') e.preventDefault();
    else if ((e.key === 'F10' && e.shiftKey) || e.key === 'ContextMenu') {
      e.preventDefault();
      openMenuAtRow(selected);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      choose(rows[selected]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      cancel();
    }
  };

  const placeholder = pickPlaceholder(mode, request, lists.currentBranch);
  const shown = rows.slice(virtual.first, virtual.last);

  return (
    <div className="overlay palette-overlay" style={{ paddingTop: top }}>
      <div ref={box} className="palette branch-picker" role="dialog" aria-label="Branch picker">
        <input
          ref={input}
          autoFocus
          className="input"
          value={query}
          placeholder={placeholder}
          aria-label={placeholder}
          spellCheck={false}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
          onFocus={(e) => selectTyped.current && e.currentTarget.select()}
          onBlur={() => setTimeout(() => appStore.getState().palette !== null && input.current?.focus(), 0)}
        />
        {view.note !== null && <div className="branch-picker-note">{view.note}</div>}
        {rows.length === 0 ? (
          <div className="palette-empty">{view.empty}</div>
        ) : (
          <div ref={list} className="palette-list branch-picker-list" role="listbox" aria-label={placeholder} onScroll={virtual.onScroll}>
            <div className="branch-picker-spacer" style={{ height: rows.length * BRANCH_ROW_HEIGHT }}>
              {shown.map((row, k) => {
                const i = virtual.first + k;
                return (
                  <BranchRow
                    key={row.key}
                    row={row}
                    query={query.trim()}
                    index={i}
                    active={i === selected}
                    menuOpen={menu !== null && row.branch === menu.branch}
                    onHover={() => !menu && setSelected(i)}
                    onChoose={() => choose(row)}
                    onMenu={(x, y) => {
                      setSelected(i);
                      if (row.branch) openMenu(row.branch, x, y);
                    }}
                  />
                );
              })}
            </div>
          </div>
        )}
        {menu && (
          <RowMenu
            refBox={menuBox}
            open={menu}
            onHover={(i) => menu.menu.entries[i].disabled === null && setMenu({ ...menu, active: i })}
            onRun={(entry) => runEntry(entry, menu.branch)}
          />
        )}
      </div>
    </div>
  );
}

interface BranchRowProps {
  row: PickRow;
  query: string;
  index: number;
  active: boolean;
  menuOpen: boolean;
  onHover: () => void;
  onChoose: () => void;
  onMenu: (x: number, y: number) => void;
}

function BranchRow({ row, query, index, active, menuOpen, onHover, onChoose, onMenu }: BranchRowProps) {
  const branch = row.branch;
  const positions = row.fixed || query === '' ? NO_POSITIONS : (fuzzyMatch(query, row.title)?.positions ?? NO_POSITIONS);
  const onContextMenu = (e: ReactMouseEvent) => {
    e.preventDefault();
    if (branch) onMenu(e.clientX, e.clientY);
  };
  return (
    <div
      className={`palette-item branch-row${active ? ' active' : ''}${menuOpen ? ' menu-open' : ''}`}
      role="option"
      aria-selected={active}
      data-row={index}
      style={{ top: index * BRANCH_ROW_HEIGHT }}
      onMouseMove={() => !active && onHover()}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onChoose}
      onContextMenu={onContextMenu}
    >
      <span className="palette-title">
        {row.category !== '' && <span className="cat">{`${row.category}: `}</span>}
        <Highlighted text={row.title} positions={positions} />
      </span>
      {branch && (
        <button
          type="button"
          className="icon-btn branch-row-actions"
          aria-label={`Actions for ${branch.name}`}
          title="Rename, push, delete… (Shift+F10)"
          tabIndex={-1}
          onClick={(e) => {
            e.stopPropagation();
            const rect = e.currentTarget.closest('.branch-row')!.getBoundingClientRect();
            onMenu(rect.right - ROW_MENU_WIDTH, rect.bottom);
          }}
        >
          <MoreHorizontal size={16} aria-hidden="true" />
        </button>
      )}
    </div>
  );
}

interface RowMenuProps {
  refBox: React.RefObject<HTMLDivElement | null>;
  open: OpenMenu;
  onHover: (index: number) => void;
  onRun: (entry: RefMenuEntry) => void;
}

function RowMenu({ refBox, open, onHover, onRun }: RowMenuProps) {
  return (
    <div
      ref={refBox}
      className="ctx-menu branch-row-menu"
      role="menu"
      aria-label={`Actions for ${open.branch.name}`}
      style={{ left: open.left, top: open.top, width: ROW_MENU_WIDTH }}
      onMouseDown={(e) => e.preventDefault()}
    >
      {open.menu.entries.map((entry, i) => (
        <div key={entry.id} className="branch-row-menu-entry">
          {entry.group && <div className="menu-sep" role="separator" />}
          <button
            type="button"
            role="menuitem"
            tabIndex={-1}
            className={`palette-item${i === open.active ? ' active' : ''}${entry.danger ? ' danger' : ''}`}
            title={entry.disabled ?? entry.title}
            disabled={entry.disabled !== null}
            aria-disabled={entry.disabled !== null}
            onMouseMove={() => onHover(i)}
            onClick={() => onRun(entry)}
          >
            <span className="menu-label">{entry.label}</span>
          </button>
        </div>
      ))}
    </div>
  );
}
