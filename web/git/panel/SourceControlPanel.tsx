// The Source Control panel: the header, the context line, why there is no repository (and
// the next step), and for a repository its status row, remote bar, commit box, changed files
// and the sections below them.

import { ArrowDownUp, Download, GitBranch, RefreshCw, Upload } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { getCommand, runCommand } from '../../app/commands';
import { appStore } from '../../core/store';
import type { RepoStatus } from '../status';
import { cleanGitError, commitButtonLabel, operationTextsOf } from '../texts';
import { currentRepo, initRepository, key, rescanGit, setGit } from '../store';
import { commit } from '../actions/files';
import { abortOperation, continueOperation } from '../rewrite/flows';
import { cancelRemote, remote } from '../actions/remote';
import { commitTooltip, hasStashConflicts, stashConflictTexts } from '../actions/scmTexts';
import { FileGroups } from './FileGroups';
import { RemoteBar } from './RemoteBar';
import { CommitsSection, HistorySection, RepositorySection, StashSection } from './Sections';
import { branchText, changeCounts, commitDisabled, commitPlaceholder, emptyRepoNote, lastComponent, pullTitle, pushTitle } from './panelTexts';
import './scm.css';

const messages = new Map<string, string>();

// Each part of the panel takes from the store only what it shows, so a change elsewhere in
// git's record (a remote checked, a form opened) draws none of the file list again.
export function SourceControlPanel() {
  const available = appStore((s) => s.git.available);
  const busyText = appStore((s) => s.git.busy);
  const place = appStore((s) => s.git.place);
  const repo = appStore((s) => currentRepo(s.git));
  const folder = appStore((s) => s.folder);
  const extra = appStore((s) => s.extraFolders);
  const busy = busyText !== null;
  const contextPath = repo?.root ?? place ?? folder;
  return (
    <div className="scm-panel">
      <div className="sidebar-header scm-header">
        <span className="sidebar-title">Source Control</span>
        <span className="grow" />
        {repo && (
          <>
            <button type="button" className="icon-btn xs" title="Fetch from all remotes" aria-label="Fetch" disabled={busy} onClick={() => void remote(repo.root, 'fetch')}>
              <ArrowDownUp size={14} />
            </button>
            <button type="button" className="icon-btn xs" title={pullTitle(repo)} aria-label="Pull" disabled={busy} onClick={() => void remote(repo.root, 'pull')}>
              <Download size={14} />
            </button>
            <button type="button" className="icon-btn xs" title={pushTitle(repo)} aria-label="Push" disabled={busy} onClick={() => void remote(repo.root, 'push')}>
              <Upload size={14} />
            </button>
          </>
        )}
        <button type="button" className="icon-btn xs" title="Refresh" aria-label="Refresh" onClick={() => rescanGit()}>
          <RefreshCw size={14} />
        </button>
      </div>
      {contextPath && (
        <div className="scm-context" title={contextPath}>
          <span className="scm-context-name">{lastComponent(contextPath)}</span> <span className="muted truncate">{contextPath}</span>
        </div>
      )}
      <div className="scm-scroll">
        {available === false ? (
          <div className="panel-note">
            Git was not found. Install Git with your package manager (for example <kbd>sudo apt install git</kbd>) and make sure <kbd>git</kbd> is on
            PATH, then click Refresh.
          </div>
        ) : repo ? (
          <RepoBody repo={repo} busyText={busyText} />
        ) : (
          <NoRepository folder={folder} others={extra.length} />
        )}
      </div>
    </div>
  );
}

function RepoSelector({ value }: { value: string | null }) {
  const repos = appStore((s) => s.git.repos);
  const list = Object.entries(repos);
  if (list.length === 0) return null;
  return (
    <select
      className="input scm-repo-select"
      title="Repository"
      value={value ?? ''}
      onChange={(e) => setGit({ current: e.target.value || null })}
    >
      {value === null && <option value="">Show a repository…</option>}
      {list.map(([k, r]) => (
        <option key={k} value={k} title={r.root}>
          {lastComponent(r.root)}
        </option>
      ))}
    </select>
  );
}

