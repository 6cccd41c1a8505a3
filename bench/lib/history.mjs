// The generated histories of the commit graph's benchmarks, as one `git fast-import` stream:
// a main line and 40 long-lived branches committed to in turn. Every second commit of a branch
// merges main's tip into it (a long-lived branch kept up to date), and main merges each branch
// late in its life (the lives staggered so that merges spread out), after which the branch
// goes on from its own tip. In `--topo-order` the branches' lines cross the main line all the
// time, so rows are wider than 16 lanes and lines wait long enough to be cut.
//
// Shared by bench/git_graph.cpp (which runs this file: `node bench/lib/history.mjs COMMITS`
// writes the stream to standard output), bench/graph_layout.mjs and bench/graph_scroll.mjs.

import { fileURLToPath } from 'node:url';

export const BRANCHES = 40;
/** Every this many commits of a branch, one merges main into it. */
const SYNC_EVERY = 2;

/** The stream's pieces, in order (joined, or written one after another). */
export function* historyStream(commits) {
  // A branch lives `life` commits of the whole history between merges into main.
  const life = Math.max(400, Math.floor(commits / 25));
  const tip = new Array(BRANCHES + 1).fill(0);
  const own = new Array(BRANCHES + 1).fill(0);
  // The first life of branch k is k/BRANCHES of a life shorter, so merges spread out.
  const lastMerge = Array.from({ length: BRANCHES + 1 }, (_, k) => -Math.floor((life * k) / BRANCHES));
  let mark = 0;
  const commit = (ref, from, merge) => {
    mark += 1;
    const when = 1_600_000_000 + mark;
    const msg = `change ${mark}\n`;
    let s = `commit ${ref}\nmark :${mark}\nauthor Bench <bench@example.com> ${when} +0000\ncommitter Bench <bench@example.com> ${when} +0000\ndata ${msg.length}\n${msg}`;
    if (from) s += `from :${from}\n`;
    if (merge) s += `merge :${merge}\n`;
    if (mark === 1) s += 'M 100644 inline README\ndata 6\nbench\n';
    return `${s}\n`;
  };
  yield commit('refs/heads/main', 0, 0);
  tip[0] = mark;
  while (mark < commits) {
    yield commit('refs/heads/main', tip[0], 0);
    tip[0] = mark;
    for (let k = 1; k <= BRANCHES && mark < commits; k += 1) {
      const ref = `refs/heads/topic-${k}`;
      if (tip[k] && mark - lastMerge[k] >= life) {
        yield commit('refs/heads/main', tip[0], tip[k]);
        tip[0] = mark;
        lastMerge[k] = mark;
        if (mark >= commits) break;
      }
      own[k] += 1;
      const sync = tip[k] && own[k] % SYNC_EVERY === 0 ? tip[0] : 0;
      yield commit(ref, tip[k] || tip[0], sync);
      tip[k] = mark;
    }
  }
}

/** The whole stream as one text. */
export function history(commits) {
  return [...historyStream(commits)].join('');
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const commits = Number(process.argv[2]);
  if (!Number.isInteger(commits) || commits < 1) {
    process.stderr.write('usage: node bench/lib/history.mjs COMMITS\n');
    process.exit(2);
  }
  // In pieces of about a megabyte, waiting whenever the pipe is full.
  let chunk = '';
  for (const piece of historyStream(commits)) {
    chunk += piece;
    if (chunk.length >= 1 << 20) {
      if (!process.stdout.write(chunk)) await new Promise((r) => process.stdout.once('drain', r));
      chunk = '';
    }
  }
  process.stdout.write(chunk);
}
