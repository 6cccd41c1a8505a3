// Hands the Source Control panel to the frame, registers the commands that run the panel's
// actions from the palette and menus, and keeps the stash lists in step with the status.

import { registerCommand } from '../../app/commands';
import { registerPanel, showPanel } from '../../app/panels';
import { appStore } from '../../core/store';
import { currentRepo, fileStatus, key, showAddRemote } from '../store';
import { resolveConflicts, stage, unstage } from '../actions/files';
import { cancelRemote, remoteCurrent } from '../actions/remote';
import { showStashForm, showStashes, stashAfterRefresh, stashLatest } from '../actions/stash';
import { SourceControlPanel } from '../views';

let installed = false;

function activePath(): string | null {
  const s = appStore.getState();
  const doc = s.docs.find((d) => d.id === s.activeId);
  return doc?.path ?? null;
}

const hasRepo = () => currentRepo() !== null;
const hasStash = () => {
  const repo = currentRepo();
  if (!repo) return false;
  const list = appStore.getState().git.stashes[key(repo.root)];
  return (list?.length ?? repo.stashCount ?? 0) > 0;
};

function activeChange() {
  const path = activePath();
  const file = fileStatus(path);
  const repo = path ? currentRepoOf(path) : null;
  return file && repo ? { file, root: repo } : null;
}

function currentRepoOf(path: string): string | null {
  let best: string | null = null;
  for (const repo of Object.values(appStore.getState().git.repos)) {
    if ((path === repo.root || path.startsWith(`${repo.root}/`)) && (best === null || repo.root.length > best.length)) best = repo.root;
  }
  return best;
}

/** Registers the panel, its commands and the stash-list follower; once per page. */
export function registerSourceControl(): void {
  registerPanel('git', SourceControlPanel);
  const cat = 'Git';
  registerCommand({ id: 'git.showPanel', title: 'Show Source Control', category: cat, keys: 'Ctrl+Shift+G', run: () => showPanel('git') });
  registerCommand({ id: 'git.fetch', title: 'Fetch', category: cat, enabled: hasRepo, run: () => remoteCurrent('fetch') });
  registerCommand({ id: 'git.pull', title: 'Pull', category: cat, enabled: hasRepo, run: () => remoteCurrent('pull') });
  registerCommand({ id: 'git.push', title: 'Push', category: cat, enabled: hasRepo, run: () => remoteCurrent('push') });
  registerCommand({ id: 'git.addRemote', title: 'Add Remote…', category: cat, enabled: hasRepo, run: () => showAddRemote() });
  registerCommand({
    id: 'git.stageFile',
    title: 'Stage Current File',
    category: cat,
    enabled: () => {
      const c = activeChange();
      return !!c && (c.file.conflicted || c.file.untracked || c.file.worktree !== '.');
    },
    run: async () => {
      const c = activeChange();
      if (!c) return;
      if (c.file.conflicted) await resolveConflicts(c.root, [c.file.path]);
      else await stage(c.root, [c.file.path]);
    },
  });
  registerCommand({
    id: 'git.unstageFile',
    title: 'Unstage Current File',
    category: cat,
    enabled: () => {
      const c = activeChange();
      return !!c && !c.file.untracked && !c.file.conflicted && c.file.index !== '.';
    },
    run: async () => {
      const c = activeChange();
      if (c) await unstage(c.root, [c.file.path]);
    },
  });
  registerCommand({ id: 'git.stash', title: 'Stash Changes…', category: cat, enabled: hasRepo, run: () => showStashForm() });
  registerCommand({ id: 'git.stashApply', title: 'Apply Latest Stash', category: cat, enabled: hasStash, run: () => stashLatest('apply') });
  registerCommand({ id: 'git.stashPop', title: 'Pop Latest Stash', category: cat, enabled: hasStash, run: () => stashLatest('pop') });
  registerCommand({ id: 'git.stashDrop', title: 'Drop Latest Stash…', category: cat, enabled: hasStash, run: () => stashLatest('drop') });
  registerCommand({
    id: 'git.cancelRemote',
    title: 'Cancel Fetch, Pull or Push',
    category: cat,
    keys: 'F8',
    enabled: () => appStore.getState().git.networkRoot !== null,
    run: () => cancelRemote(),
  });
  registerCommand({ id: 'git.showStashes', title: 'Show Stashes', category: cat, enabled: hasRepo, run: () => showStashes() });
  if (installed) return;
  installed = true;
  appStore.subscribe((s, old) => {
    if (s.git.repos !== old.git.repos) stashAfterRefresh(s.git.repos);
  });
}
