import { afterEach, describe, expect, it } from 'vitest';
import { appStore } from '../core/store';
import {
  clearRewritten,
  forgetPendingRewrite,
  markRewritten,
  pendingRewrite,
  pruneRewritten,
  resetRewrittenForTests,
  rewriteContinued,
} from './rewritten';
import { resetGitForTests } from './store';
import { repoStatus } from './testRecords';

const rewrote = () => appStore.getState().git.rewrotePushed;
const behindOrigin = (more = {}) => repoStatus('/r', { branch: 'topic', upstream: 'origin/topic', behind: 2, ...more });

afterEach(() => {
  resetGitForTests();
  resetRewrittenForTests();
});

describe('the record of rewritten pushed branches', () => {
  it.each([
    ['behind its upstream', behindOrigin(), 'topic', { '/r': 'topic' }],
    ['another branch checked out', behindOrigin({ branch: 'main' }), 'topic', {}],
    ['no upstream', behindOrigin({ upstream: null }), 'topic', {}],
    ['upstream gone', behindOrigin({ upstreamGone: true }), 'topic', {}],
    ['not behind', behindOrigin({ behind: 0 }), 'topic', {}],
  ])('marks a branch %s', (_, status, branch, record) => {
    markRewritten('/r', status, branch);
    expect(rewrote()).toEqual(record);
  });

  it('keeps the status it marked with, prunes what no longer holds, and forgets after a force push', () => {
    markRewritten('/r', behindOrigin(), 'topic');
    expect(appStore.getState().git.repos['/r'].behind).toBe(2);
    pruneRewritten();
    expect(rewrote()).toEqual({ '/r': 'topic' });
    appStore.setState((s) => ({ git: { ...s.git, repos: { '/r': behindOrigin({ behind: 0 }) } } }));
    pruneRewritten();
    expect(rewrote()).toEqual({});
    markRewritten('/r', behindOrigin(), 'topic');
    clearRewritten('/r');
    expect(rewrote()).toEqual({});
  });

  it('records a stopped rewrite once it is continued to its end, never after an abort', () => {
    pendingRewrite('/r', 'topic');
    rewriteContinued('/r', behindOrigin({ operation: 'rebase' }));
    expect(rewrote()).toEqual({});
    rewriteContinued('/r', behindOrigin());
    expect(rewrote()).toEqual({ '/r': 'topic' });
    clearRewritten('/r');
    rewriteContinued('/r', behindOrigin());
    expect(rewrote()).toEqual({});
    pendingRewrite('/r', 'topic');
    forgetPendingRewrite('/r');
    rewriteContinued('/r', behindOrigin());
    expect(rewrote()).toEqual({});
  });
});
