// The labels of the refs that point at a commit row, as the graph and the menus show them.

/** One ref label of a commit row. */
export interface RefLabel {
  kind: 'head' | 'branch' | 'remote' | 'tag' | 'stash';
  /** The text shown. */
  name: string;
  /** The full ref name, or "HEAD". */
  full: string;
}

const KIND_ORDER: Readonly<Record<RefLabel['kind'], number>> = { head: 0, branch: 1, remote: 2, tag: 3, stash: 4 };
// A remote's default-branch pointer: refs/remotes/<one segment>/HEAD.
const REMOTE_HEAD = /^refs\/remotes\/[^/]+\/HEAD$/;

/**
 * The labels of a row's full ref names (git lists "HEAD" right before the branch HEAD is on):
 * the checked-out branch first, or a detached "HEAD", then branches, remote branches, tags
 * and the stash; remote default-branch pointers are left out.
 */
export function parseRefDecorations(refs: readonly string[]): RefLabel[] {
  const headAt = refs.indexOf('HEAD');
  const onHead = headAt >= 0 ? refs[headAt + 1] : undefined;
  const labels: RefLabel[] = [];
  let head = false;
  for (const full of refs) {
    if (full === 'HEAD' || REMOTE_HEAD.test(full)) continue;
    if (full.startsWith('refs/heads/')) {
      const isHead = headAt >= 0 && !head && full === onHead;
      if (isHead) head = true;
      labels.push({ kind: isHead ? 'head' : 'branch', name: full.slice('refs/heads/'.length), full });
    } else if (full.startsWith('refs/remotes/')) {
      labels.push({ kind: 'remote', name: full.slice('refs/remotes/'.length), full });
    } else if (full.startsWith('refs/tags/')) {
      labels.push({ kind: 'tag', name: full.slice('refs/tags/'.length), full });
    } else if (full === 'refs/stash') {
      labels.push({ kind: 'stash', name: 'stash', full });
    }
  }
  if (headAt >= 0 && !head) labels.unshift({ kind: 'head', name: 'HEAD', full: 'HEAD' });
  // Array.prototype.sort is stable.
  return labels.sort((a, b) => KIND_ORDER[a.kind] - KIND_ORDER[b.kind]);
}