function NoRepository({ folder, others }: { folder: string | null; others: number }) {
  const gitPlace = appStore((s) => s.git.place);
  const restrictedPaths = appStore((s) => s.git.restricted);
  const statusErrors = appStore((s) => s.git.statusErrors);
  const place = gitPlace ?? folder;
  const restricted = restrictedPaths.find((r) => r.path === place) ?? (place ? undefined : restrictedPaths[0]);
  const statusError = statusErrors.find((e) => e.path === place) ?? statusErrors[0];
  const onlyFolder = place !== null && place === folder && others === 0;
  let body;
  if (restricted) {
    body = (
      <>
        <div className="panel-note">
          Source Control is off for {lastComponent(restricted.root)}, because the folder is not trusted. Git runs programs that a repository's own
          configuration names, so Ombrix runs it only in folders you trust.
        </div>
        <button
          type="button"
          className="btn btn-primary"
          title={`Trust ${restricted.root} and everything in it. Source Control and code intelligence then work there.`}
          onClick={() => void runCommand('file.trustFolder', restricted.root)}
        >
          Trust This Folder
        </button>
      </>
    );
  } else if (statusError) {
    const which = statusError.path === place && onlyFolder ? 'the open folder' : statusError.path;
    body = (
      <div className="panel-note scm-error">
        Git could not read {which}:
        <br />
        {cleanGitError(statusError.error)}
      </div>
    );
  } else if (place) {
    body = (
      <>
        <div className="panel-note">
          {onlyFolder ? 'The open folder is not in a git repository.' : `${lastComponent(place)} is not in a git repository.`}
        </div>
        <button
          type="button"
          className="btn btn-primary"
          title={`Run git init in ${place}. Your files are not changed; nothing is committed until you commit.`}
          onClick={() => void initRepository(place)}
        >
          Create Repository Here
        </button>
      </>
    );
  } else {
    body = <div className="panel-note">Open a folder (or a file) in a git repository to see its changes here.</div>;
  }
  return (
    <div className="scm-empty">
      <RepoSelector value={null} />
      {body}
      <HistorySection />
    </div>
  );
}

function MergeMenuButton({ repo, busy }: { repo: RepoStatus; busy: boolean }) {
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const merge = getCommand('git.mergeBranch');
  const rebase = getCommand('git.rebaseBranch');
  useEffect(() => {
    if (!at) return;
    const close = (e: Event) => {
      if (e.type === 'mousedown' && menu.current?.contains(e.target as Node)) return;
      if (e.type === 'keydown' && (e as globalThis.KeyboardEvent).key !== 'Escape') return;
      setAt(null);
    };
    window.addEventListener('mousedown', close, true);
    window.addEventListener('keydown', close, true);
    window.addEventListener('blur', close);
    return () => {
      window.removeEventListener('mousedown', close, true);
      window.removeEventListener('keydown', close, true);
      window.removeEventListener('blur', close);
    };
  }, [at]);
  useEffect(() => {
    if (!at || !menu.current) return;
    const width = menu.current.offsetWidth;
    const left = Math.max(4, Math.min(at.left, window.innerWidth - width - 4));
    if (left !== at.left) setAt({ ...at, left });
  }, [at]);
  if (!merge && !rebase) return null;
  const blocked = busy ? 'Another git action is running' : repo.operation ? `Finish or abort ${operationTextsOf(repo.operation).noun} first` : !repo.head ? 'This repository has no commits yet' : null;
  const rebaseBlocked = blocked ?? (repo.branch ? null : 'Switch to a branch first: a rebase moves a branch');
  const open = () => {
    const r = button.current!.getBoundingClientRect();
    setAt({ left: Math.max(4, Math.min(r.left, window.innerWidth - 228)), top: r.bottom + 2 });
  };
  return (
    <>
      <button
        ref={button}
        type="button"
        className="icon-btn xs"
        aria-label="Merge or Rebase"
        disabled={blocked !== null && rebaseBlocked !== null}
        title={blocked ?? 'Merge or Rebase: bring another branch\'s commits into this one, or move this branch on top of another'}
        onClick={open}
      >
        <GitBranch size={14} />
      </button>
      {at && (
        <div ref={menu} className="scm-menu" role="menu" style={{ left: at.left, top: at.top }}>
          {merge && (
            <button type="button" role="menuitem" disabled={blocked !== null} title={blocked ?? `Pick a branch to merge into ${repo.branch ?? 'the current commit'}`} onClick={() => (setAt(null), void runCommand('git.mergeBranch'))}>
              Merge Branch…
            </button>
          )}
          {rebase && (
            <button type="button" role="menuitem" disabled={rebaseBlocked !== null} title={rebaseBlocked ?? `Pick a branch to rebase ${repo.branch ?? 'your branch'} onto`} onClick={() => (setAt(null), void runCommand('git.rebaseBranch'))}>
              Rebase onto Branch…
            </button>
          )}
        </div>
      )}
    </>
  );
}

