import { beforeEach, describe, expect, it, vi } from 'vitest';

// The shell is the one stand-in here: the argument objects handed to it are the
// contract under test. The real bridge is exercised by the browser suite.
const shell = vi.hoisted(() => {
  type Handler = (e: { event: string; payload: unknown }) => void;
  const handlers = new Map<string, Set<Handler>>();
  return {
    answer: null as unknown,
    error: null as string | null,
    invoke: vi.fn(),
    handlers,
    emit(event: string, payload: unknown) {
      for (const h of handlers.get(event) ?? []) h({ event, payload });
    },
  };
});

vi.mock('./shell', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => {
    shell.invoke(cmd, args);
    return shell.error === null ? Promise.resolve(shell.answer) : Promise.reject(shell.error);
  },
  listen: (event: string, handler: (e: { event: string; payload: unknown }) => void) => {
    let set = shell.handlers.get(event);
    if (!set) shell.handlers.set(event, (set = new Set()));
    set.add(handler);
    return Promise.resolve(() => set!.delete(handler));
  },
}));

import { appData, appIpc, big, fs, git, http, json, once, search, secrets, sys, unpackTextFile } from './ipc';
import type { BigSearchArgs, HttpRequest, SearchQuery } from './types';

const Q: BigSearchArgs = { pattern: 'a', isRegex: false, caseSensitive: false, wholeWord: false, dotAll: false };
const SQ = { pattern: 'x' } as SearchQuery;
const REQ: HttpRequest = { method: 'GET', url: 'http://127.0.0.1/', headers: [] };
const PICK = { oldStart: 1, oldCount: 0, newStart: 1, newCount: 1 };
const EXPECT = { left: 'l', right: 'r', encoding: null };
const STEP = { sha: 'a'.repeat(40), action: 'pick' as const };

type Row = [string, () => Promise<unknown>, string, Record<string, unknown>];

