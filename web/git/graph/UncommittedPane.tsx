// The pane the uncommitted row stands for: the repository's changed files in the groups of the
// Source Control panel, and the commit they sit on.

import { Circle, X } from 'lucide-react';
import { showPanel } from '../../app/panels';
import { appStore } from '../../core/store';
import type { RepoStatus, StatusFile } from '../status';
import { baseName, groupChanges, groupedKind, kindLabels, kindLetters, type ChangeGroup } from '../texts';

const GROUPS: readonly [ChangeGroup, string][] = [
  ['conflict', 'Merge Changes'],
  ['staged', 'Staged Changes'],
  ['changes', 'Changes'],
];

function FileRow({ file, group, root }: { file: StatusFile; group: ChangeGroup; root: string }) {
  const kind = groupedKind(file, group);
  const rel = file.path.startsWith(`${root}/`) ? file.path.slice(root.length + 1) : file.path;
  const slash = rel.lastIndexOf('/');
  const renamed = file.origPath ? ` (from ${baseName(file.origPath)})` : '';
  const action =
    group === 'conflict' ? 'Click to open the file and resolve the conflict' : 'Click to see the change, double-click to open the file';
  return (
    <li className="graph-file" title={`${file.path}\n${kindLabels[kind]}${renamed}${group === 'staged' ? ', staged' : ''}\n${action}`}>
      <span className={`graph-file-name kind-${kind}`}>{baseName(file.path)}</span>
      <span className="graph-file-dir">{slash > 0 ? rel.slice(0, slash) : ''}</span>
      <span className={`graph-file-status kind-${kind}`} aria-label={kindLabels[kind]}>
        {kindLetters[kind]}
      </span>
    </li>
  );
}

export interface UncommittedPaneProps {
  repo: RepoStatus;
  base: string | null;
  height: number;
  onGoTo: (sha: string) => void;
  onClose: () => void;
}

export function UncommittedPane({ repo, base, height, onGoTo, onClose }: UncommittedPaneProps) {
  const groups = groupChanges(repo.files);
  const panelShown = appStore((s) => s.sidebarVisible && s.sidebarPanel === 'git');
  return (
    <section className="graph-details" style={{ height }} aria-label="Uncommitted changes">
      <div className="graph-details-head">
        <Circle size={12} aria-hidden="true" />
        <span>{repo.branch ? `Uncommitted changes on ${repo.branch}` : 'Uncommitted changes (not on a branch)'}</span>
        {!panelShown && (
          <button type="button" className="graph-btn" onClick={() => showPanel('git')}>
            Open Source Control
          </button>
        )}
        <span className="graph-spacer" />
        <button type="button" className="graph-icon-btn" title="Close details" aria-label="Close details" onClick={onClose}>
          <X size={14} />
        </button>
      </div>
      <div className="graph-uncommitted-body">
        <dl className="graph-based-on">
          <dt title="The commit these changes sit on: the one you are on">Based on</dt>
          <dd>
            {base ? (
              <button type="button" className="graph-link mono" title="Go to this commit" onClick={() => onGoTo(base)}>
                {base.slice(0, 7)}
              </button>
            ) : (
              'nothing yet (no commits)'
            )}
          </dd>
        </dl>
        {GROUPS.map(([group, label]) =>
          groups[group].length === 0 ? null : (
            <div key={group}>
              <div className="graph-files-head">
                {label} ({groups[group].length})
              </div>
              <ul aria-label={label}>
                {groups[group].map((f) => (
                  <FileRow key={`${group}:${f.path}`} file={f} group={group} root={repo.root} />
                ))}
              </ul>
            </div>
          ),
        )}
      </div>
    </section>
  );
}
