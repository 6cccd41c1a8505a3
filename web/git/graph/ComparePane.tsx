// The comparison of two commits, or of a commit and the working tree, below the commit list.
// Each differing file opens a two-sided comparison; a working-tree comparison follows the
// repository's changes.

import { ArrowLeftRight, Folder, GitCommitHorizontal, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { openPath } from '../../documents';
import { git, type GraphCommit } from '../api';
import { openCompareFile } from '../compareFlows';
import {
  WORKTREE,
  comparePaneTitle,
  compareStatusWord,
  diffStatText,
  divergenceText,
  noDifferenceText,
  orientCompareResult,
  untrackedNote,
  type ChangedFile,
  type CompareNames,
  type DiffFilesResult,
} from '../compareTexts';
import type { RepoStatus } from '../status';
import { cleanGitError, kindLabels, type ChangeKind } from '../texts';
import { FileRow, splitRel } from './FileRows';
import { parseRefDecorations } from './refs';

const FILE_ROW = 24;
const SPARE_FILES = 6;
const WORKTREE_WAIT_MS = 250;

export interface ComparePaneProps {
  root: string;
  first: string;
  second: string;
  names: CompareNames;
  picked: boolean;
  preloaded: DiffFilesResult | null;
  height: number;
  repo: RepoStatus | null;
  isLoaded: (sha: string) => boolean;
  goingBack: boolean;
  onShow: (sha: string) => void;
  onClose: () => void;
}

/** The answer for the pane's pair: fetched at once, refetched 250 ms after the working tree changes. */
function useComparison(root: string, first: string, second: string, preloaded: DiffFilesResult | null, repo: RepoStatus | null) {
  const [result, setResult] = useState<DiffFilesResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const pairKey = `${root}\n${first}\n${second}`;
  const request = useRef(0);
  const fetch = (delay: number) => {
    const id = ++request.current;
    const go = () =>
      git.diffFiles<DiffFilesResult>(root, first, second === WORKTREE ? null : second).then(
        (r) => {
          if (id !== request.current) return;
          setResult(r);
          setError(null);
        },
        (e) => {
          if (id !== request.current) return;
          setResult(null);
          setError(cleanGitError(e));
        },
      );
    if (delay === 0) {
      void go();
      return () => {};
    }
    const timer = setTimeout(() => void go(), delay);
    return () => clearTimeout(timer);
  };
  useEffect(() => {
    setError(null);
    setResult(null);
    if (preloaded && preloaded.left.sha === first && preloaded.right?.sha === second) {
      request.current += 1;
      setResult(preloaded);
      return;
    }
    return fetch(0);
    // The preloaded result only counts for the pair it came with.
  }, [pairKey]); // eslint-disable-line react-hooks/exhaustive-deps
  const seenRepo = useRef(repo);
  useEffect(() => {
    if (seenRepo.current === repo) return;
    seenRepo.current = repo;
    if (second !== WORKTREE) return;
    return fetch(WORKTREE_WAIT_MS);
  }, [repo]); // eslint-disable-line react-hooks/exhaustive-deps
  return { result, error, pairKey };
}

function SideLine({ commit, loaded, goingBack, onShow }: { commit: GraphCommit; loaded: boolean; goingBack: boolean; onShow: () => void }) {
  return (
    <div className="graph-compare-side">
      <GitCommitHorizontal size={14} aria-hidden="true" />
      <span className="mono" title={commit.sha}>
        {commit.short}
      </span>
      {parseRefDecorations(commit.refs).map((l) => (
        <span key={l.full} className="ref-chip ref-plain">
          {l.name}
        </span>
      ))}
      <span className="graph-summary" title={commit.summary}>
        {commit.summary}
      </span>
      {!loaded && (
        <button type="button" className="graph-btn" disabled={goingBack} title="Load the graph back to this commit and show it there" onClick={onShow}>
          {goingBack ? 'Loading…' : 'Show in Graph'}
        </button>
      )}
    </div>
  );
}

function compareRowTitle(file: ChangedFile, kind: ChangeKind): string {
  const renamed = file.origRel ? ` (from ${file.origRel})` : '';
  return `${file.rel}\n${kindLabels[kind]}${renamed}\nClick to compare the two versions, double-click to open the file as it is now`;
}

export function ComparePane(props: ComparePaneProps) {
  const { root, first, second, picked, preloaded, height, repo, isLoaded, goingBack, onShow, onClose } = props;
  const { result: answer, error, pairKey } = useComparison(root, first, second, preloaded, repo);
  const [swapped, setSwapped] = useState(false);
  const [scroll, setScroll] = useState({ top: 0, height: 400 });
  const listRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    setSwapped(false);
    if (listRef.current) listRef.current.scrollTop = 0;
  }, [pairKey]);
  useEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setScroll({ top: el.scrollTop, height: el.clientHeight }));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const oriented = answer ? orientCompareResult(answer, picked, swapped) : null;
  const shown = oriented?.result ?? null;
  const names: CompareNames = oriented?.flipped ? { first: props.names.second, second: props.names.first } : props.names;
  const sameCommit = shown !== null && shown.right !== null && shown.right.sha === shown.left.sha;
  const title = shown
    ? comparePaneTitle(shown.left.short, shown.right?.short ?? null, names)
    : comparePaneTitle(first.slice(0, 7), second === WORKTREE ? null : second.slice(0, 7), {});
  const divergence = shown ? divergenceText(shown.left.short, shown.right?.short ?? null, shown.ahead, shown.behind, shown.head) : '';
  const files = shown?.files ?? [];
  const from = Math.max(0, Math.floor(scroll.top / FILE_ROW) - SPARE_FILES);
  const to = Math.min(files.length, Math.ceil((scroll.top + scroll.height) / FILE_ROW) + SPARE_FILES);

  let head: string;
  if (error !== null) head = '';
  else if (!shown) head = 'Loading…';
  else if (files.length === 0) head = noDifferenceText(shown, names);
  else head = diffStatText(files.length, shown.insertions, shown.deletions);

  return (
    <section className="graph-details graph-compare" style={{ height }} aria-label="Comparison">
      <div className="graph-details-head">
        <ArrowLeftRight size={14} aria-hidden="true" />
        <span className="graph-compare-title">{title}</span>
        <span className="graph-spacer" />
        {shown?.right && !sameCommit && (
          <button type="button" className="graph-btn" title="Exchange the left and the right side" onClick={() => setSwapped((s) => !s)}>
            Swap Sides
          </button>
        )}
        <button type="button" className="graph-icon-btn" title="Close the comparison" aria-label="Close the comparison" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      {shown && (
        <div className="graph-compare-sides">
          <SideLine commit={shown.left} loaded={isLoaded(shown.left.sha)} goingBack={goingBack} onShow={() => onShow(shown.left.sha)} />
          {shown.right === null ? (
            <div className="graph-compare-side">
              <Folder size={14} aria-hidden="true" />
              <span>Working tree</span>
              <span className="graph-summary">Your tracked files as they are on disk, staged or not</span>
            </div>
          ) : (
            !sameCommit && (
              <SideLine commit={shown.right} loaded={isLoaded(shown.right.sha)} goingBack={goingBack} onShow={() => onShow(shown.right!.sha)} />
            )
          )}
          {divergence !== '' && <div className="graph-compare-divergence">{divergence}.</div>}
        </div>
      )}
      <div className="graph-files-head">
        {error !== null ? <span className="graph-compare-error">Could not compare: {error}</span> : head}
        {shown && shown.untracked > 0 && <div className="graph-compare-note">{untrackedNote(shown.untracked)}</div>}
      </div>
      <div
        ref={listRef}
        className="graph-compare-files"
        onScroll={(e) => setScroll({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}
      >
        <ul aria-label="Files that differ" style={{ height: files.length * FILE_ROW }}>
          {shown &&
            files.slice(from, to).map((f, i) => {
              const kind = compareStatusWord(f.status) as ChangeKind;
              const { name, dir } = splitRel(f.rel);
              const left = shown.left;
              const right = shown.right;
              return (
                <FileRow
                  key={`${f.status}:${f.rel}`}
                  name={name}
                  dir={dir}
                  kind={kind}
                  title={compareRowTitle(f, kind)}
                  style={{ position: 'absolute', top: (from + i) * FILE_ROW, left: 0, right: 0 }}
                  onOpenChange={() => void openCompareFile(left, right, f)}
                  onOpenFile={f.status === 'D' ? undefined : () => void openPath(f.path)}
                />
              );
            })}
        </ul>
      </div>
    </section>
  );
}
