// The results tree: a row per file and per listed result, within the rendering budget,
// with roving focus, the tree's keys, leaving out and the replacement preview.

import { ChevronDown, ChevronRight, X } from 'lucide-react';
import { useMemo, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { dirName } from '../core/paths';
import { appStore } from '../core/store';
import { preserveCaseText } from '../editor';
import { FileMenu } from '../explorer';
import { local, setLocal, useSearchLocal } from './local';
import { searchRegExp } from './query';
import { applyReplacementTemplate } from './replaceText';
import { MORE_ROWS, PAGE_ROWS, previewLead, resultDir, rowBudget, ROW_BUDGET, type Row } from './results';
import { forgetDeletedPaths, goToResult, leaveOutResult, openFolders } from './run';

interface MenuAt {
  x: number;
  y: number;
  paths: string[];
}

/** The paths a right click on a file row acts on: the multi-selection when it holds this row and more. */
export function menuPaths(selection: readonly string[], path: string): string[] {
  return selection.length > 1 && selection.includes(path) ? [...selection] : [path];
}


function toggleFold(path: string): void {
  const s = appStore.getState().search;
  const collapsed = new Set(s.collapsed);
  if (collapsed.has(path)) collapsed.delete(path);
  else collapsed.add(path);
  appStore.getState().setSearch({ collapsed });
}

/** What a result becomes when replaced, for the preview. */
function replacementPreview(matched: string, re: RegExp | null, replacement: string, isRegex: boolean, preserve: boolean): string {
  if (!re) return replacement;
  const rx = new RegExp(re.source, re.flags.replace('g', ''));
  const hit = rx.exec(matched);
  let out = !hit ? replacement : isRegex ? applyReplacementTemplate(replacement, hit, matched) : replacement;
  if (preserve) out = preserveCaseText(matched, out);
  return out;
}

export function ResultsTree() {
  const s = appStore((st) => st.search);
  const customRoots = s.customRoots;
  const loc = useSearchLocal();
  const budget = Math.max(loc.budget, ROW_BUDGET);
  const { rows, unrenderedFiles } = useMemo(() => rowBudget(s.files, s.collapsed, budget), [s.files, s.collapsed, budget]);
  const roots = s.scope === 'custom' ? customRoots : openFolders();
  const previewQuery = loc.searchedQuery ?? s.query;
  const previewRe = s.showReplace
    ? searchRegExp({ ...(s.files.length ? previewQuery : s.query), preserveCase: s.query.preserveCase } as typeof s.query)
    : null;
  const [menu, setMenu] = useState<MenuAt | null>(null);
  const openMenu = (e: MouseEvent, path: string) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ x: e.clientX, y: e.clientY, paths: menuPaths(local().selection, path) });
  };
  const onDeleted = (paths: string[]) => {
    if (paths.length === 0) return;
    forgetDeletedPaths(paths);
    const gone = new Set(paths);
    setLocal({ selection: local().selection.filter((p) => !gone.has(p)) });
  };
  const focusKey = loc.focusedKey && rows.some((r) => r.key === loc.focusedKey) ? loc.focusedKey : rows.find((r) => r.kind === 'file')?.key;

  const focusRow = (index: number, preview: boolean) => {
    const clamped = Math.max(0, Math.min(rows.length - 1, index));
    if (clamped >= budget - 1) setLocal({ budget: clamped + ROW_BUDGET });
    const row = rows[clamped];
    if (!row) return;
    setLocal({ focusedKey: row.key });
    const focus = () => document.querySelector<HTMLElement>(`.search-results [data-row-key="${CSS.escape(row.key)}"]`)?.focus();
    requestAnimationFrame(focus);
    // Opening a file for the preview can give its editor the focus after the row took it;
    // a preview never takes the keyboard away from the tree.
    if (preview && row.kind === 'result')
      void Promise.resolve(goToResult(row.match, true)).then(() =>
        requestAnimationFrame(() => {
          if (!document.activeElement?.closest('.search-results')) focus();
        }),
      );
  };

  const onKey = (e: KeyboardEvent<HTMLElement>, index: number, row: Row) => {
    let handled = true;
    switch (e.key) {
      case 'ArrowDown':
        focusRow(index + 1, true);
        break;
      case 'ArrowUp':
        focusRow(index - 1, true);
        break;
      case 'Home':
        focusRow(0, true);
        break;
      case 'End':
        focusRow(rows.length - 1, true);
        break;
      case 'PageDown':
        focusRow(index + PAGE_ROWS, true);
        break;
      case 'PageUp':
        focusRow(index - PAGE_ROWS, true);
        break;
      case 'ArrowRight':
        if (row.kind === 'file') {
          if (s.collapsed.has(row.file.path)) toggleFold(row.file.path);
          else focusRow(index + 1, true);
        }
        break;
      case 'ArrowLeft':
        if (row.kind === 'file') {
          if (!s.collapsed.has(row.file.path)) toggleFold(row.file.path);
        } else {
          const fileIndex = rows.findIndex((r) => r.kind === 'file' && r.file === row.file);
          focusRow(fileIndex, false);
        }
        break;
      case 'Enter':
        if (row.kind === 'file') toggleFold(row.file.path);
        else if (row.kind === 'result') void goToResult(row.match);
        break;
      case ' ':
        if (row.kind === 'file') toggleFold(row.file.path);
        else if (row.kind === 'result') void goToResult(row.match, true);
        break;
      case 'Delete':
        if (row.kind === 'file' || row.kind === 'result') {
          leaveOutResult(row.file.path, row.kind === 'result' ? row.match : undefined);
          const next = rows[index + 1] ?? rows[index - 1];
          if (next) setLocal({ focusedKey: next.key });
        }
        break;
      default:
        handled = false;
    }
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };

  if (rows.length === 0) return <div className="search-results empty" role="tree" aria-label="Search results" />;

  return (
    <div className="search-results" role="tree" aria-label="Search results">
      {rows.map((row, index) => {
        const tab = row.key === focusKey ? 0 : -1;
        if (row.kind === 'more') {
          return (
            <div key={row.key} className="search-more-in-file" role="none">
              … {row.hidden.toLocaleString()} more in this file
            </div>
          );
        }
        if (row.kind === 'file') {
          const path = row.file.path;
          const name = path.split('/').pop() ?? path;
          const dir = resultDir(path, roots);
          const folded = s.collapsed.has(path);
          const failed = s.fileErrors[path];
          const selected = loc.selection.includes(path);
          return (
            <div
              key={row.key}
              data-row-key={row.key}
              role="treeitem"
              aria-expanded={!folded}
              aria-level={1}
              tabIndex={tab}
              title={path}
              className={`search-file-row${failed ? ' failed' : ''}${selected ? ' selected' : ''}`}
              onKeyDown={(e) => onKey(e, index, row)}
              onFocus={() => setLocal({ focusedKey: row.key })}
              onContextMenu={(e) => openMenu(e, path)}
              onClick={(e) => {
                setLocal({ focusedKey: row.key });
                if (e.ctrlKey) {
                  const sel = new Set(local().selection);
                  if (sel.has(path)) sel.delete(path);
                  else sel.add(path);
                  setLocal({ selection: [...sel], anchor: path });
                } else if (e.shiftKey && local().anchor) {
                  const paths = s.files.map((f) => f.path);
                  const a = paths.indexOf(local().anchor ?? '');
                  const b = paths.indexOf(path);
                  setLocal({ selection: paths.slice(Math.min(a, b), Math.max(a, b) + 1) });
                } else {
                  setLocal({ selection: [], anchor: path });
                  toggleFold(path);
                }
              }}
            >
              <div className="search-file-line">
                {folded ? <ChevronRight size={14} aria-hidden="true" /> : <ChevronDown size={14} aria-hidden="true" />}
                <span className="search-file-name">{name}</span>
                <span className="search-file-dir">{dir}</span>
                <span className="search-count">{row.file.matches.length.toLocaleString()}</span>
                {!s.running ? (
                  <button
                    type="button"
                    className="icon-btn xs search-leave"
                    tabIndex={-1}
                    title={s.showReplace ? 'Leave this file out of Replace All (Delete)' : 'Dismiss this file (Delete)'}
                    aria-label="Leave file out"
                    onClick={(e) => {
                      e.stopPropagation();
                      leaveOutResult(path);
                    }}
                  >
                    <X size={13} />
                  </button>
                ) : null}
              </div>
              {failed ? <div className="search-file-error">Replace failed: {failed}</div> : null}
            </div>
          );
        }
        const m = row.match;
        const before = m.preview.slice(0, m.previewCol);
        const matched = m.preview.slice(m.previewCol, m.previewCol + m.len);
        const after = m.preview.slice(m.previewCol + m.len);
        const stale = loc.stale.has(row.key);
        const replacement = s.showReplace ? replacementPreview(matched, previewRe, s.replacement, previewQuery.isRegex, s.query.preserveCase) : null;
        return (
          <div
            key={row.key}
            data-row-key={row.key}
            role="treeitem"
            aria-level={2}
            tabIndex={tab}
            className={`search-result-row${s.activeKey === row.key ? ' active' : ''}${stale ? ' stale' : ''}`}
            title={`Line ${m.line}, Col ${m.col + 1}${stale ? ' — text has changed since the search' : ''}`}
            onKeyDown={(e) => onKey(e, index, row)}
            onFocus={() => setLocal({ focusedKey: row.key })}
            onClick={() => {
              setLocal({ focusedKey: row.key });
              void goToResult(m);
            }}
          >
            <span className="search-line-no">{m.line}</span>
            <span className="search-preview">
              <span className="search-lead">{previewLead(before, m.previewCut)}</span>
              <mark className={`search-hit${s.showReplace ? ' deleted' : ''}`}>{matched === '' ? '∅' : matched}</mark>
              {replacement !== null ? <ins className="search-replacement-preview">{replacement}</ins> : null}
              <span className="search-rest">{after}</span>
            </span>
            {!s.running ? (
              <button
                type="button"
                className="icon-btn xs search-leave"
                tabIndex={-1}
                title={s.showReplace ? 'Leave out of Replace All (Delete)' : 'Dismiss (Delete)'}
                aria-label="Leave result out"
                onClick={(e) => {
                  e.stopPropagation();
                  leaveOutResult(m.path, m);
                }}
              >
                <X size={13} />
              </button>
            ) : null}
          </div>
        );
      })}
      {unrenderedFiles > 0 ? (
        <button type="button" className="btn search-show-more" onClick={() => setLocal({ budget: budget + MORE_ROWS })}>
          Show more results ({unrenderedFiles.toLocaleString()} more {unrenderedFiles === 1 ? 'file' : 'files'})
        </button>
      ) : null}
      {menu ? (
        <FileMenu
          x={menu.x}
          y={menu.y}
          paths={menu.paths}
          isDir={() => false}
          pasteDir={dirName(menu.paths[0])}
          onClose={() => setMenu(null)}
          onDeleted={onDeleted}
        />
      ) : null}
    </div>
  );
}