function StatusRow({ repo, busyText }: { repo: RepoStatus; busyText: string | null }) {
  const busy = busyText !== null;
  const ops = repo.operation ? operationTextsOf(repo.operation) : null;
  const conflicts = useMemo(() => repo.files.some((f) => f.conflicted), [repo.files]);
  const networkRoot = appStore((s) => s.git.networkRoot);
  const pick = getCommand('git.switchBranch');
  return (
    <div className="scm-status">
      {pick ? (
        <button type="button" className="btn xs scm-branch" title="Switch branch or create one" disabled={busy} onClick={() => void runCommand('git.switchBranch')}>
          {branchText(repo)}
        </button>
      ) : (
        <span className="scm-branch-label">{branchText(repo)}</span>
      )}
      <MergeMenuButton repo={repo} busy={busy} />
      {ops && (
        <span className="scm-badge scm-op" title="Stopped part-way, usually on a conflict: resolve the files under Merge Changes and commit, or abort">
          {ops.badge}
          {repo.operationStep ? ` ${repo.operationStep[0]} of ${repo.operationStep[1]}` : ''}
        </span>
      )}
      {ops && repo.operation !== 'merge' && (
        <button
          type="button"
          className="btn xs"
          disabled={busy || conflicts}
          title={conflicts ? 'Resolve the conflicts first (or Abort)' : `Leave out the ${ops.item} ${ops.noun} stopped on and carry on`}
          onClick={() => void continueOperation(repo.root, repo.operation!, 'skip')}
        >
          Skip
        </button>
      )}
      {ops && (
        <button type="button" className="btn xs" disabled={busy} title={`Give up ${ops.noun} and go back to how things were before it`} onClick={() => void abortOperation(repo.root, repo.operation!)}>
          Abort
        </button>
      )}
      {hasStashConflicts(repo) && (
        <span className="scm-badge scm-op" title={stashConflictTexts.badgeTitle}>
          {stashConflictTexts.badge}
        </span>
      )}
      {busyText && <span className="scm-busy muted">{busyText}</span>}
      {busyText && networkRoot && (
        <button type="button" className="btn xs" title="Stop the network action (F8)" onClick={cancelRemote}>
          Cancel
        </button>
      )}
    </div>
  );
}