// Each row: the call, the command it must send, and the exact argument object
// (keys in order; a key absent here must be absent on the wire).
const ROWS: Row[] = [
  ['fs.stat', () => fs.stat('/a'), 'fs_stat', { path: '/a' }],
  ['fs.exists', () => fs.exists('/a'), 'fs_exists', { path: '/a' }],
  ['fs.normalize', () => fs.normalize('/a'), 'fs_normalize', { path: '/a' }],
  ['fs.readText path alone', () => fs.readText('/a'), 'fs_read_text', { path: '/a' }],
  ['fs.readText all', () => fs.readText('/a', 'UTF-16LE', 1024), 'fs_read_text', { path: '/a', encoding: 'UTF-16LE', head: 1024 }],
  ['fs.readText head only', () => fs.readText('/a', undefined, 8), 'fs_read_text', { path: '/a', head: 8 }],
  ['fs.readTextRest', () => fs.readTextRest(7), 'fs_read_text_rest', { token: 7 }],
  ['fs.writeText no options', () => fs.writeText('/a', 'x'), 'fs_write_text', { path: '/a', content: 'x' }],
  ['fs.writeText options', () => fs.writeText('/a', 'x', { encoding: 'UTF-8', bom: true }), 'fs_write_text', { path: '/a', content: 'x', options: { encoding: 'UTF-8', bom: true } }],
  ['fs.listDir default', () => fs.listDir('/d'), 'fs_list_dir', { path: '/d', showHidden: false }],
  ['fs.listDir hidden', () => fs.listDir('/d', true), 'fs_list_dir', { path: '/d', showHidden: true }],
  ['fs.createDir', () => fs.createDir('/d'), 'fs_create_dir', { path: '/d' }],
  ['fs.rename', () => fs.rename('/a', '/b'), 'fs_rename', { from: '/a', to: '/b' }],
  ['fs.remove', () => fs.remove('/a'), 'fs_delete', { path: '/a' }],
  ['fs.trash', () => fs.trash('/a'), 'fs_trash', { path: '/a' }],
  ['fs.toClipboard', () => fs.toClipboard(['/a'], true), 'files_to_clipboard', { paths: ['/a'], cut: true }],
  ['fs.fromClipboard', () => fs.fromClipboard(), 'files_from_clipboard', {}],
  ['fs.paste', () => fs.paste(['/a'], '/d', false), 'files_paste', { sources: ['/a'], dest: '/d', mv: false }],
  ['fs.walk no max', () => fs.walk('/r'), 'fs_walk', { root: '/r' }],
  ['fs.walk max', () => fs.walk('/r', 10), 'fs_walk', { root: '/r', max: 10 }],
  ['fs.watchStart', () => fs.watchStart(['/r']), 'watch_start', { paths: ['/r'] }],
  ['fs.watchStop', () => fs.watchStop(), 'watch_stop', {}],

  ['appData.read', () => appData.read('settings.json'), 'app_read', { name: 'settings.json' }],
  ['appData.write', () => appData.write('s.json', '{}'), 'app_write', { name: 's.json', content: '{}' }],
  ['appData.path', () => appData.path(), 'app_data_path', {}],

  ['json.validate default', () => json.validate('{}'), 'json_validate', { text: '{}', jsonc: false }],
  ['json.validate jsonc', () => json.validate('{}', true), 'json_validate', { text: '{}', jsonc: true }],
  ['json.format text alone', () => json.format('{}'), 'json_format', { text: '{}', useTabs: false }],
  ['json.format all', () => json.format('{}', 4, true), 'json_format', { text: '{}', indent: 4, useTabs: true }],
  ['json.minify', () => json.minify('{}'), 'json_minify', { text: '{}' }],

  ['big.open', () => big.open('/f'), 'big_open', { path: '/f' }],
  ['big.close', () => big.close(1), 'big_close', { id: 1 }],
  ['big.info', () => big.info(1), 'big_info', { id: 1 }],
  ['big.lines', () => big.lines(1, 0, 50), 'big_lines', { id: 1, start: 0, count: 50 }],
  ['big.replaceLine', () => big.replaceLine(1, 3, 't'), 'big_replace_line', { id: 1, line: 3, text: 't' }],
  ['big.deleteLines', () => big.deleteLines(1, 2, 4), 'big_delete_lines', { id: 1, from: 2, to: 4 }],
  ['big.insertLines', () => big.insertLines(1, 2, 't'), 'big_insert_lines', { id: 1, at: 2, text: 't' }],
  ['big.undo', () => big.undo(1), 'big_undo', { id: 1 }],
  ['big.redo', () => big.redo(1), 'big_redo', { id: 1 }],
  ['big.search', () => big.search(1, Q), 'big_search', { id: 1, query: Q }],
  ['big.replaceAll', () => big.replaceAll(1, Q, 'b'), 'big_replace_all', { id: 1, query: Q, replacement: 'b' }],
  ['big.save same path', () => big.save(1), 'big_save', { id: 1 }],
  ['big.save as', () => big.save(1, '/g'), 'big_save', { id: 1, path: '/g' }],
  ['big.filter', () => big.filter(1, Q, true), 'big_filter', { id: 1, query: Q, invert: true }],
  ['big.filterClear', () => big.filterClear(1), 'big_filter_clear', { id: 1 }],
  ['big.filterLines', () => big.filterLines(1, 0, 100), 'big_filter_lines', { id: 1, start: 0, count: 100 }],
  ['big.follow', () => big.follow(1), 'big_follow', { id: 1 }],
  ['big.jsonValidate', () => big.jsonValidate(1, false), 'big_json_validate', { id: 1, jsonc: false }],
  ['big.jsonRoot', () => big.jsonRoot(1), 'big_json_root', { id: 1 }],
  ['big.jsonChildren first page', () => big.jsonChildren(1, 0, undefined, 0, 500), 'big_json_children', { id: 1, start: 0, firstIndex: 0, limit: 500 }],
  ['big.jsonChildren resume', () => big.jsonChildren(1, 0, 90, 500, 500), 'big_json_children', { id: 1, start: 0, resume: 90, firstIndex: 500, limit: 500 }],
  ['big.jsonCount', () => big.jsonCount(1, 5), 'big_json_count', { id: 1, start: 5 }],
  ['big.lineOfOffset', () => big.lineOfOffset(1, 99), 'big_line_of_offset', { id: 1, offset: 99 }],

  ['search.start', () => search.start(3, ['/r'], SQ), 'search_start', { searchId: 3, roots: ['/r'], query: SQ }],
  ['search.cancel', () => search.cancel(3), 'search_cancel', { searchId: 3 }],
  ['search.validateRegex', () => search.validateRegex('a+', { caseSensitive: true, wholeWord: false, dotAll: false }), 'validate_regex', { pattern: 'a+', caseSensitive: true, wholeWord: false, dotAll: false }],
  ['search.validateRegex extra key', () => search.validateRegex('a', { caseSensitive: false, wholeWord: false, dotAll: true, multiline: true }), 'validate_regex', { pattern: 'a', caseSensitive: false, wholeWord: false, dotAll: true, multiline: true }],
  ['search.replaceInFiles', () => search.replaceInFiles([{ path: '/a', skip: [[1, 0]] }], SQ, 'y'), 'replace_in_files', { files: [{ path: '/a', skip: [[1, 0]] }], query: SQ, replacement: 'y' }],
  ['search.undoReplaceInFiles', () => search.undoReplaceInFiles([{ path: '/a', backup: '/b', digest: 'd' }]), 'undo_replace_in_files', { entries: [{ path: '/a', backup: '/b', digest: 'd' }] }],
  ['search.setUndoRecord text', () => search.setUndoRecord('{"entries":[]}'), 'replace_undo_record_set', { record: '{"entries":[]}' }],
  ['search.setUndoRecord null', () => search.setUndoRecord(null), 'replace_undo_record_set', { record: null }],
  ['search.undoRecord', () => search.undoRecord(), 'replace_undo_record', {}],

  ['sys.startupPaths', () => sys.startupPaths(), 'startup_paths', {}],
  ['sys.formatExternal no cwd', () => sys.formatExternal('shfmt', ['-i', '2'], 'x'), 'format_external', { tool: 'shfmt', args: ['-i', '2'], text: 'x', cwd: null }],
  ['sys.formatExternal cwd', () => sys.formatExternal('shfmt', [], 'x', '/w'), 'format_external', { tool: 'shfmt', args: [], text: 'x', cwd: '/w' }],
  ['appIpc.takeCrashReport', () => appIpc.takeCrashReport(), 'take_crash_report', {}],
  ['http.send', () => http.send(4, REQ), 'http_send', { id: 4, request: REQ }],
  ['http.cancel', () => http.cancel(4), 'http_cancel', { id: 4 }],
  ['secrets.protect', () => secrets.protect('s'), 'secret_protect', { text: 's' }],
  ['secrets.unprotect', () => secrets.unprotect('ab'), 'secret_unprotect', { data: 'ab' }],

  ['git.available', () => git.available(), 'git_available', {}],
  ['git.init', () => git.init('/r'), 'git_init', { path: '/r' }],
  ['git.findRoot', () => git.findRoot('/r/a'), 'git_find_root', { path: '/r/a' }],
  ['git.status', () => git.status('/r'), 'git_status', { path: '/r' }],
  ['git.show no rel', () => git.show('/r/a', 'HEAD'), 'git_show', { path: '/r/a', rev: 'HEAD', rel: null }],
  ['git.show rel', () => git.show('/r/a', 'HEAD', 'b'), 'git_show', { path: '/r/a', rev: 'HEAD', rel: 'b' }],
  ['git.stage', () => git.stage('/r', ['/r/a']), 'git_stage', { root: '/r', paths: ['/r/a'] }],
  ['git.unstage', () => git.unstage('/r', ['/r/a']), 'git_unstage', { root: '/r', paths: ['/r/a'] }],
  ['git.discard', () => git.discard('/r', ['/r/a']), 'git_discard', { root: '/r', paths: ['/r/a'] }],
  ['git.applyLines no orig', () => git.applyLines('/r', '/r/a', 'stage', [PICK], EXPECT), 'git_apply_lines', { root: '/r', path: '/r/a', mode: 'stage', picks: [PICK], expect: EXPECT, orig: null }],
  ['git.applyLines orig', () => git.applyLines('/r', '/r/a', 'unstage', [PICK], EXPECT, '/r/o'), 'git_apply_lines', { root: '/r', path: '/r/a', mode: 'unstage', picks: [PICK], expect: EXPECT, orig: '/r/o' }],
  ['git.commit default', () => git.commit('/r', 'm'), 'git_commit', { root: '/r', message: 'm', amend: false }],
  ['git.commit amend', () => git.commit('/r', 'm', true), 'git_commit', { root: '/r', message: 'm', amend: true }],
  ['git.remote', () => git.remote('/r', 'fetch'), 'git_remote', { root: '/r', op: 'fetch' }],
  ['git.addRemote', () => git.addRemote('/r', 'o', 'u'), 'git_add_remote', { root: '/r', name: 'o', url: 'u' }],
  ['git.setRemoteUrl', () => git.setRemoteUrl('/r', 'o', 'u'), 'git_set_remote_url', { root: '/r', name: 'o', url: 'u' }],
  ['git.identity', () => git.identity('/r'), 'git_identity', { root: '/r' }],
  ['git.setIdentity', () => git.setIdentity('/r', 'n', 'e', true), 'git_set_identity', { root: '/r', name: 'n', email: 'e', global: true }],
  ['git.githubCreate no account', () => git.githubCreate('/r', 'n', true), 'github_create_repo', { root: '/r', name: 'n', private: true }],
  ['git.githubCreate account', () => git.githubCreate('/r', 'n', false, 'me'), 'github_create_repo', { root: '/r', name: 'n', private: false, account: 'me' }],
  ['git.githubRepo no account', () => git.githubRepo('/r', 'u'), 'github_repo', { root: '/r', url: 'u' }],
  ['git.githubRepo account', () => git.githubRepo('/r', 'u', 'me'), 'github_repo', { root: '/r', url: 'u', account: 'me' }],
  ['git.githubAccounts', () => git.githubAccounts('/r'), 'github_accounts_list', { root: '/r' }],
  ['git.githubSignIn', () => git.githubSignIn('/r'), 'github_sign_in', { root: '/r' }],
  ['git.blame path alone', () => git.blame('/r/a'), 'git_blame', { path: '/r/a', contents: null, encoding: null, eol: null }],
  ['git.blame all', () => git.blame('/r/a', 't', 'UTF-8', 'LF'), 'git_blame', { path: '/r/a', contents: 't', encoding: 'UTF-8', eol: 'LF' }],
  ['git.log path alone', () => git.log('/r/a'), 'git_log', { path: '/r/a', skip: 0, limit: 100 }],
  ['git.log page', () => git.log('/r/a', 100, 50), 'git_log', { path: '/r/a', skip: 100, limit: 50 }],
  ['git.commitFiles', () => git.commitFiles('/r', 's'), 'git_commit_files', { root: '/r', sha: 's' }],
  ['git.resolveSide', () => git.resolveSide('/r', '/r/a', 'ours'), 'git_resolve_side', { root: '/r', path: '/r/a', side: 'ours' }],
  ['git.unpushed', () => git.unpushed('/r'), 'git_unpushed', { root: '/r' }],
  ['git.stashList', () => git.stashList('/r'), 'git_stash_list', { root: '/r' }],
  ['git.stashPush', () => git.stashPush('/r', 'm', true), 'git_stash_push', { root: '/r', message: 'm', untracked: true }],
  ['git.stashFiles', () => git.stashFiles('/r', 's'), 'git_stash_files', { root: '/r', sha: 's' }],
  ['git.stashOp', () => git.stashOp('/r', 's', 'pop'), 'git_stash_op', { root: '/r', sha: 's', op: 'pop' }],
  ['git.branches', () => git.branches('/r'), 'git_branches', { root: '/r' }],
  ['git.checkout default', () => git.checkout('/r', 'b'), 'git_checkout', { root: '/r', name: 'b', create: false }],
  ['git.checkout create', () => git.checkout('/r', 'b', true), 'git_checkout', { root: '/r', name: 'b', create: true }],
  ['git.mergePreview', () => git.mergePreview('/r', 't'), 'git_merge_preview', { root: '/r', target: 't' }],
  ['git.merge default', () => git.merge('/r', 't', 'auto'), 'git_merge', { root: '/r', target: 't', mode: 'auto', allowDirty: false }],
  ['git.merge dirty', () => git.merge('/r', 't', 'no-ff', true), 'git_merge', { root: '/r', target: 't', mode: 'no-ff', allowDirty: true }],
  ['git.rebase', () => git.rebase('/r', 't'), 'git_rebase', { root: '/r', target: 't' }],
  ['git.forcePushPreview', () => git.forcePushPreview('/r'), 'git_force_push_preview', { root: '/r' }],
  ['git.diffFiles working tree', () => git.diffFiles('/r', 'HEAD'), 'git_diff_files', { root: '/r', left: 'HEAD', right: null }],
  ['git.diffFiles two revs', () => git.diffFiles('/r', 'a', 'b'), 'git_diff_files', { root: '/r', left: 'a', right: 'b' }],
  ['git.mergeBase', () => git.mergeBase('/r', 'a', 'b'), 'git_merge_base', { root: '/r', left: 'a', right: 'b' }],
  ['git.tags', () => git.tags('/r'), 'git_tags', { root: '/r' }],
  ['git.refInfo', () => git.refInfo('/r'), 'git_ref_info', { root: '/r' }],
  ['git.branchInfo', () => git.branchInfo('/r', 'branch', 'b'), 'git_branch_info', { root: '/r', kind: 'branch', name: 'b' }],
  ['git.refAction default', () => git.refAction('/r', 'branch-delete', 'b'), 'git_ref_action', { root: '/r', action: 'branch-delete', name: 'b', arg: null }],
  ['git.refAction arg', () => git.refAction('/r', 'branch-rename', 'b', 'c'), 'git_ref_action', { root: '/r', action: 'branch-rename', name: 'b', arg: 'c' }],
  ['git.pushRef', () => git.pushRef('/r', 'tag', 'v1'), 'git_push_ref', { root: '/r', kind: 'tag', name: 'v1' }],
  ['git.graph default order', () => git.graph('/r', true, 0, 200), 'git_graph', { root: '/r', all: true, skip: 0, limit: 200, order: null }],
  ['git.graph date', () => git.graph('/r', false, 200, 200, 'date'), 'git_graph', { root: '/r', all: false, skip: 200, limit: 200, order: 'date' }],
  ['git.headSha', () => git.headSha('/r'), 'git_head_sha', { root: '/r' }],
  ['git.graphSearch default', () => git.graphSearch('/r', true, 'fix'), 'git_graph_search', { root: '/r', all: true, query: 'fix', limit: 200 }],
  ['git.graphSearch limit', () => git.graphSearch('/r', false, 'fix', 5), 'git_graph_search', { root: '/r', all: false, query: 'fix', limit: 5 }],
  ['git.graphIndexed', () => git.graphIndexed('/r'), 'git_graph_indexed', { root: '/r' }],
  ['git.graphIndex', () => git.graphIndex('/r'), 'git_graph_index', { root: '/r' }],
  ['git.commitDetail', () => git.commitDetail('/r', 's'), 'git_commit_detail', { root: '/r', sha: 's' }],
  ['git.commitAction no name', () => git.commitAction('/r', 'revert', 's'), 'git_commit_action', { root: '/r', action: 'revert', sha: 's', name: null }],
  ['git.commitAction name', () => git.commitAction('/r', 'tag', 's', 'v2'), 'git_commit_action', { root: '/r', action: 'tag', sha: 's', name: 'v2' }],
  ['git.continueOp', () => git.continueOp('/r', 'skip'), 'git_continue', { root: '/r', how: 'skip' }],
  ['git.abort', () => git.abort('/r'), 'git_abort', { root: '/r' }],
  ['git.historyRange default', () => git.historyRange('/r'), 'git_history_range', { root: '/r', from: null }],
  ['git.historyRange from', () => git.historyRange('/r', 's'), 'git_history_range', { root: '/r', from: 's' }],
  ['git.historyRewrite minimal', () => git.historyRewrite('/r', 'undo', 't'), 'git_history_rewrite', { root: '/r', action: 'undo', expectedTip: 't', base: null, steps: [], message: null }],
  ['git.historyRewrite plan', () => git.historyRewrite('/r', 'plan', 't', 'b', [STEP], 'm'), 'git_history_rewrite', { root: '/r', action: 'plan', expectedTip: 't', base: 'b', steps: [STEP], message: 'm' }],
];

