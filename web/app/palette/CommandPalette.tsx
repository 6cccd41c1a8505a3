// The command palette: one overlay with a text field and a list that serves the
// pickers chosen by the store's `palette` key: run any command, open a file by
// name, jump to a line, choose the language mode, reopen in another encoding.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { bus } from '../../core/bus';
import { appStore } from '../../core/store';
import { activeDoc, ENCODINGS, fs, rootFolders } from '../../files';
import { displayKeys, runCommand, visibleCommands } from '../commands';
import type { PaletteMode } from '../layout/state';
import { stripTitlePrefix } from '../menu/menuModel';
import { service, type GotoTarget } from '../services';
import { fuzzyMatch, matchCommand, matchPath, shiftIndexes } from './fuzzy';
import { BranchPicker } from './BranchPicker';
import { gotoHint, gotoOutOfRange, gotoPlaceholder, parseGotoLine, type GotoScope } from './goto';
import { readRecentCommands, rememberCommand } from './recent';
import './palette.css';

export const GOTO_TOAST_MS = 2_500;
export const FILES_SHOWN = 100;
export const OPEN_FILES_SHOWN = 50;
export const FILE_MATCHES_MAX = 5_000;

interface CommandRow {
  key: string;
  command: { id: string; title: string; category: string; keys: string };
  argument?: unknown;
  positions: number[];
  recent?: boolean;
  label?: string;
}

interface FileRow {
  key: string;
  file: string;
  absolute: boolean;
  positions: number[];
  score: number;
}

type Row = CommandRow | FileRow;

/** The text with every run of matched characters in bold. */
export function Highlighted({ text, positions, offset = 0 }: { text: string; positions: readonly number[]; offset?: number }) {
  const marked = new Set(positions.map((p) => p - offset));
  const parts: ReactNode[] = [];
  let i = 0;
  while (i < text.length) {
    const bold = marked.has(i);
    let j = i;
    while (j < text.length && marked.has(j) === bold) j++;
    const piece = text.slice(i, j);
    parts.push(bold ? <b key={i}>{piece}</b> : piece);
    i = j;
  }
  return <>{parts}</>;
}

/** A row of a name picker; the current value is marked with the category "current". */
export function pickRow(id: string, name: string, current: string, positions: number[]): CommandRow {
  const isCurrent = name === current;
  return {
    key: `${id}:${name}`,
    command: { id, title: name, category: isCurrent ? 'current' : '', keys: '' },
    argument: name,
    positions: isCurrent ? shiftIndexes(positions, 9) : positions,
  };
}

/** The overlay's top: 8 px below the lowest of the tab bar, the title bar and the menu bar, at least 24. */
export function paletteTop(): number {
  let bottom = 0;
  for (const el of document.querySelectorAll('.tabbar, .titlebar, .app-top > .menubar')) {
    bottom = Math.max(bottom, el.getBoundingClientRect().bottom);
  }
  return Math.max(24, bottom + 8);
}

const collator = new Intl.Collator();

function commandRows(query: string): CommandRow[] {
  const commands = visibleCommands();
  const row = (c: (typeof commands)[number], positions: number[], extra: Partial<CommandRow> = {}): CommandRow => ({
    key: c.id,
    command: { id: c.id, title: stripTitlePrefix(c.title), category: c.category, keys: c.keys ? displayKeys(c.keys) : '' },
    positions,
    ...extra,
  });
  if (query === '') {
    const byId = new Map(commands.map((c) => [c.id, c]));
    const recent = readRecentCommands().filter((id) => byId.has(id));
    const recentSet = new Set(recent);
    const rest = commands
      .filter((c) => !recentSet.has(c.id))
      .sort((a, b) => collator.compare(a.category, b.category) || collator.compare(a.title, b.title));
    const rows = [
      ...recent.map((id, i) => row(byId.get(id)!, [], { recent: true, ...(i === 0 ? { label: 'recently used' } : {}) })),
      ...rest.map((c, i) => row(c, [], i === 0 && recent.length > 0 ? { label: 'all commands' } : {})),
    ];
    return rows;
  }
  const scored: Array<{ row: CommandRow; score: number }> = [];
  for (const c of commands) {
    const title = stripTitlePrefix(c.title);
    const m = matchCommand(query, c.category, title);
    if (m) scored.push({ row: row(c, m.positions), score: m.score });
  }
  scored.sort((a, b) => b.score - a.score || collator.compare(a.row.command.title, b.row.command.title));
  return scored.map((s) => s.row);
}

function nameRows(id: string, names: readonly string[], current: string, query: string, sortByScore: boolean): CommandRow[] {
  const scored: Array<{ name: string; score: number; positions: number[] }> = [];
  for (const name of names) {
    const m = fuzzyMatch(query, name);
    if (m) scored.push({ name, ...m });
  }
  if (sortByScore) scored.sort((a, b) => b.score - a.score || collator.compare(a.name, b.name));
  return scored.map((s) => pickRow(id, s.name, current, s.positions));
}

