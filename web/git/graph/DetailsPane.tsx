// The pane below the commit list that shows the selected commit: its id, message, author and
// committer, the commits whose cut lines continue here, its parents, its refs and its files.
// Also the ref chips of rows and panes.

import { Archive, CloudDownload, Copy, GitBranch, GitCommitHorizontal, Tag, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { writeText } from '../../core/shell';
import { git, type GraphCommit } from '../api';
import { toast } from '../store';
import { kindLabels, kindLetters, letterKind } from '../texts';
import type { GraphRow } from './lanes';
import { parseRefDecorations, type RefLabel } from './refs';
import { localDateTime, stashTitle } from './time';

/** The details of one commit as git_commit_detail answers them. */
export interface CommitDetail {
  sha: string;
  parents: string[];
  author: string;
  email: string;
  time: number;
  committer: string;
  committerEmail: string;
  commitTime: number;
  message: string;
  stat: string;
  files: ChangedFile[];
}

interface ChangedFile {
  path: string;
  rel: string;
  status: string;
  origRel: string | null;
}

const CHIP_ICONS = { head: GitBranch, branch: GitBranch, remote: CloudDownload, tag: Tag, stash: Archive } as const;

function chipTitle(label: RefLabel): string {
  switch (label.kind) {
    case 'stash':
      return 'A stash: uncommitted work put aside, drawn on the commit it was made on';
    case 'head':
      return label.full === 'HEAD' ? 'You are here (detached: not on a branch)' : `${label.name}: the branch you are on`;
    case 'branch':
      return `Local branch ${label.name}`;
    case 'remote':
      return `Remote branch ${label.name}`;
    case 'tag':
      return `Tag ${label.name}`;
  }
}

export function RefChip({ label }: { label: RefLabel }) {
  const Icon = CHIP_ICONS[label.kind];
  return (
    <span className={`ref-chip ref-${label.kind}`} title={chipTitle(label)}>
      <Icon size={10} aria-hidden="true" /> {label.name}
    </span>
  );
}

/** Copies a text and says so for 1.5 s; a refused write shows nothing. */
export function copyText(text: string, what: string): void {
  writeText(text).then(
    () => toast(`Copied ${what}`, 'success', 1500),
    () => {},
  );
}

/** The details of the selected hash; cleared at once when it changes, answers for an older one dropped. */
export function useCommitDetail(root: string, row: GraphCommit | null): CommitDetail | null {
  const [detail, setDetail] = useState<CommitDetail | null>(null);
  const sha = row?.sha ?? null;
  const stash = row?.stash ?? false;
  useEffect(() => {
    setDetail(null);
    if (!sha || sha === 'uncommitted') return;
    let live = true;
    const files = stash ? git.stashFiles<ChangedFile>(root, sha).catch(() => null) : Promise.resolve(null);
    Promise.all([git.commitDetail<CommitDetail>(root, sha), files]).then(
      ([d, stashFiles]) => {
        if (!live) return;
        if (stashFiles) {
          const n = stashFiles.length;
          setDetail({ ...d, files: stashFiles, stat: `${n} file${n === 1 ? '' : 's'} in this stash` });
        } else {
          setDetail(d);
        }
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [root, sha, stash]);
  return detail;
}

function FileRow({ file }: { file: ChangedFile }) {
  const kind = letterKind(file.status);
  const slash = file.rel.lastIndexOf('/');
  const renamed = file.origRel ? ` (from ${file.origRel})` : '';
  return (
    <li className="graph-file" title={`${file.rel}\n${kindLabels[kind]}${renamed}`}>
      <span className={`graph-file-name kind-${kind}`}>{file.rel.slice(slash + 1)}</span>
      <span className="graph-file-dir">{slash > 0 ? file.rel.slice(0, slash) : ''}</span>
      <span className={`graph-file-status kind-${kind}`} aria-label={kindLabels[kind]}>
        {kindLetters[kind]}
      </span>
    </li>
  );
}

export interface DetailsPaneProps {
  row: GraphCommit;
  lanes: GraphRow | null;
  detail: CommitDetail | null;
  loaded: boolean;
  goingBack: boolean;
  height: number;
  rowAt: (index: number) => GraphCommit | undefined;
  onGoTo: (sha: string) => void;
  onSelectIndex: (index: number) => void;
  onClose: () => void;
}

export function DetailsPane({ row, lanes, detail, loaded, goingBack, height, rowAt, onGoTo, onSelectIndex, onClose }: DetailsPaneProps) {
  const parents = detail?.parents ?? row.parents;
  const labels = parseRefDecorations(row.refs);
  const committed =
    detail && !row.stash && (detail.committer !== detail.author || detail.commitTime !== detail.time);
  const merge = parents.length > 1;
  return (
    <section className="graph-details" style={{ height }} aria-label="Commit details">
      <div className="graph-details-head">
        <GitCommitHorizontal size={14} aria-hidden="true" />
        <span className="graph-details-sha">{row.sha}</span>
        <button type="button" className="graph-icon-btn" title="Copy the commit id" onClick={() => copyText(row.sha, 'the commit id')}>
          <Copy size={14} />
        </button>
        {!loaded && (
          <button
            type="button"
            className="graph-btn"
            disabled={goingBack}
            title="Load the graph back to this commit and show it there"
            onClick={() => onGoTo(row.sha)}
          >
            {goingBack ? 'Loading…' : 'Show in Graph'}
          </button>
        )}
        <span className="graph-spacer" />
        <button type="button" className="graph-icon-btn" title="Close details" aria-label="Close details" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div className="graph-details-body">
        <div className="graph-details-info">
          <p className="graph-message">{row.stash ? stashTitle(row.summary) : (detail?.message ?? row.summary)}</p>
          <dl>
            <dt>{row.stash ? 'Stashed' : 'Author'}</dt>
            <dd>
              {row.author} &lt;{row.email}&gt; · {localDateTime(row.time)}
            </dd>
            {committed && (
              <>
                <dt>Committed</dt>
                <dd>
                  {detail.committer} &lt;{detail.committerEmail}&gt; · {localDateTime(detail.commitTime)}
                </dd>
              </>
            )}
            {lanes && lanes.from.length > 0 && (
              <>
                <dt title="Commits further up whose line to this one is cut short (the arrows in the graph)">Continues</dt>
                <dd>
                  {lanes.from.map((i) => (
                    <button key={i} type="button" className="graph-link" title={rowAt(i)?.summary} onClick={() => onSelectIndex(i)}>
                      {rowAt(i)?.short}
                    </button>
                  ))}
                </dd>
              </>
            )}
            <dt title={row.stash ? 'The commit this stash was made on' : undefined}>{merge ? 'Parents' : 'Parent'}</dt>
            <dd>
              {parents.length === 0
                ? 'none (the first commit)'
                : parents.map((p) => (
                    <button key={p} type="button" className="graph-link mono" title="Go to this commit" onClick={() => onGoTo(p)}>
                      {p.slice(0, 7)}
                    </button>
                  ))}
            </dd>
            {labels.length > 0 && (
              <>
                <dt>Refs</dt>
                <dd className="graph-chips">
                  {labels.map((l) => (
                    <RefChip key={l.full} label={l} />
                  ))}
                </dd>
              </>
            )}
          </dl>
        </div>
        <div className="graph-details-files">
          <div className="graph-files-head">
            {detail ? detail.stat || 'No file changes' : 'Loading…'}
            {merge && detail ? ' (against the first parent)' : ''}
          </div>
          <ul aria-label="Changed files">{detail?.files.map((f) => <FileRow key={`${f.status}:${f.rel}`} file={f} />)}</ul>
        </div>
      </div>
    </section>
  );
}