beforeEach(() => {
  shell.invoke.mockClear();
  shell.answer = null;
  shell.error = null;
});

describe('command wrappers', () => {
  it.each(ROWS)('%s sends its exact argument object', async (_name, run, cmd, expected) => {
    await run();
    expect(shell.invoke).toHaveBeenCalledTimes(1);
    const [sentCmd, sentArgs] = shell.invoke.mock.calls[0];
    expect(sentCmd).toBe(cmd);
    // Same keys in the same order with the same values; no undefined members.
    expect(Object.entries(sentArgs as object)).toEqual(Object.entries(expected));
    expect(JSON.stringify(sentArgs)).toBe(JSON.stringify(expected));
  });

  it('covers every wrapper method in the table', () => {
    const objects = { fs, appData, json, big, search, sys, appIpc, http, secrets, git };
    const subscriptions = new Set(['fs.onChanged', 'big.onProgress', 'search.onResults', 'search.onDone', 'search.onError']);
    const tested = new Set(ROWS.map(([name]) => name.split(' ')[0]));
    const missing: string[] = [];
    for (const [objName, obj] of Object.entries(objects)) {
      for (const method of Object.keys(obj)) {
        const name = `${objName}.${method}`;
        if (!tested.has(name) && !subscriptions.has(name)) missing.push(name);
      }
    }
    expect(missing).toEqual([]);
  });

  it('passes answers through and rejects with the error text unchanged', async () => {
    const stat = { path: '/a', name: 'a' };
    shell.answer = stat;
    await expect(fs.stat('/a')).resolves.toBe(stat);
    shell.error = '/a: No such file or directory (os error 2)';
    await expect(fs.stat('/a')).rejects.toBe('/a: No such file or directory (os error 2)');
    await expect(git.commit('/r', 'm')).rejects.toBe('/a: No such file or directory (os error 2)');
  });
});

