import { describe, expect, it } from 'vitest';
import {
  defaultPushRemote,
  isMissingRemote,
  isRefusedPush,
  isTagOnRemote,
  pushLabel,
  pushTarget,
  remoteAddressLabel,
  splitRemoteBranch,
} from './pushRules';

describe('splitRemoteBranch', () => {
  it.each([
    ['origin/main', ['origin'], { remote: 'origin', branch: 'main' }],
    ['origin/feature/x', ['origin'], { remote: 'origin', branch: 'feature/x' }],
    // The longest listed remote wins.
    ['team/a/fix', ['team', 'team/a'], { remote: 'team/a', branch: 'fix' }],
    ['origin/', ['origin'], null],
    ['origin', ['origin'], null],
    ['upstream/main', ['origin'], null],
    // No remotes listed: split at the first "/" inside the name.
    ['fork/topic/one', [], { remote: 'fork', branch: 'topic/one' }],
    ['/main', [], null],
    ['main/', [], null],
    ['main', [], null],
  ])('%s among %j', (name, remotes, expected) => {
    expect(splitRemoteBranch(name, remotes)).toEqual(expected);
  });
});

describe('push target and label', () => {
  it.each([
    [[], null],
    [['upstream', 'origin'], 'origin'],
    [['upstream', 'fork'], 'upstream'],
  ])('default push remote of %j', (remotes, expected) => {
    expect(defaultPushRemote(remotes)).toBe(expected);
  });

  it.each([
    ['tracked upstream', 'topic', 'fork/topic', ['origin', 'fork'], { remote: 'fork', to: 'fork/topic', branch: 'fork/topic', tracked: true }],
    ['upstream on a remote no longer listed', 'topic', 'gone/topic', ['origin'], { remote: 'origin', to: 'origin', branch: 'origin/topic', tracked: false }],
    ['no upstream', 'topic', null, ['upstream', 'origin'], { remote: 'origin', to: 'origin', branch: 'origin/topic', tracked: false }],
    ['no remote', 'topic', null, [], { remote: null, to: null, branch: null, tracked: false }],
  ])('%s', (_case, branch, upstream, remotes, expected) => {
    expect(pushTarget(branch, upstream, remotes)).toEqual(expected);
  });

  it('names where the push goes, or asks', () => {
    expect(pushLabel('main', 'origin/main')).toBe('Push main to origin/main');
    expect(pushLabel('main', null)).toBe('Push main…');
  });
});

describe('remoteAddressLabel', () => {
  it.each([
    ['', ''],
    [null, ''],
    ['https://github.com/acme/tool.git', 'github.com/acme/tool'],
    ['http://example.org/group/sub/repo/', 'example.org/group/sub/repo'],
    ['https://ann@github.com/acme/tool.git', 'github.com/acme/tool'],
    // A password in the address is never shown, whatever it holds.
    ['https://ann:s3cr%40t@github.com/acme/tool.git', 'github.com/acme/tool'],
    ['https://ann:p@ss@github.com/acme/tool', 'github.com/acme/tool'],
    ['HTTPS://token@git.example.com:8443/acme/tool.git', 'git.example.com:8443/acme/tool'],
    ['git@github.com:acme/tool.git', 'github.com/acme/tool'],
    ['ssh://git@gitlab.com/acme/tool.git', 'gitlab.com/acme/tool'],
    ['ssh://git@host.example:2222/srv/repo.git', 'host.example:2222/srv/repo'],
    ['ssh://git:pw@host.example/srv/repo.git', 'host.example/srv/repo'],
    ['/srv/git/tool.git', '/srv/git/tool.git'],
    ['file:///srv/git/tool.git', 'file:///srv/git/tool.git'],
    ['https://host.example', 'https://host.example'],
    ['https://ann:pw@host.example', 'https://host.example'],
    ['ftp://ann:pw@host.example/x', 'ftp://host.example/x'],
    ['git://ann:pw@host.example/x.git', 'git://host.example/x.git'],
  ])('%s', (address, expected) => {
    expect(remoteAddressLabel(address)).toBe(expected);
  });
});

describe('push failures', () => {
  const refused = ' ! [rejected]        main -> main (fetch first)\nerror: failed to push some refs to \'/srv/remote.git\'';
  const nonFastForward = ' ! [rejected]        main -> main (non-fast-forward)';
  const tagExists = ' ! [rejected]        v1 -> v1 (already exists)\nerror: failed to push some refs';
  it.each([
    ['fetch first', refused, { refused: true, tag: false, missing: false }],
    ['non-fast-forward', nonFastForward, { refused: true, tag: false, missing: false }],
    ['lower-case rejected', ' ! [REJECTED] main -> main', { refused: true, tag: false, missing: false }],
    ['tag already on the remote', tagExists, { refused: false, tag: true, missing: false }],
    ['missing repository', "fatal: '/srv/none.git' does not appear to be a git repository", { refused: false, tag: false, missing: true }],
    ['repository not found', 'remote: Repository not found.\nfatal: repository \'https://x/y\' not found', { refused: false, tag: false, missing: true }],
    ['unrelated failure', 'fatal: unable to access: Could not resolve host', { refused: false, tag: false, missing: false }],
  ])('%s', (_case, text, expected) => {
    expect({ refused: isRefusedPush(text), tag: isTagOnRemote(text), missing: isMissingRemote(text) }).toEqual(expected);
  });
});