function fileRows(query: string, list: readonly string[] | null): FileRow[] {
  const s = appStore.getState();
  const roots = rootFolders(s);
  if (roots.length === 0 || query === '') {
    const seen = new Set<string>();
    const paths: string[] = [];
    for (const p of [...s.docs.map((d) => d.path), ...s.recentFiles]) {
      if (p && !seen.has(p)) {
        seen.add(p);
        paths.push(p);
      }
    }
    const rows: FileRow[] = [];
    for (const file of paths) {
      const m = matchPath(query, file);
      if (m) rows.push({ key: file, file, absolute: true, positions: m.positions, score: m.score });
    }
    if (query !== '') rows.sort((a, b) => b.score - a.score);
    return rows.slice(0, OPEN_FILES_SHOWN);
  }
  const rows: FileRow[] = [];
  for (const file of list ?? []) {
    const m = matchPath(query, file);
    if (!m) continue;
    rows.push({ key: file, file, absolute: roots.length > 1, positions: m.positions, score: m.score });
    if (rows.length > FILE_MATCHES_MAX) break;
  }
  rows.sort((a, b) => b.score - a.score || a.file.length - b.file.length);
  return rows.slice(0, FILES_SHOWN);
}

function gotoScope(target: GotoTarget | null): GotoScope {
  const doc = activeDoc(appStore.getState());
  if (doc?.kind === 'big' && doc.bigInfo) {
    return { lines: doc.bigInfo.totalLines, indexing: !doc.bigInfo.indexed, cursorLine: appStore.getState().cursor.line, text: false };
  }
  if (target) return { lines: target.lines, indexing: false, cursorLine: target.cursorLine, text: true };
  return { lines: 0, indexing: false, cursorLine: appStore.getState().cursor.line, text: false };
}

const PLACEHOLDERS: Record<Exclude<PaletteMode, 'goto' | 'files'>, string> = {
  commands: 'Type a command…',
  language: 'Select language mode…',
  encoding: 'Reopen with encoding…',
  branch: 'Type a branch name…',
};

/** Walks the open folders once for the file picker; the list is kept until the folders change. */
function useFileList(mode: PaletteMode): { list: string[] | null; loading: boolean } {
  const folder = appStore((s) => s.folder);
  const extra = appStore((s) => s.extraFolders);
  const cache = appStore((s) => s.fileListCache);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (mode !== 'files' || folder === null || cache !== null) return;
    const roots = [folder, ...extra];
    let alive = true;
    setLoading(true);
    void Promise.all(roots.map((root) => fs.walk(root).catch(() => [] as string[]))).then((lists) => {
      const now = rootFolders(appStore.getState());
      const same = now.length === roots.length && now.every((r, i) => r === roots[i]);
      if (same) {
        const joined =
          roots.length === 1 ? lists[0] : lists.flatMap((files, i) => files.map((f) => `${roots[i].replace(/\/+$/, '')}/${f}`));
        appStore.getState().set({ fileListCache: joined });
      }
      if (alive) setLoading(false);
    });
    return () => {
      alive = false;
    };
  }, [mode, folder, extra, cache]);
  return { list: cache, loading: loading || (mode === 'files' && folder !== null && cache === null) };
}