describe('event subscriptions', () => {
  it.each([
    ['fs.onChanged', fs.onChanged, 'fs-changed', ['/a', '/b']],
    ['big.onProgress', big.onProgress, 'bigfile:progress', { id: 1, newlines: 5, indexedBytes: 9, totalBytes: 9, complete: true }],
    ['search.onResults', search.onResults, 'search:results', { searchId: 1, matches: [] }],
    ['search.onDone', search.onDone, 'search:done', { searchId: 1, filesSearched: 2 }],
    ['search.onError', search.onError, 'search:error', { searchId: 1, error: 'bad' }],
  ] as const)('%s hands the callback the payload alone', async (_n, subscribeTo, event, payload) => {
    const got: unknown[] = [];
    const off = await (subscribeTo as (cb: (p: unknown) => void) => Promise<() => void>)((p) => got.push(p));
    shell.emit(event, payload);
    off();
    shell.emit(event, payload);
    expect(got).toEqual([payload]);
  });

  it('keeps two subscriptions to one event independent', async () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const offA = await fs.onChanged((p) => a.push(p));
    const offB = await fs.onChanged((p) => b.push(p));
    shell.emit('fs-changed', ['/1']);
    offA();
    shell.emit('fs-changed', ['/2']);
    offB();
    expect(a).toEqual([['/1']]);
    expect(b).toEqual([['/1'], ['/2']]);
  });

  it('once delivers one event and then ends its subscription', async () => {
    const got: unknown[] = [];
    await once('open-paths', (e) => got.push(e.payload));
    shell.emit('open-paths', ['/x']);
    shell.emit('open-paths', ['/y']);
    expect(got).toEqual([['/x']]);
  });
});