function CommitBox({ repo, busy }: { repo: RepoStatus; busy: boolean }) {
  const root = repo.root;
  const [message, setMessageState] = useState(() => messages.get(root) ?? '');
  const [amend, setAmend] = useState(false);
  const offered = useRef<{ key: string; text: string } | null>(null);
  const identity = appStore((s) => s.git.identity);
  useEffect(() => {
    setMessageState(messages.get(root) ?? '');
    setAmend(false);
  }, [root]);
  const setMessage = (text: string) => {
    messages.set(root, text);
    setMessageState(text);
  };
  const ops = repo.operation ? operationTextsOf(repo.operation) : null;
  const continueLabel = ops?.continueLabel ?? null;
  // A merge, cherry-pick or revert brings its prepared message: put it in an empty box once.
  useEffect(() => {
    const prepared = repo.operation && !continueLabel ? repo.operationMessage : null;
    if (prepared) {
      const k = `${root}\n${repo.operation}\n${prepared}`;
      if (offered.current?.key !== k && (messages.get(root) ?? '').trim() === '') {
        offered.current = { key: k, text: prepared };
        setMessage(prepared);
      }
    } else if (offered.current) {
      if ((messages.get(root) ?? '') === offered.current.text) setMessage('');
      offered.current = null;
    }
  }, [root, repo.operation, repo.operationMessage, continueLabel]);
  const { conflicts, staged } = useMemo(() => changeCounts(repo.files), [repo.files]);
  const changed = repo.files.length;
  const merging = repo.operation === 'merge';
  const disabled = commitDisabled({ busy, conflicts, continueLabel, amend, message, changed, merging });
  const tooltip = commitTooltip({
    conflicts,
    operation: repo.operation,
    busy,
    nothing: !continueLabel && !amend && changed === 0 && !merging,
    emptyMessage: !continueLabel && !amend && message.trim() === '',
  });
  const submit = async () => {
    if (busy) return;
    if (continueLabel && repo.operation) return continueOperation(root, repo.operation, 'continue');
    if (disabled) return;
    if (await commit(root, message, amend)) {
      setMessage('');
      setAmend(false);
    }
  };
  const mine = identity && identity.root === root && identity.name && identity.email ? identity : null;
  return (
    <div className="scm-commit-box">
      <textarea
        className="input scm-message"
        rows={3}
        aria-label="Commit message"
        disabled={!!continueLabel}
        placeholder={commitPlaceholder(repo)}
        value={continueLabel ? '' : message}
        onChange={(e) => setMessage(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' && e.ctrlKey) {
            e.preventDefault();
            void submit();
          }
        }}
      />
      <button type="button" className="btn btn-primary scm-commit-button" disabled={disabled} title={tooltip ?? undefined} onClick={() => void submit()}>
        {commitButtonLabel(staged, changed, amend, conflicts, repo.operation)}
      </button>
      <div className="scm-commit-extra">
        <label className="check" title="Replace the last commit with this one (the message box empty keeps its message)">
          <input type="checkbox" checked={amend} disabled={!repo.head} onChange={(e) => setAmend(e.target.checked)} /> Amend
        </label>
        {mine && (
          <span className="muted truncate scm-as" title={`Commits are made as ${mine.name} <${mine.email}>. Change it under Repository, below.`}>
            as {mine.name} &lt;{mine.email}&gt;
          </span>
        )}
      </div>
    </div>
  );
}

function RepoBody({ repo, busyText }: { repo: RepoStatus; busyText: string | null }) {
  const count = appStore((s) => Object.keys(s.git.repos).length);
  const busy = busyText !== null;
  return (
    <div className="scm-body">
      {count > 1 && <RepoSelector value={key(repo.root)} />}
      <StatusRow repo={repo} busyText={busyText} />
      {repo.branch && repo.remotes.length > 0 && <RemoteBar repo={repo} busy={busy} />}
      <CommitBox repo={repo} busy={busy} />
      {repo.files.length === 0 ? <div className="panel-note scm-clean">{emptyRepoNote(repo)}</div> : <FileGroups repo={repo} busy={busy} />}
      <HistorySection />
      <StashSection repo={repo} />
      {repo.head && <CommitsSection repo={repo} />}
      <RepositorySection repo={repo} />
    </div>
  );
}

