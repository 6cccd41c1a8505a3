// The graph tab of a repository: one per repository, a read-only document of kind "graph"
// holding the root; opening it again brings it forward.

import { registerCommand } from '../../app/commands';
import { appStore } from '../../core/store';
import { newDocId, type DocumentRecord } from '../../files';
import { currentRepo, key, toast } from '../store';

/** The tab's name: "Graph · " and the repository folder's name. */
export function graphTabName(root: string): string {
  const trimmed = root.replace(/\/+$/, '');
  return `Graph · ${trimmed.slice(trimmed.lastIndexOf('/') + 1) || trimmed}`;
}

function graphRecord(root: string): DocumentRecord {
  return {
    id: newDocId(),
    kind: 'graph',
    path: null,
    name: graphTabName(root),
    dirty: false,
    encoding: '',
    bom: false,
    eol: 'CRLF',
    language: 'Git Graph',
    readonly: true,
    modifiedMs: 0,
    graph: { root },
  };
}

/** Opens, or brings forward, the graph tab of the repository at `root` (without one: the Source Control panel's). */
export function openGraph(root?: string): void {
  const state = appStore.getState();
  const repo = root !== undefined ? (state.git.repos[key(root)] ?? null) : currentRepo();
  if (!repo) {
    toast('Open a folder in a git repository', 'info');
    return;
  }
  const open = state.docs.find((d) => d.kind === 'graph' && d.graph && key(d.graph.root) === key(repo.root));
  if (open) state.setActive(open.id);
  else state.addDoc(graphRecord(repo.root));
}

export function registerGraphCommands(): void {
  registerCommand({ id: 'git.graph', title: 'Show Commit Graph', category: 'Git', run: () => openGraph() });
}
