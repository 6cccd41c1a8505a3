// The bar that says how the branch stands against its remote, with the one next step.

import { AlertTriangle, CheckCircle2, CircleDot, RefreshCw, UploadCloud } from 'lucide-react';
import { useEffect } from 'react';
import { getCommand, runCommand } from '../../app/commands';
import { appStore } from '../../core/store';
import type { RepoStatus } from '../status';
import { key, setGit } from '../store';
import { isRepoMissingError, syncSummary, type SyncKind } from '../texts';
import { checkRemote, remote, remoteOfRepo } from '../actions/remote';
import { isGithubUrl, relativeTime } from '../actions/scmTexts';

const ICONS: Record<SyncKind, typeof AlertTriangle> = { warn: AlertTriangle, todo: UploadCloud, local: CircleDot, ok: CheckCircle2 };

interface BarButton {
  label: string;
  title: string;
  primary?: boolean;
  danger?: boolean;
  network: boolean;
  run: () => void;
}

export function RemoteBar({ repo, busy }: { repo: RepoStatus; busy: boolean }) {
  const root = repo.root;
  const check = appStore((s) => s.git.remoteCheck[key(root)]);
  useEffect(() => {
    void checkRemote(root);
    const onFocus = () => void checkRemote(root);
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [root]);
  const target = remoteOfRepo(repo);
  const name = target?.name ?? 'origin';
  const branch = repo.branch ?? '';
  const missing = check?.error && isRepoMissingError(check.error);
  let kind: SyncKind;
  let text: string;
  const buttons: BarButton[] = [];
  const push = () => void remote(root, 'push');
  if (missing) {
    kind = 'warn';
    text = `The repository ${name} points to isn't there: it was deleted or renamed, or your account can't see it.`;
    if (target && isGithubUrl(target.url)) {
      buttons.push({ label: 'Create It on GitHub', title: `Create a new repository on GitHub and point ${name} at it`, primary: true, network: false, run: () => setGit({ editRemote: { name, how: 'github' } }) });
    }
    buttons.push({ label: 'Change URL', title: `Point ${name} at another repository`, network: false, run: () => setGit({ editRemote: { name, how: 'url' } }) });
  } else if (!repo.upstream) {
    kind = 'todo';
    text = `${branch} isn't on the remote yet.`;
    buttons.push({ label: 'Publish Branch', title: 'Push this branch to the remote and track it', primary: true, network: true, run: push });
  } else if (repo.upstreamGone) {
    kind = 'warn';
    text = `${repo.upstream} no longer exists on the remote.`;
    buttons.push({ label: 'Push to Recreate It', title: `Push ${branch} to the remote again and track it`, primary: true, network: true, run: push });
  } else {
    const rewritten = appStore.getState().git as unknown as { rewrotePushed?: Record<string, string> };
    const recorded = rewritten.rewrotePushed?.[key(root)] ?? null;
    const force = recorded === branch && repo.behind > 0 ? branch : null;
    ({ kind, text } = syncSummary(repo.files.length, repo.ahead, repo.behind, repo.upstream, force));
    const up = repo.upstream;
    if (force && getCommand('git.forcePush')) {
      buttons.push({ label: 'Force Push…', title: `Replace ${up} with your ${branch} (asks first; refused if ${up} changed since it was last fetched)`, danger: true, network: true, run: () => void runCommand('git.forcePush') });
    } else if (repo.ahead > 0 && repo.behind > 0) {
      buttons.push({ label: 'Pull (Merge)', title: 'Pull and join both histories with a merge commit', primary: true, network: true, run: () => void remote(root, 'pull-merge') });
      buttons.push({ label: 'Pull (Rebase)', title: "Pull, then replay your commits on top of the remote's (no merge commit)", network: true, run: () => void remote(root, 'pull-rebase') });
    } else if (repo.behind > 0) {
      buttons.push({ label: 'Pull', title: `Bring ${up}'s new commits into ${branch}`, primary: true, network: true, run: () => void remote(root, 'pull') });
    } else if (repo.ahead > 0) {
      buttons.push({ label: 'Push', title: `Send your commits to ${up}`, primary: true, network: true, run: push });
    }
  }
  const Icon = ICONS[kind];
  const checking = !!check?.checking;
  const checkTitle = `Check the remote now${check && !check.checking && !check.error && check.at > 0 ? ` (checked ${relativeTime(check.at / 1000)})` : ''}`;
  return (
    <div className={`scm-sync ${kind}`} role="status">
      <div className="scm-sync-line">
        <Icon size={14} className="scm-sync-icon" />
        <span className="scm-sync-text">
          {text}
          {checking && <span className="muted"> Checking the remote…</span>}
        </span>
        {!checking && (
          <button type="button" className="icon-btn xs" title={checkTitle} aria-label="Check the remote now" disabled={busy} onClick={() => void checkRemote(root, true)}>
            <RefreshCw size={13} />
          </button>
        )}
      </div>
      {check?.error && !missing && (
        <div className="scm-sync-error">
          Couldn't check the remote ({check.error}), so this may be out of date. Fetch tries again and can ask you to sign in.{' '}
          <button type="button" className="btn xs" title="Fetch from all remotes" disabled={busy} onClick={() => void remote(root, 'fetch')}>
            Fetch
          </button>
        </div>
      )}
      {buttons.length > 0 && (
        <div className="scm-sync-buttons">
          {buttons.map((b) => (
            <button
              key={b.label}
              type="button"
              className={`btn xs${b.primary ? ' btn-primary' : ''}${b.danger ? ' btn-danger' : ''}`}
              title={b.title}
              disabled={b.network && (busy || checking)}
              onClick={b.run}
            >
              {b.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
