// The sections below the changed files: stashes with the stash form, recent commits in
// pages, and the repository's identity, GitHub account and remotes.

import { Archive, ChevronDown, ChevronRight, ExternalLink, GitCompare, Globe, History, Lock, LogIn, Pencil, UserPlus, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { revisionSlot } from '../slots';
import { openUrl } from '../../core/shell';
import { appStore } from '../../core/store';
import { openPath } from '../../documents';
import { git, type StashEntry } from '../api';
import type { RepoStatus } from '../status';
import { key, setGit } from '../store';
import { baseName, kindLabels, kindLetters, letterKind, remoteWebUrl, repoNameFor, stripUrlUser } from '../texts';
import {
  chooseGithub,
  createOnGithub,
  githubSignIn,
  loadGithub,
  loadIdentity,
  loadRemoteInfo,
  saveIdentity,
  saveRemote,
} from '../actions/remote';
import { blockedReason, countUntracked, isGithubUrl, isWebAddress, parseStashSubject, relativeTime, remoteDisplayUrl, stashConflictTexts, stashMeta } from '../actions/scmTexts';
import { openStashFile, stashAction, stashChanges } from '../actions/stash';
import { compareCommitWithCurrent, moreHistory, openCommitChange } from '../history';

export const COMMIT_PAGE = 30;

/** A changed file of a commit or a stash. */
interface ChangedFile {
  path: string;
  rel: string;
  status: string;
  origRel?: string | null;
}

function Section(props: { title: ReactNode; open: boolean; onToggle?: () => void; className?: string; label?: string; tooltip?: string; extra?: ReactNode; children?: ReactNode }) {
  return (
    <section className={`panel-section scm-section ${props.className ?? ''}`} aria-label={props.label}>
      <div
        className="scm-section-header"
        role="button"
        tabIndex={0}
        title={props.tooltip}
        aria-expanded={props.open}
        onClick={props.onToggle}
        onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && props.onToggle && (e.preventDefault(), props.onToggle())}
      >
        {props.open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        <span className="scm-section-title">{props.title}</span>
        <span className="grow" />
        {props.extra}
      </div>
      {props.open && <div className="scm-section-body">{props.children}</div>}
    </section>
  );
}

function FileList({ root, files, suffix, hint, onOpen }: { root: string; files: ChangedFile[] | 'loading'; suffix: string; hint: string; onOpen?: (f: ChangedFile) => void }) {
  if (files === 'loading') return <div className="muted scm-loading">Loading…</div>;
  return (
    <>
      {files.map((f) => {
        const kind = letterKind(f.status);
        const folder = f.rel.includes('/') ? f.rel.slice(0, f.rel.lastIndexOf('/')) : '';
        const from = f.origRel && (f.status === 'R' || f.status === 'C') ? ` (from ${f.origRel})` : '';
        return (
          <div
            key={f.rel}
            className="scm-row scm-commit-file"
            tabIndex={0}
            title={`${f.rel}\n${kindLabels[kind]}${from}${suffix}\n${hint}`}
            onClick={() => onOpen?.(f)}
            onDoubleClick={() => f.status !== 'D' && void openPath(f.path || `${root}/${f.rel}`)}
            onKeyDown={(e) => e.key === 'Enter' && onOpen?.(f)}
          >
            <span className={`scm-name git-${kind} truncate`}>{baseName(f.rel)}</span>
            <span className="scm-dir muted truncate">{folder}</span>
            <span className="grow" />
            <span className={`scm-letter git-${kind}`}>{kindLetters[kind]}</span>
          </div>
        );
      })}
    </>
  );
}

// ---------------------------------------------------------------------------
// File history

export function HistorySection() {
  const history = appStore((s) => s.history);
  const ref = useRef<HTMLElement>(null);
  useEffect(() => {
    if (history?.path) ref.current?.scrollIntoView({ block: 'nearest' });
  }, [history?.path]);
  if (!history) return null;
  const name = baseName(history.path);
  return (
    <section ref={ref} className="panel-section scm-section scm-history-section" aria-label="History">
      <div className="scm-section-header">
        <History size={14} />
        <span className="scm-section-title" title={history.path}>
          History: {name}
        </span>
        <span className="grow" />
        <button type="button" className="icon-btn xs" title="Close history" aria-label="Close history" onClick={() => appStore.setState({ history: null })}>
          <X size={13} />
        </button>
      </div>
      <div className="scm-section-body">
        {history.entries.length === 0 && <div className="muted scm-loading">{history.loading ? 'Loading…' : 'No commits touch this file.'}</div>}
        {history.entries.map((entry, i) => (
          <div
            key={entry.sha}
            className="scm-commit"
            tabIndex={0}
            title={[entry.sha, `${entry.author} <${entry.email}>`, new Date(entry.time * 1000).toLocaleString(), entry.rel, '', 'Click to see what this commit changed'].join('\n')}
            onClick={() => void openCommitChange(history, i)}
            onKeyDown={(e) => e.key === 'Enter' && e.target === e.currentTarget && void openCommitChange(history, i)}
          >
            <div className="scm-commit-line">
              <span className="truncate grow">{entry.summary}</span>
              <button type="button" className="icon-btn xs" title="Compare this version with the current file" aria-label="Compare this version with the current file" onClick={(e) => (e.stopPropagation(), void compareCommitWithCurrent(history, i))}>
                <GitCompare size={13} />
              </button>
            </div>
            <div className="muted scm-commit-meta">
              {entry.author} · {relativeTime(entry.time)} · {entry.short}
            </div>
          </div>
        ))}
        {history.more && (
          <button type="button" className="btn xs scm-more" disabled={history.loading} onClick={() => void moreHistory()}>
            {history.loading ? 'Loading…' : 'Show more'}
          </button>
        )}
      </div>
    </section>
  );
}

// ---------------------------------------------------------------------------
// Stashes

let revealSeen = 0;

export function StashSection({ repo }: { repo: RepoStatus }) {
  const k = key(repo.root);
  const list = appStore((s) => s.git.stashes[k]);
  const form = appStore((s) => s.git.stashForm);
  const reveal = appStore((s) => s.git.stashReveal);
  const pending = appStore((s) => s.git.stashPending);
  const busy = appStore((s) => s.git.busy !== null);
  const [open, setOpen] = useState(true);
  const [expanded, setExpanded] = useState<Record<string, ChangedFile[] | 'loading'>>({});
  const body = useRef<HTMLElement>(null);
  const formRoot = useRef(repo.root);
  useEffect(() => {
    if (form && formRoot.current !== repo.root) setGit({ stashForm: false });
    formRoot.current = repo.root;
    setExpanded({});
  }, [repo.root]);
  useEffect(() => {
    if (reveal <= revealSeen) return;
    revealSeen = reveal;
    setOpen(true);
    requestAnimationFrame(() => body.current?.querySelector<HTMLElement>('.scm-stash')?.focus());
  }, [reveal]);
  const blocked = blockedReason(repo, 'stash');
  const applyBlocked = blockedReason(repo, 'apply');
  const toggle = (e: StashEntry) => {
    if (expanded[e.sha]) {
      setExpanded(({ [e.sha]: _, ...rest }) => rest);
      return;
    }
    setExpanded((x) => ({ ...x, [e.sha]: 'loading' }));
    void git
      .stashFiles<ChangedFile>(repo.root, e.sha)
      .catch(() => [] as ChangedFile[])
      .then((files) => setExpanded((x) => (x[e.sha] ? { ...x, [e.sha]: files } : x)));
  };
  return (
    <section ref={body} className="panel-section scm-section scm-stash-section" aria-label="Stashes">
      <div className="scm-section-header" role="button" tabIndex={0} aria-expanded={open} onClick={() => setOpen(!open)} onKeyDown={(e) => e.key === 'Enter' && setOpen(!open)}>
        {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        <span className="scm-section-title">Stashes</span>
        {list && list.length > 0 && <span className="scm-count">{list.length}</span>}
        <span className="grow" />
        <button
          type="button"
          className="btn xs"
          disabled={busy || blocked !== null}
          title={blocked ?? 'Put your uncommitted changes aside, to bring back later'}
          onClick={(e) => {
            e.stopPropagation();
            setGit({ stashForm: true });
          }}
        >
          <Archive size={13} /> Stash Changes
        </button>
      </div>
      {form && <StashForm repo={repo} />}
      {open && (
        <div className="scm-section-body">
          {(!list || list.length === 0) && (
            <div className="muted scm-loading">{list ? 'No stashes. Stash Changes puts your uncommitted work aside to bring back later.' : 'Loading…'}</div>
          )}
          {list?.map((entry) => {
            const { title, branch } = parseStashSubject(entry.subject);
            const isPending = pending?.sha === entry.sha;
            const tip = [
              title,
              `Made ${branch ? `on ${branch}` : 'on no branch'}, ${new Date(entry.time * 1000).toLocaleString()}`,
              `On commit ${entry.base.slice(0, 7)}`,
              ...(entry.untracked ? ['Holds untracked files too'] : []),
              ...(isPending ? ['Applied with conflicts: resolve the files under Merge Changes'] : []),
              '',
              'Click to see the files it holds',
            ].join('\n');
            const onKey = (e: KeyboardEvent) => {
              if (e.target !== e.currentTarget) return;
              if (e.key === 'Enter') toggle(entry);
              if (e.key === 'Delete') void stashAction(repo.root, entry, 'drop');
            };
            const files = expanded[entry.sha];
            return (
              <div key={entry.sha}>
                <div className="scm-commit scm-commit-row scm-stash" tabIndex={0} title={tip} onClick={() => toggle(entry)} onKeyDown={onKey}>
                  <div className="scm-commit-line">
                    <span className="truncate grow">{title}</span>
                    <button type="button" className="btn xs" disabled={busy || !!applyBlocked} title={applyBlocked ?? "Bring this stash's changes back into your files and keep the stash"} onClick={(e) => (e.stopPropagation(), void stashAction(repo.root, entry, 'apply'))}>
                      Apply
                    </button>
                    <button type="button" className="btn xs" disabled={busy || !!applyBlocked} title={applyBlocked ?? "Bring this stash's changes back into your files and remove it from the list"} onClick={(e) => (e.stopPropagation(), void stashAction(repo.root, entry, 'pop'))}>
                      Pop
                    </button>
                    <button type="button" className="btn xs scm-stash-drop" disabled={busy} title="Delete this stash (asks first)" onClick={(e) => (e.stopPropagation(), void stashAction(repo.root, entry, 'drop'))}>
                      Drop
                    </button>
                  </div>
                  <div className="muted scm-commit-meta">
                    {stashMeta(branch, relativeTime(entry.time))}
                    {isPending && <span className="scm-stash-mark"> · {stashConflictTexts.rowMark}</span>}
                  </div>
                </div>
                {files && (
                  <div className="scm-files">
                    {files !== 'loading' && files.length === 0 ? (
                      <div className="muted scm-loading">This stash holds no file changes.</div>
                    ) : (
                      <FileList root={repo.root} files={files} suffix=" in this stash" hint="Click to see what the stash changed, double-click to open the file as it is now" onOpen={(f) => void openStashFile(entry, f)} />
                    )}
                  </div>
                )}
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}

function StashForm({ repo }: { repo: RepoStatus }) {
  const [message, setMessage] = useState('');
  const [withUntracked, setWithUntracked] = useState(true);
  const busy = appStore((s) => s.git.busy !== null);
  const { tracked, untracked } = countUntracked(repo.files);
  const blocked = blockedReason(repo, 'stash');
  const count = tracked + (withUntracked ? untracked : 0);
  const canStash = !busy && !blocked && count > 0;
  const go = () => canStash && void stashChanges(repo.root, message, withUntracked && untracked > 0);
  const cancel = () => setGit({ stashForm: false });
  return (
    <div className="scm-form scm-stash-form" role="group" aria-label="Stash changes" onKeyDown={(e) => e.key === 'Escape' && cancel()}>
      <input
        className="input"
        autoFocus
        placeholder="Stash message (optional)"
        aria-label="Stash message"
        value={message}
        onChange={(e) => setMessage(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && go()}
      />
      {untracked > 0 && (
        <label className="check" title="Also stash the new files git does not track yet. Ignored files are never stashed.">
          <input type="checkbox" checked={withUntracked} onChange={(e) => setWithUntracked(e.target.checked)} /> Include untracked files ({untracked})
        </label>
      )}
      {!blocked && tracked === 0 && untracked > 0 && !withUntracked && (
        <div className="muted scm-hint">Only untracked files have changed: tick the box to stash them.</div>
      )}
      <div className="scm-form-buttons">
        <button type="button" className="btn btn-primary xs" disabled={!canStash} title={blocked ?? undefined} onClick={go}>
          Stash
        </button>
        <button type="button" className="btn xs" onClick={cancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Commits

interface LogEntry {
  sha: string;
  short: string;
  author: string;
  email: string;
  time: number;
  summary: string;
}

function useCommits(repo: RepoStatus) {
  const [commits, setCommits] = useState<LogEntry[]>([]);
  const [more, setMore] = useState(false);
  const [loading, setLoading] = useState(false);
  const [unpushed, setUnpushed] = useState<Set<string>>(new Set());
  const seq = useRef(0);
  const stateKey = [repo.root, repo.head, repo.branch, repo.ahead, repo.behind, repo.upstream].join('\n');
  useEffect(() => {
    const mine = ++seq.current;
    setLoading(true);
    void Promise.all([
      git.log<LogEntry[]>(repo.root, 0, COMMIT_PAGE).catch(() => [] as LogEntry[]),
      git.unpushed(repo.root).catch(() => [] as string[]),
    ]).then(([log, ids]) => {
      if (mine !== seq.current) return;
      setCommits(log);
      setMore(log.length === COMMIT_PAGE);
      setUnpushed(new Set(ids));
      setLoading(false);
    });
  }, [stateKey]);
  const showMore = async () => {
    const mine = seq.current;
    setLoading(true);
    const page = await git.log<LogEntry[]>(repo.root, commits.length, COMMIT_PAGE).catch(() => [] as LogEntry[]);
    if (mine !== seq.current) return;
    setCommits((list) => {
      const seen = new Set(list.map((c) => c.sha));
      return [...list, ...page.filter((c) => !seen.has(c.sha))];
    });
    setMore(page.length === COMMIT_PAGE);
    setLoading(false);
  };
  return { commits, more, loading, unpushed, showMore };
}

export function CommitsSection({ repo }: { repo: RepoStatus }) {
  const [open, setOpen] = useState(true);
  const [expanded, setExpanded] = useState<Record<string, ChangedFile[] | 'loading'>>({});
  const { commits, more, loading, unpushed, showMore } = useCommits(repo);
  const live = !!repo.upstream && !repo.upstreamGone;
  const toggle = (c: LogEntry) => {
    if (expanded[c.sha]) return setExpanded(({ [c.sha]: _, ...rest }) => rest);
    setExpanded((x) => ({ ...x, [c.sha]: 'loading' }));
    void git
      .commitFiles<ChangedFile>(repo.root, c.sha)
      .catch(() => [] as ChangedFile[])
      .then((files) => setExpanded((x) => (x[c.sha] ? { ...x, [c.sha]: files } : x)));
  };
  const graph = revisionSlot('openGraph');
  const extra = (
    <>
      {live && repo.ahead > 0 && <span className="scm-count" title={`${repo.ahead} not on ${repo.upstream} yet`}>{repo.ahead} to push</span>}
      {repo.behind > 0 && <span className="scm-count" title={`${repo.behind} on ${repo.upstream} that you don't have yet: open the graph to see them`}>{repo.behind} to pull</span>}
      {graph && (
        <button type="button" className="icon-btn xs" aria-label="Open the commit graph" title="Open the commit graph in a tab: every branch, full details, and actions on commits" onClick={(e) => (e.stopPropagation(), void graph(repo.root))}>
          <ExternalLink size={13} />
        </button>
      )}
    </>
  );
  return (
    <Section title="Commits" label="Commits" className="scm-commits-section" open={open} onToggle={() => setOpen(!open)} extra={extra}>
      {commits.length === 0 && <div className="muted scm-loading">{loading ? 'Loading…' : 'No commits yet.'}</div>}
      {commits.map((c) => {
        const local = unpushed.has(c.sha);
        const where = live ? (local ? `Only on this computer: not pushed to ${repo.upstream} yet` : `On ${repo.upstream}`) : 'This branch has no remote branch yet';
        const tip = [c.summary, c.sha, `${c.author} <${c.email}>`, new Date(c.time * 1000).toLocaleString(), where, '', 'Click to see the files it changed'].join('\n');
        const files = expanded[c.sha];
        return (
          <div key={c.sha}>
            <div className={`scm-commit scm-commit-row${local ? ' local' : ''}`} tabIndex={0} title={tip} onClick={() => toggle(c)} onKeyDown={(e) => e.key === 'Enter' && toggle(c)}>
              <div className="scm-commit-line">
                <span className="truncate grow">{c.summary}</span>
                {live && <span className={`scm-pushed${local ? ' local' : ''}`} aria-label={local ? 'Not pushed yet' : 'On the remote'} title={local ? 'Not pushed yet' : 'On the remote'} />}
              </div>
              <div className="muted scm-commit-meta">
                {c.author} · {relativeTime(c.time)} · {c.short}
                {local ? ' · not pushed' : ''}
              </div>
            </div>
            {files && (
              <div className="scm-files">
                {files !== 'loading' && files.length === 0 ? (
                  <div className="muted scm-loading">No file changes (a merge, or an empty commit).</div>
                ) : (
                  <FileList root={repo.root} files={files} suffix={` in ${c.short}`} hint="Click to see what this commit changed, double-click to open the file" />
                )}
              </div>
            )}
          </div>
        );
      })}
      {more && (
        <button type="button" className="btn xs scm-more" disabled={loading} onClick={() => void showMore()}>
          {loading ? 'Loading…' : 'Show more'}
        </button>
      )}
    </Section>
  );
}

// ---------------------------------------------------------------------------
// Repository

const SCOPES: Record<string, string> = { local: 'this repository', global: 'all your repositories' };

export function RepositorySection({ repo }: { repo: RepoStatus }) {
  const root = repo.root;
  const gitIdentity = appStore((s) => s.git.identity);
  const addingRemote = appStore((s) => s.git.addingRemote);
  const editRemote = appStore((s) => s.git.editRemote);
  const firstUrl = repo.remotes[0]?.url;
  const info = appStore((s) => (firstUrl === undefined ? undefined : s.git.remoteInfo[firstUrl]));
  const [chosenOpen, setChosenOpen] = useState(false);
  const [identityForm, setIdentityForm] = useState(false);
  useEffect(() => {
    void loadIdentity(root);
    void loadGithub(root);
    setIdentityForm(false);
    setGit({ editRemote: null });
  }, [root]);
  const identity = gitIdentity && gitIdentity.root === root ? gitIdentity : null;
  const incomplete = !!identity && (!identity.name || !identity.email);
  const conflicted = useMemo(() => repo.files.some((f) => f.conflicted), [repo.files]);
  const adding = addingRemote !== null && key(addingRemote) === key(root);
  const formDue = (repo.remotes.length === 0 && !repo.operation && !conflicted) || adding;
  const githubDue = formDue || repo.remotes.some((r) => isGithubUrl(r.url));
  const needs = incomplete || formDue || identityForm || editRemote !== null;
  const open = needs || chosenOpen;
  const first = repo.remotes[0];
  const summary = [
    identity?.name,
    first ? `${first.name}${info ? ` (${info.private ? 'private' : 'public'})` : ''}${repo.remotes.length > 1 ? ` +${repo.remotes.length - 1}` : ''}` : 'no remote',
  ]
    .filter(Boolean)
    .join(' · ');
  return (
    <Section
      title={
        <>
          Repository {!open && <span className="scm-repo-summary muted">{summary}</span>}
        </>
      }
      label="Repository"
      className="scm-repo-section"
      open={open}
      tooltip={needs ? 'Something here needs you' : "Who you commit as, your GitHub account and this repository's remotes"}
      onToggle={needs ? undefined : () => setChosenOpen(!chosenOpen)}
    >
      <div className="scm-label">Your identity</div>
      {identity &&
        (incomplete || identityForm ? (
          <IdentityForm root={root} identity={identity} cancellable={!incomplete} onDone={() => setIdentityForm(false)} />
        ) : (
          <div className="scm-kv" title={`Commits are made as ${identity.name} <${identity.email}>\nSet for ${identity.nameScope ? SCOPES[identity.nameScope] ?? identity.nameScope : 'git'}`}>
            <span className="scm-key">Commits as</span>
            <span className="truncate grow">
              {identity.name} <span className="muted">&lt;{identity.email}&gt;</span>
            </span>
            <button type="button" className="icon-btn xs" title="Change name / email" aria-label="Change name / email" onClick={() => setIdentityForm(true)}>
              <Pencil size={13} />
            </button>
          </div>
        ))}
      {githubDue && <GithubRow root={root} />}
      <div className="scm-label">{repo.remotes.length > 1 ? 'Remotes' : 'Remote'}</div>
      {repo.remotes.map((r) =>
        editRemote?.name === r.name ? (
          <RemoteForm key={r.name} repo={repo} editing={r} />
        ) : (
          <RemoteRow key={r.name} repo={repo} name={r.name} url={r.url} />
        ),
      )}
      {repo.remotes.length === 0 && !formDue && (
        <div className="scm-kv">
          <span className="muted grow">None yet.</span>
          <button type="button" className="btn xs" onClick={() => setGit({ addingRemote: root })}>
            Add Remote…
          </button>
        </div>
      )}
      {formDue && <RemoteForm repo={repo} editing={null} />}
    </Section>
  );
}

function IdentityForm(props: { root: string; identity: { name: string; email: string; nameScope: string }; cancellable: boolean; onDone: () => void }) {
  const [name, setName] = useState(props.identity.name);
  const [email, setEmail] = useState(props.identity.email);
  const [only, setOnly] = useState(props.identity.nameScope === 'local');
  const busy = appStore((s) => s.git.busy !== null);
  const ok = !busy && name.trim() !== '' && email.trim() !== '';
  const save = async () => {
    if (ok && (await saveIdentity(props.root, name, email, !only))) props.onDone();
  };
  const keys = (e: KeyboardEvent) => {
    if (e.key === 'Enter') void save();
    if (e.key === 'Escape' && props.cancellable) props.onDone();
  };
  return (
    <div className="scm-form" role="group" aria-label="Commit identity">
      <div className="scm-form-line">
        <span className="grow">
          {props.cancellable
            ? 'Commit as:'
            : 'Git needs a name and an email to commit with. Both are saved in every commit; on GitHub the email links commits to your account.'}
        </span>
        {props.cancellable && (
          <button type="button" className="icon-btn xs" title="Cancel" aria-label="Cancel" onClick={props.onDone}>
            <X size={13} />
          </button>
        )}
      </div>
      <input className="input" placeholder="Your name" aria-label="Your name" autoFocus={props.cancellable} value={name} onChange={(e) => setName(e.target.value)} onKeyDown={keys} />
      <input className="input" type="email" spellCheck={false} placeholder="you@example.com" aria-label="Your email" value={email} onChange={(e) => setEmail(e.target.value)} onKeyDown={keys} />
      <div className="scm-form-buttons">
        <label className="check grow" title="Off: used by every repository on this computer (git config --global)">
          <input type="checkbox" checked={only} onChange={(e) => setOnly(e.target.checked)} /> Only this repository
        </label>
        <button type="button" className="btn btn-primary xs" disabled={!ok} onClick={() => void save()}>
          Save
        </button>
      </div>
    </div>
  );
}

function GithubRow({ root }: { root: string }) {
  const github = appStore((s) => s.git.github);
  const busy = appStore((s) => s.git.busy !== null);
  if (!github) return null;
  return (
    <div className="scm-kv" title="New repositories you create on GitHub go to this account. GitHub links your commits to it when the email in Commits as is one of the account's emails.">
      <span className="scm-key">GitHub</span>
      {github.accounts.length > 1 ? (
        <select className="input grow" title="GitHub account" value={github.chosen ?? ''} onChange={(e) => chooseGithub(e.target.value)}>
          {github.accounts.map((a) => (
            <option key={a} value={a}>
              {a}
            </option>
          ))}
        </select>
      ) : (
        <span className={`grow truncate${github.chosen ? '' : ' muted'}`}>{github.chosen ?? 'not signed in'}</span>
      )}
      {github.accounts.length === 0 ? (
        <button type="button" className="btn xs" disabled={busy} onClick={() => void githubSignIn(root)}>
          <LogIn size={13} /> Sign in
        </button>
      ) : (
        <button type="button" className="icon-btn xs" disabled={busy} title="Sign in to another GitHub account" aria-label="Sign in to another GitHub account" onClick={() => void githubSignIn(root)}>
          <UserPlus size={13} />
        </button>
      )}
    </div>
  );
}

function RemoteRow({ repo, name, url }: { repo: RepoStatus; name: string; url: string }) {
  const info = appStore((s) => s.git.remoteInfo[url]);
  const chosen = appStore((s) => s.git.github?.chosen ?? null);
  useEffect(() => {
    if (isGithubUrl(url)) void loadRemoteInfo(repo.root, url);
  }, [repo.root, url, chosen]);
  const web = remoteWebUrl(url);
  const tracks = repo.upstream?.startsWith(`${name}/`) ? ` (this branch tracks ${repo.upstream})` : '';
  return (
    <div className="scm-kv scm-remote">
      <span className="scm-key" title={`Remote ${name}${tracks}`}>
        {name}
      </span>
      <span className="mono truncate grow" title={stripUrlUser(url)}>
        {remoteDisplayUrl(url)}
      </span>
      {info && (
        <span
          className={`scm-badge${info.private ? '' : ' public'}`}
          title={info.private ? `${info.fullName} is private: only you and people you invite can see it` : `${info.fullName} is public: anyone can see it`}
        >
          {info.private ? <Lock size={11} /> : <Globe size={11} />} {info.private ? 'Private' : 'Public'}
        </span>
      )}
      {web && isWebAddress(web) && (
        <button type="button" className="icon-btn xs" title={`Open ${web}`} aria-label={`Open ${web}`} onClick={() => void openUrl(web)}>
          <ExternalLink size={13} />
        </button>
      )}
      <button type="button" className="icon-btn xs" title="Change: another URL, or a new repository on GitHub" aria-label={`Change remote ${name}`} onClick={() => setGit({ editRemote: { name, how: 'url' } })}>
        <Pencil size={13} />
      </button>
    </div>
  );
}

function RemoteForm({ repo, editing }: { repo: RepoStatus; editing: { name: string; url: string } | null }) {
  const edit = appStore((s) => s.git.editRemote);
  const account = appStore((s) => s.git.github?.chosen ?? null);
  const busy = appStore((s) => s.git.busy !== null);
  const taken = (n: string) => repo.remotes.some((r) => r.name === n);
  const initialUrl = editing ? stripUrlUser(editing.url) : '';
  const [mode, setMode] = useState<'github' | 'url'>(editing ? (edit?.name === editing.name ? edit.how : 'url') : 'github');
  const [remoteName, setRemoteName] = useState(editing ? editing.name : taken('origin') ? '' : 'origin');
  const [repoName, setRepoName] = useState(repoNameFor(repo.root));
  const [isPrivate, setPrivate] = useState(true);
  const [url, setUrl] = useState(initialUrl);
  const main = useRef<HTMLInputElement>(null);
  useEffect(() => main.current?.focus(), [mode]);
  const cancellable = editing !== null || repo.remotes.length > 0;
  const cancel = () => setGit(editing ? { editRemote: null } : { addingRemote: null });
  const nameTaken = !editing && taken(remoteName.trim());
  const valid =
    remoteName.trim() !== '' &&
    !nameTaken &&
    !busy &&
    (mode === 'github' ? repoName.trim() !== '' : url.trim() !== '' && url.trim() !== initialUrl);
  const word = mode === 'github' ? 'Create' : editing ? 'Save' : 'Add';
  const hasCommit = !!repo.head;
  const act = async (push: boolean) => {
    if (!valid) return;
    const options = { replace: editing !== null, push: push && hasCommit };
    const ok =
      mode === 'github'
        ? await createOnGithub(repo.root, repoName, isPrivate, remoteName, options)
        : await saveRemote(repo.root, remoteName, url, options);
    if (ok) cancel();
  };
  const keys = (e: KeyboardEvent) => {
    if (e.key === 'Enter') void act(true);
    if (e.key === 'Escape' && cancellable) cancel();
  };
  const nameField = !editing && (
    <input
      ref={mode === 'url' ? undefined : undefined}
      className={`input scm-remote-name${nameTaken ? ' invalid' : ''}`}
      aria-label="Remote name"
      placeholder="Name"
      title={nameTaken ? 'There is already a remote with this name' : 'Remote name'}
      value={remoteName}
      onChange={(e) => setRemoteName(e.target.value)}
      onKeyDown={keys}
    />
  );
  const how = `how-${editing ? editing.name : 'add'}`;
  return (
    <div className="scm-form" role="group" aria-label={editing ? `Change remote ${editing.name}` : 'Add remote'}>
      <div className="scm-form-line">
        <span className="grow">
          {editing
            ? `Point ${editing.name} at another repository. The current one is left as it is; your branch is pushed to the new one.`
            : repo.remotes.length > 0
              ? 'Add another remote.'
              : 'No remote yet. Create a repository on GitHub for this one, or use the URL of an existing, empty one.'}
        </span>
        {cancellable && (
          <button type="button" className="icon-btn xs" title="Cancel" aria-label="Cancel" onClick={cancel}>
            <X size={13} />
          </button>
        )}
      </div>
      <div className="scm-choice" role="radiogroup" aria-label="Where the repository comes from">
        <label className="check">
          <input type="radio" name={how} checked={mode === 'github'} onChange={() => setMode('github')} /> Create a new repository on GitHub
        </label>
        <label className="check">
          <input type="radio" name={how} checked={mode === 'url'} onChange={() => setMode('url')} /> {editing ? "Use another repository's URL" : "Use an existing repository's URL"}
        </label>
      </div>
      {nameField}
      {mode === 'github' ? (
        <>
          <input ref={main} className="input" aria-label="Repository name" placeholder="Repository name" title="Name of the new repository on GitHub" spellCheck={false} value={repoName} onChange={(e) => setRepoName(e.target.value)} onKeyDown={keys} />
          <label className="check" title="Only you (and people you invite) can see a private repository">
            <input type="checkbox" checked={isPrivate} onChange={(e) => setPrivate(e.target.checked)} /> Private
          </label>
          <div className="muted scm-hint">
            {account ? `Created on the GitHub account ${account} (shown under Repository).` : 'Created on your GitHub account; Git Credential Manager asks you to sign in first.'}
          </div>
        </>
      ) : (
        <input ref={main} className="input mono" aria-label="Remote URL" placeholder="https://github.com/you/project.git" spellCheck={false} value={url} onChange={(e) => setUrl(e.target.value)} onKeyDown={keys} />
      )}
      <div className="scm-form-buttons">
        {hasCommit ? (
          <>
            <button type="button" className="btn btn-primary xs" disabled={!valid} title={`${word}, then push this branch there and track it`} onClick={() => void act(true)}>
              {word} and Push
            </button>
            <button type="button" className="btn xs" disabled={!valid} onClick={() => void act(false)}>
              {word}
            </button>
          </>
        ) : (
          <button type="button" className="btn btn-primary xs" disabled={!valid} title="Nothing is pushed until there is a commit" onClick={() => void act(false)}>
            {word}
          </button>
        )}
      </div>
    </div>
  );
}

