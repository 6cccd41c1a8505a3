// The branch and tag commands: "Switch Branch…" and the seven commands that act on one branch or
// tag. Each of the seven runs its flow when its argument names what it needs, and otherwise
// opens the branch picker for the missing part; a picked row runs the same command again with a
// fuller argument (so "Rename Branch…" asks for the branch, then for its new name).

import { registerCommand } from '../../app/commands';
import { appStore } from '../../core/store';
import { currentRepo } from '../store';
import { normaliseRefArg, type RefArg } from './args';
import {
  deleteBranchFlow,
  deleteRemoteBranchFlow,
  deleteTagFlow,
  noRemote,
  pushBranchFlow,
  pushTagFlow,
  remoteNames,
  renameBranchFlow,
  repoOfArg,
  setUpstreamFlow,
} from './flows';
import { pickBranch } from './pick';
import { defaultPushRemote } from './pushRules';
import type { PickMode, PickRequest } from './records';

function requestFor(command: string, arg: RefArg, more: Partial<PickRequest> = {}): PickRequest {
  return { command, ...(arg.root !== undefined ? { root: arg.root } : {}), ...more };
}

function pick(mode: PickMode, command: string, arg: RefArg, more: Partial<PickRequest> = {}): void {
  pickBranch(mode, requestFor(command, arg, more));
}

type Dispatch = (arg: RefArg) => unknown;

const DISPATCH: ReadonlyArray<{ id: string; title: string; dispatch: Dispatch }> = [
  {
    id: 'git.renameBranch',
    title: 'Rename Branch…',
    dispatch: (arg) => {
      if (arg.name && arg.to) return renameBranchFlow(repoOfArg(arg), arg.name, arg.to);
      if (arg.name) return pick('new-name', 'git.renameBranch', arg, { target: arg.name });
      return pick('local-branch', 'git.renameBranch', arg);
    },
  },
  {
    id: 'git.deleteBranch',
    title: 'Delete Branch…',
    dispatch: (arg) => (arg.name ? deleteBranchFlow(repoOfArg(arg), arg.name) : pick('delete-branch', 'git.deleteBranch', arg)),
  },
  {
    id: 'git.setUpstream',
    title: 'Set Upstream…',
    dispatch: (arg) => {
      const repo = repoOfArg(arg)!;
      if (remoteNames(repo).length === 0) return noRemote(repo);
      if (arg.name && arg.upstream !== undefined) return setUpstreamFlow(repo, arg.name, arg.upstream);
      if (arg.name) return pick('upstream', 'git.setUpstream', arg, { target: arg.name });
      return pick('local-branch', 'git.setUpstream', arg);
    },
  },
  {
    id: 'git.pushBranch',
    title: 'Push Branch…',
    dispatch: (arg) => {
      const repo = repoOfArg(arg)!;
      if (remoteNames(repo).length === 0) return noRemote(repo);
      return arg.name ? pushBranchFlow(repo, arg.name) : pick('local-branch', 'git.pushBranch', arg);
    },
  },
  {
    id: 'git.deleteRemoteBranch',
    title: 'Delete Remote Branch…',
    dispatch: (arg) =>
      arg.name ? deleteRemoteBranchFlow(repoOfArg(arg), arg.name) : pick('remote-branch', 'git.deleteRemoteBranch', arg),
  },
  {
    id: 'git.deleteTag',
    title: 'Delete Tag…',
    dispatch: (arg) => (arg.name ? deleteTagFlow(repoOfArg(arg), arg.name) : pick('tag', 'git.deleteTag', arg)),
  },
  {
    id: 'git.pushTag',
    title: 'Push Tag…',
    dispatch: (arg) => {
      const repo = repoOfArg(arg)!;
      const remote = defaultPushRemote(remoteNames(repo));
      if (remote === null) return noRemote(repo);
      return arg.name ? pushTagFlow(repo, arg.name) : pick('tag', 'git.pushTag', arg, { remote });
    },
  },
];

/** The commands' ids in their table order. */
export const REF_COMMAND_IDS: readonly string[] = DISPATCH.map((d) => d.id);

/** Registers the branch picker's command and the seven branch and tag commands. */
export function registerRefCommands(): void {
  registerCommand({
    id: 'git.switchBranch',
    title: 'Switch Branch…',
    category: 'Git',
    enabled: () => currentRepo(appStore.getState().git) !== null,
    run: () => pickBranch(),
  });
  for (const { id, title, dispatch } of DISPATCH) {
    registerCommand({
      id,
      title,
      category: 'Git',
      enabled: (arg) => repoOfArg(normaliseRefArg(arg)) !== null,
      run: (arg) => {
        const normal = normaliseRefArg(arg);
        if (repoOfArg(normal) === null) return false;
        return dispatch(normal);
      },
    });
  }
}