function packed(header: object, textBytes: Uint8Array): Uint8Array {
  const head = new TextEncoder().encode(JSON.stringify(header));
  const out = new Uint8Array(4 + head.length + textBytes.length);
  new DataView(out.buffer).setUint32(0, head.length, true);
  out.set(head, 4);
  out.set(textBytes, 4 + head.length);
  return out;
}

const HEADER = {
  path: '/a.txt',
  content: '',
  encoding: 'UTF-8',
  hasBom: false,
  eol: 'LF',
  size: 3,
  modifiedMs: 5,
  hadDecodeErrors: false,
  looksBinary: false,
  mixedEol: false,
};

describe('unpackTextFile', () => {
  const utf8 = (s: string) => new TextEncoder().encode(s);

  it.each([
    ['plain text', utf8('héllo\n'), 'héllo\n'],
    ['empty text', new Uint8Array(0), ''],
    ['a byte-order mark stays', new Uint8Array([0xef, 0xbb, 0xbf, 0x61]), '\ufeffa'],
    ['malformed bytes become U+FFFD', new Uint8Array([0x61, 0xff, 0x62]), 'a\ufffdb'],
  ])('%s', (_n, text, content) => {
    const file = unpackTextFile(packed(HEADER, text));
    expect(file).toEqual({ ...HEADER, content });
    expect(file.rest).toBeUndefined();
  });

  it('reads exactly the window of a view onto a larger buffer', () => {
    const inner = packed({ ...HEADER, rest: 4 }, utf8('head'));
    const outer = new Uint8Array(inner.length + 10).fill(0x7a);
    outer.set(inner, 5);
    const view = new DataView(outer.buffer, 5, inner.length);
    expect(unpackTextFile(view)).toEqual({ ...HEADER, rest: 4, content: 'head' });
    expect(unpackTextFile(outer.subarray(5, 5 + inner.length)).content).toBe('head');
  });

  it('accepts a bare ArrayBuffer', () => {
    const bytes = packed(HEADER, utf8('x'));
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    expect(unpackTextFile(buffer).content).toBe('x');
  });

  it('returns a plain JSON answer unchanged, without adding content', () => {
    const answer = { path: '/a' };
    expect(unpackTextFile(answer)).toBe(answer);
    expect('content' in unpackTextFile(answer)).toBe(false);
  });

  it.each([
    ['shorter than four bytes', new Uint8Array([1, 0])],
    ['header is not JSON', packed({}, new Uint8Array()).map((b, i) => (i === 4 ? 0x21 : b))],
    ['header length past the end', new Uint8Array([200, 0, 0, 0, 0x7b, 0x7d])],
  ])('rejects a reply %s', (_n, bytes) => {
    expect(() => unpackTextFile(bytes)).toThrow();
  });

  it('fs.readText resolves with the unpacked file and rejects on a broken reply', async () => {
    shell.answer = packed(HEADER, utf8('abc'));
    await expect(fs.readText('/a.txt')).resolves.toEqual({ ...HEADER, content: 'abc' });
    shell.answer = new Uint8Array([1]);
    await expect(fs.readText('/a.txt')).rejects.toBeInstanceOf(Error);
  });

  it('fs.readTextRest returns a text answer as it is and decodes bytes', async () => {
    shell.answer = 'rest text';
    await expect(fs.readTextRest(1)).resolves.toBe('rest text');
    shell.answer = new Uint8Array([0xef, 0xbb, 0xbf, 0xc3, 0xa9]);
    await expect(fs.readTextRest(1)).resolves.toBe('\ufeffé');
  });
});
