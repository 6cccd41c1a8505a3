// The rules that the branch picker, the ref menu and the branch flows share: which remote a
// remote-tracking name belongs to, where a branch is pushed, the push entry's label, how a
// remote's address is shown, and how git's push failures are told apart.

import { isRepoMissingError } from '../texts';

/** A remote-tracking name split into its remote and the branch on it. */
export interface RemoteBranch {
  remote: string;
  branch: string;
}

/**
 * The remote of a remote-tracking name: the longest listed remote R with the name beginning
 * "R/" and going on after it. With no remotes listed at all, a name with a "/" inside it
 * splits at its first "/". Otherwise null.
 */
export function splitRemoteBranch(name: string, remotes: readonly string[]): RemoteBranch | null {
  let best: string | null = null;
  for (const r of remotes) {
    if (name.length > r.length + 1 && name.startsWith(`${r}/`) && (best === null || r.length > best.length)) best = r;
  }
  if (best !== null) return { remote: best, branch: name.slice(best.length + 1) };
  if (remotes.length === 0) {
    const slash = name.indexOf('/');
    if (slash > 0 && slash < name.length - 1) return { remote: name.slice(0, slash), branch: name.slice(slash + 1) };
  }
  return null;
}

/** The remote a push goes to when nothing else says: "origin" when listed, else the first. */
export function defaultPushRemote(remotes: readonly string[]): string | null {
  if (remotes.includes('origin')) return 'origin';
  return remotes[0] ?? null;
}

/** Where a branch is pushed: its upstream when that is on a listed remote, else the default remote. */
export interface PushTarget {
  remote: string | null;
  /** What the push label names: the upstream, or the remote. */
  to: string | null;
  /** The branch on the remote, as "remote/branch". */
  branch: string | null;
  tracked: boolean;
}

export function pushTarget(branch: string, upstream: string | null | undefined, remotes: readonly string[]): PushTarget {
  if (upstream) {
    const split = splitRemoteBranch(upstream, remotes);
    if (split && remotes.includes(split.remote)) return { remote: split.remote, to: upstream, branch: upstream, tracked: true };
  }
  const remote = defaultPushRemote(remotes);
  return { remote, to: remote, branch: remote === null ? null : `${remote}/${branch}`, tracked: false };
}

/** The push entry's label. */
export function pushLabel(name: string, to: string | null | undefined): string {
  return to ? `Push ${name} to ${to}` : `Push ${name}…`;
}

function hostAndPath(host: string, path: string): string {
  const trimmed = path.replace(/\/+$/, '').replace(/\.git$/, '').replace(/\/+$/, '');
  return trimmed === '' ? host : `${host}/${trimmed}`;
}

// A web address: scheme, an optional user part (with or without a password), host[:port], "/" and a path.
const WEB_ADDRESS = /^https?:\/\/(?:[^/?#]*@)?([^/?#@]+)\/(.*)$/i;
// An ssh address: an optional ssh scheme, a user, "@", the host, then ":" or "/" and a path.
const SSH_ADDRESS = /^(?:ssh:\/\/)?[^@/\s]+@([^/:\s@]+(?::\d+)?)[:/](.+)$/i;
// Whatever user part stands before a host after any "scheme://".
const USER_PART = /^([a-z][a-z0-9+.-]*:\/\/)[^/?#]*@/i;

/**
 * How a remote's address is shown: host and path for web and ssh addresses, without scheme,
 * user or ".git"; any other address as it is, less a user part after its scheme, so that a
 * password kept in the address is never shown.
 */
export function remoteAddressLabel(address: string | null | undefined): string {
  const text = (address ?? '').trim();
  if (text === '') return '';
  const web = WEB_ADDRESS.exec(text);
  if (web) return hostAndPath(web[1], web[2]);
  const ssh = SSH_ADDRESS.exec(text);
  if (ssh) return hostAndPath(ssh[1], ssh[2].replace(/^\/+/, ''));
  return text.replace(USER_PART, '$1');
}

/** git refused the push because the remote has commits the branch does not have. */
export function isRefusedPush(text: string): boolean {
  return /\[rejected\]|non-fast-forward|fetch first/i.test(text) && !/already exists/i.test(text);
}

/** git refused a tag that the remote already has on another commit. */
export function isTagOnRemote(text: string): boolean {
  return text.includes('[rejected]') && /already exists/i.test(text);
}

/** git's text says the remote repository is not there. */
export function isMissingRemote(text: string): boolean {
  return isRepoMissingError(text);
}
