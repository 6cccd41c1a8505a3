// The content of a graph tab: the toolbar, the strips, the whole-history results, the commit
// list with its lanes (only the rows in view and 8 on either side are drawn), and the details
// of the selected commit below it. Pages load as the list nears its end.

import { AlertTriangle, ChevronDown, ChevronUp, CloudDownload, Copy, Gauge, History, Loader2, RefreshCw, X } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactElement, type WheelEvent } from 'react';
import { editor } from '../../editor';
import { appStore } from '../../core/store';
import type { DocumentRecord } from '../../files';
import { git, type GraphCommit } from '../api';
import { key, refreshGit, run, toast } from '../store';
import { cleanGitError, isUncommitted, operationTextsOf } from '../texts';
import { copyText, DetailsPane, useCommitDetail } from './DetailsPane';
import { UncommittedPane } from './UncommittedPane';
import { PopupMenu, type MenuItem } from '../../app/ui/PopupMenu';
import { nextComparePair, type CompareNames, type DiffFilesResult } from '../compareTexts';
import { loadRefInfo } from '../refs/pick';
import type { RefMenu } from '../refs/refMenu';
import { ComparePane } from './ComparePane';
import { commitMenuItems, graphRefMenu, refMenuItems, type CommitMenuExtras, type NamingAction } from './menus';
import { NamingStrip, type Naming } from './NamingStrip';
import type { RefLabel } from './refs';
import { CommitRow, type CommitRowActions } from './CommitRow';
import { LANE_WIDTH, laneCellWidth, ROW_HEIGHT, VISIBLE_LANES, type UncommittedMode } from './GraphLanes';
import { clampHitsHeight, clampLaneScroll, matchesGraphQuery, revealLane, uncommittedBaseIndex, uncommittedCount } from './rows';
import { relativeTime, stashTitle } from './time';
import { useGraphPages, type LoadParams } from './usePages';
import { commitActionSections, type MessageStripHost } from '../rewrite/commitMenu';
import { HistoryEditor } from '../rewrite/HistoryEditor';
import { MessageStrip } from '../rewrite/MessageStrip';
import { useHistoryEditing } from '../rewrite/useHistoryEditing';
import './graph.css';

const SPARE_ROWS = 8;
const AHEAD_ROWS = 40;
const SEARCH_SIZE = 200;
const DETAILS_HEIGHT = 260;

/** The second side of a comparison, with how it was chosen. */
interface Comparison {
  second: string;
  names: CompareNames;
  picked: boolean;
  preloaded: DiffFilesResult | null;
}

type OpenMenu =
  | { kind: 'commit'; x: number; y: number; row: GraphCommit; candidate: GraphCommit | null }
  | { kind: 'ref'; x: number; y: number; row: GraphCommit; label: RefLabel; menu: RefMenu };

interface Results {
  query: string;
  rows: GraphCommit[];
}

/** Whether two scroll positions show the same rows: a scroll inside one row draws nothing anew. */
function sameRowWindow(a: { top: number; height: number }, b: { top: number; height: number }): boolean {
  return (
    a.height === b.height &&
    Math.floor(a.top / ROW_HEIGHT) === Math.floor(b.top / ROW_HEIGHT) &&
    Math.ceil((a.top + a.height) / ROW_HEIGHT) === Math.ceil((b.top + b.height) / ROW_HEIGHT)
  );
}

function countLabel(n: number, more: boolean): string {
  return `${n.toLocaleString()}${more ? '+' : ''} commit${n === 1 && !more ? '' : 's'}`;
}

function resultsHead(r: Results, all: boolean): string {
  if (r.rows.length === 0) {
    return all
      ? `No commit in any branch matches "${r.query}".`
      : `No commit on this branch matches "${r.query}". Try All branches.`;
  }
  const n = r.rows.length === SEARCH_SIZE ? `${SEARCH_SIZE}+` : `${r.rows.length}`;
  return `${n} commit${r.rows.length === 1 ? '' : 's'} in the whole history match "${r.query}" (message, author, branch / tag or id)`;
}

/** The repository state whose change reloads the graph. */
function repoKey(repo: ReturnType<typeof useRepo>): string {
  if (!repo) return '';
  const { head, branch, ahead, behind, upstream, operation, stash, stashCount } = repo;
  return JSON.stringify([head, branch, ahead, behind, upstream, operation, stash, stashCount]);
}

