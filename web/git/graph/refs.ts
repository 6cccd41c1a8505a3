// A graph row's ref names as the labelled chips of its message cell.

/** One chip: what it is, the text shown and the full ref name (or "HEAD"). */
export interface RefLabel {
  kind: 'head' | 'branch' | 'remote' | 'tag' | 'stash';
  name: string;
  full: string;
}

const KIND_ORDER: Readonly<Record<RefLabel['kind'], number>> = { head: 0, branch: 1, remote: 2, tag: 3, stash: 4 };

// "refs/remotes/{remote}/HEAD": a remote's default-branch pointer, never a chip of its own.
const REMOTE_HEAD = /^refs\/remotes\/[^/]+\/HEAD$/;

/** The chips of a row's refs in display order: HEAD's branch (or a detached HEAD), branches, remote branches, tags, the stash. */
export function parseRefDecorations(refs: readonly string[]): RefLabel[] {
  const headAt = refs.indexOf('HEAD');
  const labels: RefLabel[] = [];
  let head = false;
  refs.forEach((full, i) => {
    if (full === 'HEAD' || REMOTE_HEAD.test(full)) return;
    if (full.startsWith('refs/heads/')) {
      // The reader lists "HEAD" just before the branch HEAD is on.
      const isHead = headAt >= 0 && !head && i === headAt + 1;
      if (isHead) head = true;
      labels.push({ kind: isHead ? 'head' : 'branch', name: full.slice('refs/heads/'.length), full });
    } else if (full.startsWith('refs/remotes/')) {
      labels.push({ kind: 'remote', name: full.slice('refs/remotes/'.length), full });
    } else if (full.startsWith('refs/tags/')) {
      labels.push({ kind: 'tag', name: full.slice('refs/tags/'.length), full });
    } else if (full === 'refs/stash') {
      labels.push({ kind: 'stash', name: 'stash', full });
    }
  });
  if (headAt >= 0 && !head) labels.unshift({ kind: 'head', name: 'HEAD', full: 'HEAD' });
  // Array.prototype.sort is stable.
  return labels.sort((a, b) => KIND_ORDER[a.kind] - KIND_ORDER[b.kind]);
}