function PaletteBox({ mode }: { mode: PaletteMode }) {
  const [query, setQueryState] = useState('');
  const [selected, setSelected] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const target = useRef<GotoTarget | null>(mode === 'goto' ? (service('gotoTarget')?.() ?? null) : null);
  const [top] = useState(paletteTop);
  const files = useFileList(mode);
  const scope = mode === 'goto' ? gotoScope(target.current) : null;

  const rows: Row[] = useMemo(() => {
    const doc = activeDoc(appStore.getState());
    switch (mode) {
      case 'commands':
        return commandRows(query);
      case 'language':
        return nameRows('code.setLanguage', service('languageNames')?.() ?? [], doc?.language ?? '', query, true);
      case 'encoding':
        return nameRows('file.reopenWithEncoding', ENCODINGS, doc?.encoding ?? '', query, false);
      case 'files':
        return fileRows(query, files.list);
      default:
        return [];
    }
  }, [mode, query, files.list]);

  const close = useCallback(() => {
    appStore.getState().set({ palette: null });
    service('focusEditor')?.();
  }, []);

  const cancel = useCallback(() => {
    target.current?.restore();
    close();
  }, [close]);

  useEffect(() => bus.on('palette.cancel', cancel), [cancel]);

  useEffect(() => {
    const t = setTimeout(() => input.current?.focus(), 0);
    const onPress = (e: MouseEvent) => {
      if (e.target instanceof Node && box.current?.contains(e.target)) return;
      cancel();
    };
    window.addEventListener('mousedown', onPress, true);
    return () => {
      clearTimeout(t);
      window.removeEventListener('mousedown', onPress, true);
    };
  }, [cancel]);

  useLayoutEffect(() => {
    list.current?.querySelector('.palette-item.active')?.scrollIntoView({ block: 'nearest' });
  }, [selected, rows]);

  const setQuery = (text: string) => {
    setQueryState(text);
    setSelected(0);
    if (mode === 'goto' && target.current) {
      const place = parseGotoLine(text);
      if (place) target.current.preview(place.line, place.col);
    }
  };

  const chooseGoto = () => {
    const place = parseGotoLine(query);
    if (!place || !scope) {
      cancel();
      return;
    }
    const doc = activeDoc(appStore.getState());
    appStore.getState().set({ palette: null });
    if (doc?.kind === 'big') bus.emit('big.goto', { line: place.line });
    else target.current?.jump(place.line, place.col);
    if (gotoOutOfRange(place, scope)) {
      const nearest = Math.max(1, Math.min(scope.lines, place.line));
      appStore.getState().toast(`Line ${place.line} is out of range; jumped to line ${nearest}.`, 'info', GOTO_TOAST_MS);
    }
  };

  const choose = (row: Row | undefined) => {
    if (!row) return;
    if ('file' in row) {
      close();
      const roots = rootFolders(appStore.getState());
      const path = row.absolute ? row.file : `${roots[0].replace(/\/+$/, '')}/${row.file}`;
      void service('openPath')?.(path);
      return;
    }
    close();
    if (mode === 'commands') rememberCommand(row.command.id);
    void runCommand(row.command.id, row.argument);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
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
    else if (e.key === 'Enter') {
      e.preventDefault();
      if (mode === 'goto') chooseGoto();
      else choose(rows[selected]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      cancel();
    }
  };

  const hint = scope ? gotoHint(query, scope) : null;
  const placeholder =
    mode === 'goto'
      ? gotoPlaceholder(scope!)
      : mode === 'files'
        ? appStore.getState().folder !== null
          ? 'Search files in folder by name…'
          : 'Search open and recent files…'
        : PLACEHOLDERS[mode];
  const invalid = hint?.error === true;
  const empty = mode === 'files' && files.loading && query !== '' ? 'Indexing folder…' : 'No matches';

  return (
    <div className="overlay palette-overlay" style={{ paddingTop: top }}>
      <div ref={box} className="palette" role="dialog" aria-label="Command palette">
        <input
          ref={input}
          // At once, so keys typed right after the palette's shortcut reach the field.
          autoFocus
          className={`input${invalid ? ' invalid' : ''}`}
          value={query}
          placeholder={placeholder}
          aria-label={placeholder}
          spellCheck={false}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
          onBlur={() => setTimeout(() => appStore.getState().palette !== null && input.current?.focus(), 0)}
        />
        {mode === 'goto' ? (
          <div className={`palette-empty${invalid ? ' palette-error' : ''}`}>{hint?.text}</div>
        ) : rows.length === 0 ? (
          <div className="palette-empty">{empty}</div>
        ) : (
          <div ref={list} className="palette-list" role="listbox">
            {rows.map((row, i) => (
              <PaletteRow key={row.key} row={row} active={i === selected} onHover={() => setSelected(i)} onChoose={() => choose(row)} />
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

function PaletteRow({ row, active, onHover, onChoose }: { row: Row; active: boolean; onHover: () => void; onChoose: () => void }) {
  const label = 'command' in row ? row.label : undefined;
  const className = `palette-item${active ? ' active' : ''}${label ? ' has-label' : ''}`;
  const common = {
    className,
    role: 'option',
    'aria-selected': active,
    'data-label': label,
    onMouseMove: () => !active && onHover(),
    onMouseDown: (e: React.MouseEvent) => e.preventDefault(),
    onClick: onChoose,
  } as const;
  if ('file' in row) {
    const cut = Math.max(row.file.lastIndexOf('/'), row.file.lastIndexOf('\\')) + 1;
    return (
      <div {...common}>
        <span className="palette-file">
          <span className="palette-name">
            <Highlighted text={row.file.slice(cut)} positions={row.positions} offset={cut} />
          </span>
          <span className="sub">{row.file}</span>
        </span>
      </div>
    );
  }
  const { category, title, keys } = row.command;
  const offset = category === '' ? 0 : category.length + 2;
  return (
    <div {...common}>
      <span className="palette-title">
        {category !== '' && (
          <span className="cat">
            <Highlighted text={`${category}: `} positions={row.positions} />
          </span>
        )}
        <Highlighted text={title} positions={row.positions} offset={offset} />
      </span>
      {keys !== '' && <span className="kbd">{keys}</span>}
    </div>
  );
}

export function CommandPalette() {
  const mode = appStore((s) => s.palette);
  if (mode === null) return null;
  if (mode === 'branch') return <BranchPicker />;
  return <PaletteBox key={mode} mode={mode} />;
}