function useRepo(root: string) {
  return appStore((s) => s.git.repos[key(root)] ?? null);
}

/** The commit actions and history entries in their sections of a commit row's menu. */
function commitExtras(
  root: string,
  row: GraphCommit,
  rows: readonly GraphCommit[],
  repo: Parameters<typeof commitActionSections>[3],
  busy: string | null,
  strip: MessageStripHost,
): CommitMenuExtras {
  const sections = commitActionSections(root, row, rows, repo, busy, strip);
  return {
    checkout: () => sections.checkout,
    apply: () => sections.apply,
    reset: () => sections.reset,
    history: () => sections.history,
  };
}

export function CommitGraphView({ doc, visible }: { doc: DocumentRecord; visible: boolean }) {
  const root = doc.graph?.root ?? '';
  const repo = useRepo(root);
  const busy = appStore((s) => s.git.busy);
  const history = useHistoryEditing(root, repo?.operation ?? null);
  const { list, fresh, append, setUncommitted, loadBackTo, resetPageSize } = useGraphPages();
  const [all, setAll] = useState(false);
  const [dateOrder, setDateOrder] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  const [hit, setHit] = useState<GraphCommit | null>(null);
  const [find, setFind] = useState('');
  const [results, setResults] = useState<Results | null>(null);
  const [resultsOpen, setResultsOpen] = useState(true);
  const [hitsHeight, setHitsHeight] = useState<number | null>(null);
  const hitsRef = useRef<HTMLDivElement>(null);
  const [searching, setSearching] = useState(false);
  const [offset, setOffset] = useState(0);
  const [scroll, setScroll] = useState({ top: 0, height: 400 });
  const [indexed, setIndexed] = useState<boolean | null>(null);
  const [indexing, setIndexing] = useState(false);
  const [offerDismissed, setOfferDismissed] = useState(false);
  const [detailsHeight, setDetailsHeight] = useState(DETAILS_HEIGHT);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [comparison, setComparison] = useState<Comparison | null>(null);
  const [naming, setNaming] = useState<Naming | null>(null);
  const refsTick = appStore((s) => s.git.refsTick);
  const refInfo = appStore((s) => s.git.refInfo[key(root)] ?? null);
  const graphCompare = appStore((s) => s.graphCompare);
  const listRef = useRef<HTMLDivElement>(null);
  const laneBarRef = useRef<HTMLDivElement>(null);
  const rowActions = useRef<CommitRowActions>(null);
  const findRef = useRef<HTMLInputElement>(null);
  const loadedKey = useRef<string | null>(null);
  const restore = useRef<string | null>(null);
  const changes = repo?.files.length ?? 0;
  const params = useRef<LoadParams>({ root, all, dateOrder, repo });
  params.current = { root, all, dateOrder, repo };

  // Refresh the repository's record when the store has none.
  useEffect(() => {
    if (root && !repo) refreshGit(0);
  }, [root, repo]);

  useEffect(() => {
    if (!root) return;
    git.graphIndexed(root).then(setIndexed, () => setIndexed(null));
  }, [root]);

  // While the history list stands in for the rows, the focus goes to it.
  useEffect(
    () =>
      editor.registerFocus(doc.id, () =>
        (listRef.current?.closest('.graph-view')?.querySelector<HTMLElement>('.history-list') ?? listRef.current)?.focus(),
      ),
    [doc.id],
  );

  // The upstreams and remote defaults the ref menus need.
  useEffect(() => {
    if (root && !refInfo) void loadRefInfo(root);
  }, [root, refInfo]);

  const centre = useCallback((index: number) => {
    const el = listRef.current;
    if (!el) return;
    el.scrollTop = Math.max(0, index * ROW_HEIGHT - el.clientHeight / 2 + ROW_HEIGHT);
  }, []);

  const reload = useCallback(async () => {
    await fresh(params.current);
    const waiting = restore.current;
    restore.current = null;
    if (waiting && list.index.has(waiting)) centre(list.index.get(waiting)!);
  }, [fresh, list, centre]);

  // A fresh load when the tab shows, and when what it shows changes while it is visible.
  const stateKey = JSON.stringify([all, dateOrder, repoKey(repo), refsTick]);
  useEffect(() => {
    if (!visible || !root || !repo) return;
    // A new record of the same state (a status refresh) neither repeats a finished load nor
    // restarts the one still on its way.
    if (loadedKey.current === stateKey && (list.rows.length > 0 || list.running)) return;
    loadedKey.current = stateKey;
    void reload();
  }, [visible, root, repo, stateKey, reload, list]);

  // The uncommitted row follows the working tree without a reload, keeping the visible commits in place.
  useEffect(() => {
    if (list.loadedFor === null) return;
    void setUncommitted(params.current, changes > 0).then((moved) => {
      const el = listRef.current;
      if (moved !== 0 && el && el.scrollTop > 0) el.scrollTop += moved * ROW_HEIGHT;
    });
    if (changes === 0 && isUncommitted(selected)) setSelected(null);
  }, [changes, list.loadedFor, setUncommitted, selected]);

  // Scroll position and height of the list.
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const measure = () => setScroll({ top: el.scrollTop, height: el.clientHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const n = list.rows.length;
  const first = Math.max(0, Math.floor(scroll.top / ROW_HEIGHT) - SPARE_ROWS);
  const last = Math.min(n, Math.ceil((scroll.top + scroll.height) / ROW_HEIGHT) + SPARE_ROWS);
  useEffect(() => {
    if (visible && list.more && !list.loading && last >= n - AHEAD_ROWS) void append(params.current);
  }, [visible, last, n, list.more, list.loading, append]);

  // Find in the loaded rows: a stash row is tested by its title.
  const query = find.trim();
  const matches = useMemo(() => {
    if (query === '') return [];
    const out: number[] = [];
    list.rows.forEach((r, i) => {
      if (isUncommitted(r.sha)) return;
      const tested = r.stash ? { ...r, summary: stashTitle(r.summary) } : r;
      if (matchesGraphQuery(tested, query)) out.push(i);
    });
    return out;
    // The list grows in place; its length stands for its content.
  }, [query, list.rows, n]); // eslint-disable-line react-hooks/exhaustive-deps
  const matchSet = useMemo(() => new Set(matches), [matches]);
  const commits = n - list.stashes - uncommittedCount(list.rows);

  const selectedIndex = selected !== null ? (list.index.get(selected) ?? -1) : -1;
  const select = useCallback(
    (sha: string | null, reveal = true) => {
      setSelected(sha);
      setComparison(null);
      if (!reveal || sha === null) return;
      const i = list.index.get(sha);
      const el = listRef.current;
      if (i === undefined || !el) return;
      const top = i * ROW_HEIGHT;
      if (top < el.scrollTop) el.scrollTop = top;
      else if (top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + ROW_HEIGHT - el.clientHeight;
    },
    [list],
  );

  // A row selected where none was is scrolled into view (the details pane may have just taken room).
  const hadSelection = useRef(false);
  useLayoutEffect(() => {
    const had = hadSelection.current;
    hadSelection.current = selected !== null;
    if (had || selected === null) return;
    const el = listRef.current;
    const i = list.index.get(selected);
    if (!el || i === undefined) return;
    const top = i * ROW_HEIGHT;
    if (top < el.scrollTop || top + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = Math.max(0, top + ROW_HEIGHT - el.clientHeight);
  });

  // The selected row's lane stays in view when the graph is wider than 16 lanes.
  useEffect(() => {
    if (selectedIndex < 0 || list.width <= VISIBLE_LANES) return;
    setOffset((o) => revealLane(o, list.lanes[selectedIndex].col, VISIBLE_LANES, list.width));
  }, [selectedIndex, list]);

  const goTo = useCallback(
    async (sha: string, keepSelection = false) => {
      const found = await loadBackTo(params.current, sha);
      if (found === null) return;
      if (!found) {
        toast(
          params.current.all
            ? 'That commit is not in this history.'
            : 'That commit is not on this branch. Switch to All branches to see it.',
          'info',
          5000,
        );
        return;
      }
      if (!keepSelection) {
        setSelected(sha);
        setHit(null);
        setComparison(null);
      }
      centre(list.index.get(sha)!);
    },
    [loadBackTo, centre, list],
  );

  // A comparison chosen elsewhere (a branch comparison) opens here with its names and its result.
  useEffect(() => {
    if (!graphCompare || key(graphCompare.root) !== key(root)) return;
    appStore.getState().set({ graphCompare: null });
    setSelected(graphCompare.first);
    setHit(null);
    setComparison({
      second: graphCompare.second,
      names: graphCompare.names,
      picked: true,
      preloaded: (graphCompare.result as DiffFilesResult | null) ?? null,
    });
  }, [graphCompare, root]);

  const compare = useCallback((first: string, second: string) => {
    setSelected(first);
    setHit(null);
    setComparison({ second, names: {}, picked: true, preloaded: null });
  }, []);

  const closeComparison = () => {
    setComparison(null);
    setSelected(null);
    setHit(null);
  };

  /** Ctrl+click: the clicked row joins the selected one in a comparison, or leaves it. */
  const ctrlPick = (r: GraphCommit) => {
    const selectedRow = selected !== null ? list.rows[list.index.get(selected) ?? -1] : undefined;
    const plain = selected === null || !selectedRow || selectedRow.stash || isUncommitted(selected) || r.stash || isUncommitted(r.sha);
    if (plain) {
      select(r.sha, false);
      return;
    }
    const pair = nextComparePair({ first: selected, second: comparison?.second ?? null }, r.sha);
    setSelected(pair.first);
    setHit(null);
    setComparison(pair.second === null ? null : { second: pair.second, names: {}, picked: true, preloaded: null });
  };

  const openNaming = (action: NamingAction, row: GraphCommit, branch?: string) => setNaming({ action, row, branch });

  const rowMenu = (r: GraphCommit, x: number, y: number, candidate: GraphCommit | null) => {
    if (isUncommitted(r.sha)) return;
    setMenu({ kind: 'commit', x, y, row: r, candidate });
  };

  /** The row selected before a right-click, when the two can be compared. */
  const candidateFor = (r: GraphCommit): GraphCommit | null => {
    if (selected === null || selected === r.sha || r.stash || isUncommitted(selected)) return null;
    const before = hit && hit.sha === selected ? hit : list.rows[list.index.get(selected) ?? -1];
    return before && !before.stash ? before : null;
  };

  const chipMenu = (r: GraphCommit) => (label: RefLabel, x: number, y: number) => {
    const candidate = candidateFor(r);
    select(r.sha, false);
    const menu = r.stash
      ? null
      : graphRefMenu(label, {
          repo,
          busy,
          remotes: repo?.remotes.map((m) => m.name) ?? [],
          upstreams: refInfo?.upstreams ?? {},
          defaults: refInfo?.defaults ?? {},
        });
    if (menu) setMenu({ kind: 'ref', x, y, row: r, label, menu });
    else rowMenu(r, x, y, candidate);
  };

  const stepMatch = (direction: 1 | -1) => {
    if (matches.length === 0) return;
    let at: number;
    if (direction === 1) {
      const from = selectedIndex;
      at = matches.find((i) => i > from) ?? matches[0];
    } else {
      const from = selectedIndex < 0 ? 0 : selectedIndex;
      at = [...matches].reverse().find((i) => i < from) ?? matches[matches.length - 1];
    }
    select(list.rows[at].sha);
  };

  const searchAll = async () => {
    if (query === '' || searching) return;
    setSearching(true);
    try {
      const rows = await git.graphSearch(root, all, query, SEARCH_SIZE);
      setResults({ query, rows });
      setResultsOpen(true);
    } catch (e) {
      toast(cleanGitError(e), 'error');
    } finally {
      setSearching(false);
    }
  };

  const speedUp = async () => {
    setIndexing(true);
    try {
      await git.graphIndex(root);
      setIndexed(true);
      resetPageSize();
      toast('History indexed.', 'success', 3000);
    } catch (e) {
      toast(cleanGitError(e), 'error');
    } finally {
      setIndexing(false);
    }
  };

  const onListKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target instanceof HTMLInputElement) return;
    if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'f') {
      e.preventDefault();
      findRef.current?.focus();
      return;
    }
    if (e.key === 'Escape') {
      if (comparison) {
        e.preventDefault();
        closeComparison();
      }
      return;
    }
    if (n === 0) return;
    const page = Math.max(1, Math.floor((listRef.current?.clientHeight ?? 0) / ROW_HEIGHT) - 1);
    const at = selectedIndex;
    const moves: Record<string, number> = {
      ArrowDown: at + 1,
      ArrowUp: Math.max(0, at - 1),
      PageDown: at + page,
      PageUp: at - page,
      Home: 0,
      End: n - 1,
    };
    if (!(e.key in moves)) return;
    e.preventDefault();
    select(list.rows[Math.max(0, Math.min(n - 1, moves[e.key]))].sha);
  };

  const onFindKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      if (matches.length > 0 && !e.ctrlKey) stepMatch(e.shiftKey ? -1 : 1);
      else void searchAll();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setFind('');
      setResults(null);
      listRef.current?.focus();
    }
  };

  const onWheel = (e: WheelEvent) => {
    if (!e.shiftKey || list.width <= VISIBLE_LANES) return;
    const delta = e.deltaX !== 0 ? e.deltaX : e.deltaY;
    setOffset((o) => clampLaneScroll(o + Math.sign(delta) * Math.max(1, Math.abs(delta) / 40), VISIBLE_LANES, list.width));
  };

  const selectedRow = hit && hit.sha === selected ? hit : selectedIndex >= 0 ? list.rows[selectedIndex] : null;
  const detail = useCommitDetail(root, selectedRow);
  const uncommittedBase = uncommittedBaseIndex(list.rows);
  const uncommittedMode = (i: number): UncommittedMode => {
    if (uncommittedCount(list.rows) === 0) return null;
    if (i === 0) return 'row';
    if (list.rows[0].parents.length === 0) return null;
    return uncommittedBase < 0 || i <= uncommittedBase ? 'line' : null;
  };
  const cellWidth = laneCellWidth(list.width);
  const wide = list.width > VISIBLE_LANES;
  // The sideways bar follows the offset. Only when the offset changes: reading scrollLeft after
  // every scroll of the list would lay the whole page out again in each frame.
  useLayoutEffect(() => {
    const el = laneBarRef.current;
    if (el && Math.abs(el.scrollLeft - offset * LANE_WIDTH) > 0.5) el.scrollLeft = offset * LANE_WIDTH;
  }, [offset, wide]);
  const branchTip = repo?.branch ?? 'The current commit';
  const slowOffer = list.slowMs > 0 && indexed === false && !offerDismissed;
  const loadingText = busy ?? (list.goingBack ? 'Loading back to that commit…' : list.loading ? 'Loading…' : null);
  const name = root.slice(root.replace(/\/+$/, '').lastIndexOf('/') + 1);

  const conflicted = repo?.files.filter((f) => f.conflicted).length ?? 0;
  rowActions.current = {
    click: (r, e) => {
      setHit(null);
      if (e.ctrlKey || e.metaKey) ctrlPick(r);
      else select(r.sha, false);
      listRef.current?.focus();
    },
    menu: (r, e) => {
      e.preventDefault();
      const candidate = candidateFor(r);
      select(r.sha, false);
      rowMenu(r, e.clientX, e.clientY, candidate);
    },
    chipMenu: (r, label, x, y) => chipMenu(r)(label, x, y),
  };
  // Rows take the elements of rows that left the view (a slot each), so a scroll changes the
  // elements' content instead of making new ones.
  const slots = Math.ceil(scroll.height / ROW_HEIGHT) + 2 * SPARE_ROWS + 2;
  const rowsDrawn: ReactElement[] = [];
  for (let i = first; i < last; i += 1) {
    const r = list.rows[i];
    const uncommitted = isUncommitted(r.sha);
    rowsDrawn.push(
      <CommitRow
        key={i % slots}
        row={r}
        index={i}
        lanes={list.lanes[i]}
        width={list.width}
        offset={offset}
        selected={r.sha === selected}
        compareSecond={comparison !== null && r.sha === comparison.second}
        dimmed={query !== '' && !uncommitted && !matchSet.has(i) && r.sha !== selected}
        uncommitted={uncommittedMode(i)}
        changes={uncommitted ? changes : 0}
        openChip={menu?.kind === 'ref' && menu.row.sha === r.sha ? menu.label.full : null}
        actions={rowActions}
      />,
    );
  }

  return (
    <div className={`graph-view${history.edit ? ' history-editing' : ''}`} onWheel={onWheel}>
      <div className="graph-toolbar">
        <History size={16} aria-hidden="true" />
        <span className="graph-repo" title={root}>
          {name}
        </span>
        <div className="graph-segmented" role="group" aria-label="Which commits to show">
          <button
            type="button"
            className={all ? '' : 'on'}
            aria-pressed={!all}
            title={`${branchTip} and the branch it tracks on the remote: your commits to push and the ones to pull`}
            onClick={() => {
              setAll(false);
              setOffset(0);
            }}
          >
            Current branch
          </button>
          <button
            type="button"
            className={all ? 'on' : ''}
            aria-pressed={all}
            title="Every branch and tag, local and remote"
            onClick={() => {
              setAll(true);
              setOffset(0);
            }}
          >
            All branches
          </button>
        </div>
        <button
          type="button"
          className={`graph-btn${dateOrder ? ' on' : ''}`}
          aria-pressed={dateOrder}
          disabled={list.loadedFor !== all}
          title={
            list.loadedFor !== all
              ? 'Available once the commits are counted'
              : 'List the commits newest first across branches (by the date in the Date column) instead of branch by branch'
          }
          onClick={() => {
            restore.current = selected;
            setDateOrder((d) => !d);
          }}
        >
          Date order
        </button>
        <input
          ref={findRef}
          className="graph-find"
          value={find}
          placeholder="Find: message, author, id, branch"
          aria-label="Find in the commits loaded so far"
          spellCheck={false}
          onChange={(e) => {
            setFind(e.target.value);
            setResults(null);
          }}
          onKeyDown={onFindKey}
        />
        {query !== '' && (
          <>
            <span className="graph-count" title="Matches among the commits loaded so far">
              {matches.length} in {commits} loaded
            </span>
            <button type="button" className="graph-icon-btn" title="Previous match (Shift+Enter)" disabled={matches.length === 0} onClick={() => stepMatch(-1)}>
              <ChevronUp size={14} />
            </button>
            <button type="button" className="graph-icon-btn" title="Next match (Enter)" disabled={matches.length === 0} onClick={() => stepMatch(1)}>
              <ChevronDown size={14} />
            </button>
            {list.more && (
              <button
                type="button"
                className="graph-btn"
                disabled={searching}
                title={`Only ${commits} commits are loaded so far. Search every commit${all ? ' of every branch' : ' of this branch'} with git (Ctrl+Enter; Enter when nothing loaded matches)`}
                onClick={() => void searchAll()}
              >
                {searching ? 'Searching…' : 'Search All History'}
              </button>
            )}
          </>
        )}
        <span className="graph-spacer" />
        {loadingText && (
          <span className="graph-busy">
            <Loader2 size={14} className="spin" aria-hidden="true" /> {loadingText}
          </span>
        )}
        <span className="graph-total">{countLabel(commits, list.more)}</span>
        <button
          type="button"
          className="graph-icon-btn"
          title="Fetch from all remotes"
          aria-label="Fetch from all remotes"
          disabled={busy !== null}
          onClick={async () => {
            await run('Fetching…', () => git.remote(root, 'fetch'));
            void reload();
          }}
        >
          <CloudDownload size={14} />
        </button>
        <button type="button" className="graph-icon-btn" title="Reload the graph" aria-label="Reload the graph" onClick={() => void reload()}>
          <RefreshCw size={14} />
        </button>
      </div>
      {repo?.operation && (
        <div className="graph-strip warning">
          <AlertTriangle size={14} aria-hidden="true" />
          <span>{operationStripText(repo.operation, conflicted)}</span>
        </div>
      )}
      {slowOffer && (
        <div className="graph-strip">
          <Gauge size={14} aria-hidden="true" />
          <span>
            This is a large history: git needed {(list.slowMs / 1000).toFixed(1)} s for the last page. It can index the history once (a file
            inside .git, the same one <code>git gc</code> writes), after which pages load several times faster.
          </span>
          <button type="button" className="graph-btn primary" disabled={indexing} onClick={() => void speedUp()}>
            {indexing ? 'Indexing…' : 'Speed Up'}
          </button>
          <button type="button" className="graph-icon-btn" title="Not now" aria-label="Not now" onClick={() => setOfferDismissed(true)}>
            <X size={14} />
          </button>
        </div>
      )}
      {results && (
        <div
          ref={hitsRef}
          className="graph-results"
          role="listbox"
          aria-label="Search results in the whole history"
          style={hitsHeight !== null && resultsOpen ? { height: hitsHeight } : { maxHeight: resultsOpen ? '34%' : 100 }}
        >
          <div className="graph-results-head">
            <span>{resultsHead(results, all)}</span>
            <span className="graph-spacer" />
            {results.rows.length > 3 && (
              <button
                type="button"
                className="graph-btn"
                title={resultsOpen ? 'Shrink the results to a few rows' : 'Show more of the results'}
                onClick={() => setResultsOpen((o) => !o)}
              >
                {resultsOpen ? 'Show Fewer' : 'Show More'}
              </button>
            )}
            <button type="button" className="graph-icon-btn" title="Close the results" aria-label="Close the results" onClick={() => setResults(null)}>
              <X size={14} />
            </button>
          </div>
          {results.rows.map((r) => (
            <div
              key={r.sha}
              role="option"
              aria-selected={hit?.sha === r.sha}
              className={`graph-hit${hit?.sha === r.sha ? ' selected' : ''}`}
              title="Click for its details, double-click to go to it in the graph"
              onClick={(e) => {
                setHit(r);
                // Collapsed to a few rows unless the user sized them.
                if (hitsHeight === null) setResultsOpen(false);
                e.currentTarget.scrollIntoView({ block: 'nearest' });
                select(r.sha);
              }}
              onDoubleClick={() => void goTo(r.sha)}
            >
              <span className="mono">{r.short}</span>
              <span className="graph-summary">{r.summary}</span>
              <span className="graph-author">{r.author}</span>
              <span className="graph-date">{relativeTime(r.time)}</span>
            </div>
          ))}
        </div>
      )}
      {results && results.rows.length > 0 && (
        <div
          className="graph-drag"
          title="Drag to resize the results; double-click for the default height"
          onDoubleClick={() => setHitsHeight(null)}
          onMouseDown={(e) => {
            const el = hitsRef.current;
            if (!el) return;
            e.preventDefault();
            const startY = e.clientY;
            const start = el.clientHeight;
            const content = el.scrollHeight;
            // The results may take what the list has above its minimum and the details above theirs.
            const listRoom = Math.max(0, (listRef.current?.clientHeight ?? 0) - 156);
            const detailsRoom = selectedRow ? Math.max(0, detailsHeight - 180) : 0;
            const limit = start + listRoom + detailsRoom;
            setResultsOpen(true);
            const move = (ev: MouseEvent) => setHitsHeight(Math.max(54, clampHitsHeight(start + ev.clientY - startY, content, limit)));
            const up = () => {
              window.removeEventListener('mousemove', move);
              window.removeEventListener('mouseup', up);
            };
            window.addEventListener('mousemove', move);
            window.addEventListener('mouseup', up);
          }}
        />
      )}
      {naming && <NamingStrip root={root} naming={naming} onClose={() => setNaming(null)} onCreated={() => void reload()} />}
      {history.strip && <MessageStrip root={root} strip={history.strip} onClose={history.host.close} />}
      {history.edit && <HistoryEditor key={history.edit.seq} root={root} range={history.edit.range} visible={visible} />}
      <div className="graph-columns" style={{ paddingLeft: cellWidth + 8 }}>
        <span className="graph-message-cell">Commit</span>
        <span className="graph-author">Author</span>
        <span className="graph-date">Date</span>
        <span className="graph-id">Id</span>
      </div>
      {list.width > VISIBLE_LANES && (
        <div
          className="graph-lane-scroll"
          style={{ width: cellWidth, marginLeft: 8 }}
          title="More branch lines to the side: drag, or hold Shift and turn the wheel over the lines"
          aria-label="Scroll the branch lines sideways"
          ref={laneBarRef}
          onScroll={(e) => setOffset(clampLaneScroll(e.currentTarget.scrollLeft / LANE_WIDTH, VISIBLE_LANES, list.width))}
        >
          <div style={{ width: list.width * LANE_WIDTH + LANE_WIDTH / 2, height: 1 }} />
        </div>
      )}
      <div
        ref={listRef}
        className="graph-list"
        role="listbox"
        aria-label="Commits"
        tabIndex={0}
        onKeyDown={onListKey}
        onScroll={(e) => {
          const next = { top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight };
          setScroll((s) => (sameRowWindow(s, next) ? s : next));
        }}
      >
        {list.error && <div className="graph-error">Could not read the history: {list.error}</div>}
        {n === 0 ? (
          <div className="graph-empty">{list.loading ? 'Loading…' : 'No commits yet.'}</div>
        ) : (
          <div className="graph-block" style={{ height: n * ROW_HEIGHT }}>
            {rowsDrawn}
          </div>
        )}
        {n === 1 && uncommittedCount(list.rows) === 1 && !list.loading && <div className="graph-empty">No commits yet.</div>}
      </div>
      {selectedRow && (comparison !== null || !isUncommitted(selectedRow.sha) || (repo && changes > 0)) && (
        <>
          <div
            className="graph-drag"
            onMouseDown={(e) => {
              const startY = e.clientY;
              const start = detailsHeight;
              const move = (ev: MouseEvent) =>
                setDetailsHeight(Math.max(120, Math.min(window.innerHeight * 0.7, start + startY - ev.clientY)));
              const up = () => {
                window.removeEventListener('mousemove', move);
                window.removeEventListener('mouseup', up);
              };
              window.addEventListener('mousemove', move);
              window.addEventListener('mouseup', up);
            }}
          />
          {comparison ? (
            <ComparePane
              root={root}
              first={selectedRow.sha}
              second={comparison.second}
              names={comparison.names}
              picked={comparison.picked}
              preloaded={comparison.preloaded}
              height={detailsHeight}
              repo={repo}
              isLoaded={(sha) => list.index.has(sha)}
              goingBack={list.goingBack}
              onShow={(sha) => void goTo(sha, true)}
              onClose={closeComparison}
            />
          ) : isUncommitted(selectedRow.sha) && repo ? (
            <UncommittedPane
              repo={repo}
              base={selectedRow.parents[0] ?? null}
              height={detailsHeight}
              onGoTo={(sha) => void goTo(sha)}
              onClose={() => setSelected(null)}
            />
          ) : (
          <DetailsPane
            row={selectedRow}
            lanes={selectedIndex >= 0 ? list.lanes[selectedIndex] : null}
            detail={detail}
            loaded={selectedIndex >= 0}
            goingBack={list.goingBack}
            height={detailsHeight}
            rowAt={(i) => list.rows[i]}
            onGoTo={(sha) => void goTo(sha)}
            onSelectIndex={(i) => {
              select(list.rows[i].sha);
            }}
            onClose={() => {
              setSelected(null);
              setHit(null);
            }}
            onChipMenu={chipMenu(selectedRow)}
          />
          )}
        </>
      )}
      {menu && (
        <PopupMenu
          anchor={{ x: menu.x, y: menu.y }}
          label={
            menu.kind === 'ref'
              ? menu.menu.heading
              : menu.row.stash
                ? `Stash: ${stashTitle(menu.row.summary)}`
                : `${menu.row.short} ${menu.row.summary}`
          }
          className="graph-menu"
          iconColumn
          head={
            menu.kind === 'ref' ? (
              menu.menu.heading
            ) : (
              <>
                <span className="mono">{menu.row.short}</span> {menu.row.stash ? `Stash: ${stashTitle(menu.row.summary)}` : menu.row.summary}
              </>
            )
          }
          items={
            menu.kind === 'ref'
              ? refMenuItems(menu.menu, menu.label, root, (branch) => openNaming('rename', menu.row, branch))
              : menu.row.stash
                ? stashMenuItems(menu.row)
                : commitMenuItems(
                    menu.row,
                    { root, repo, busy, candidate: menu.candidate, compare, name: openNaming },
                    commitExtras(root, menu.row, list.rows, repo, busy, history.host),
                  )
          }
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}

/** The entries of a stash row's menu that act on the row itself. */
function stashMenuItems(row: GraphCommit): MenuItem[] {
  return [{ label: 'Copy Message', icon: <Copy size={14} />, run: () => copyText(stashTitle(row.summary), 'the message') }];
}

/** "The rebase stopped part-way: 2 files have conflicts. Resolve them ..." */
function operationStripText(operation: string, conflicted: number): string {
  const noun = operationTextsOf(operation).noun;
  const files = conflicted === 0 ? '' : `: ${conflicted} file${conflicted === 1 ? ' has' : 's have'} conflicts`;
  return `${noun[0].toUpperCase()}${noun.slice(1)} stopped part-way${files}. Resolve them in Source Control and commit, or abort to go back to how things were.`;
}

