// The page's side of every back-end command. Each method turns its positional
// parameters into the command's argument object under fixed camelCase keys and
// hands it to the shell; answers and error texts pass through unchanged. The
// argument objects are the contract with the back end's decoder: a parameter the
// caller leaves out is left out of the object (the back end applies its own
// default or refuses a missing required key), except where a method sends null
// or a default instead, as marked.
//
// The terminal and language-server commands have no wrapper here: their views
// call `invoke` from the shell module directly under the same convention.

import { invoke, listen } from './shell';
import type {
  BigFilterPage,
  BigFollowResult,
  BigInfo,
  BigLines,
  BigProgress,
  BigSearchArgs,
  BigSearchResult,
  ClipboardFiles,
  CommitResult,
  DirListEntry,
  Expected,
  FileStat,
  FormatResult,
  GithubRepo,
  GraphCommit,
  HistoryStep,
  HttpRequest,
  HttpResponse,
  Identity,
  JsonChildrenPage,
  JsonToolResult,
  JsonTreeNode,
  LinePick,
  PasteResult,
  ReplaceResult,
  ReplaceTarget,
  SearchErrorEvent,
  SearchQuery,
  SearchResultsEvent,
  SearchSummary,
  ShownFile,
  StashEntry,
  TextFile,
  TextFileHeader,
  UndoEntry,
  WriteOptions,
} from './types';

export { listen };

type Args = Record<string, unknown>;
type Unlisten = () => void;

/** The argument object without the keys whose value was not given; key order kept. */
function given(args: Args): Args {
  const out: Args = {};
  for (const key of Object.keys(args)) {
    if (args[key] !== undefined) out[key] = args[key];
  }
  return out;
}

function call<T>(cmd: string, args: Args = {}): Promise<T> {
  return invoke<T>(cmd, args);
}

/** Subscribes to a back-end event; the callback gets the payload alone. */
function subscribe<T>(event: string, callback: (payload: T) => void): Promise<Unlisten> {
  return listen<T>(event, (e) => callback(e.payload));
}

/** One delivery of an event, then the subscription ends by itself. */
export async function once<T = unknown>(
  event: string,
  handler: (e: { event: string; payload: T }) => void,
): Promise<Unlisten> {
  let done = false;
  let unlisten: Unlisten | null = null;
  unlisten = await listen<T>(event, (e) => {
    if (done) return;
    done = true;
    unlisten?.();
    handler(e);
  });
  if (done) unlisten();
  return unlisten;
}

// Both decodings are lenient (U+FFFD for bad bytes) and keep a leading U+FEFF:
// the byte-order mark is part of the text the back end handed over.
const utf8 = new TextDecoder('utf-8', { fatal: false, ignoreBOM: true });

function bytesOf(answer: unknown): Uint8Array | null {
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) {
    return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  }
  return null;
}

/**
 * Turns the packed text reply (u32 LE header length, JSON header, UTF-8 text)
 * into the header's fields with `content` set to the text. Any answer that is
 * not a byte buffer or a view onto one is returned as it is.
 */
export function unpackTextFile(answer: unknown): TextFile {
  const bytes = bytesOf(answer);
  if (!bytes) return answer as TextFile;
  if (bytes.byteLength < 4) {
    throw new RangeError(`packed text reply too short: ${bytes.byteLength} bytes`);
  }
  const n = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(0, true);
  if (4 + n > bytes.byteLength) {
    throw new RangeError(`packed text reply header of ${n} bytes runs past the reply's end`);
  }
  const header = JSON.parse(utf8.decode(bytes.subarray(4, 4 + n))) as TextFileHeader;
  const content = utf8.decode(bytes.subarray(4 + n));
  return { ...header, content };
}

function decodeRest(answer: unknown): string {
  if (typeof answer === 'string') return answer;
  const bytes = bytesOf(answer);
  if (!bytes) return answer as string;
  return utf8.decode(bytes);
}

export const fs = {
  stat: (path: string) => call<FileStat>('fs_stat', { path }),
  exists: (path: string) => call<boolean>('fs_exists', { path }),
  normalize: (path: string) => call<string>('fs_normalize', { path }),
  readText: (path: string, encoding?: string | null, head?: number | null) =>
    call<unknown>('fs_read_text', given({ path, encoding, head })).then(unpackTextFile),
  readTextRest: (token: number) => call<unknown>('fs_read_text_rest', { token }).then(decodeRest),
  writeText: (path: string, content: string, options?: WriteOptions | null) =>
    call<FileStat>('fs_write_text', given({ path, content, options })),
  listDir: (path: string, showHidden = false) => call<DirListEntry[]>('fs_list_dir', { path, showHidden }),
  createDir: (path: string) => call<null>('fs_create_dir', { path }),
  rename: (from: string, to: string) => call<null>('fs_rename', { from, to }),
  remove: (path: string) => call<null>('fs_delete', { path }),
  trash: (path: string) => call<null>('fs_trash', { path }),
  toClipboard: (paths: string[], cut: boolean) => call<null>('files_to_clipboard', { paths, cut }),
  fromClipboard: () => call<ClipboardFiles>('files_from_clipboard'),
  paste: (sources: string[], dest: string, mv: boolean) =>
    call<PasteResult[]>('files_paste', { sources, dest, mv }),
  walk: (root: string, max?: number | null) => call<string[]>('fs_walk', given({ root, max })),
  watchStart: (paths: string[]) => call<null>('watch_start', { paths }),
  watchStop: () => call<null>('watch_stop'),
  onChanged: (callback: (paths: string[]) => void) => subscribe<string[]>('fs-changed', callback),
};

export const appData = {
  read: (name: string) => call<string | null>('app_read', { name }),
  write: (name: string, content: string) => call<null>('app_write', { name, content }),
  path: () => call<string>('app_data_path'),
};

export const json = {
  validate: (text: string, jsonc = false) => call<JsonToolResult>('json_validate', { text, jsonc }),
  format: (text: string, indent?: number | null, useTabs = false) =>
    call<JsonToolResult>('json_format', given({ text, indent, useTabs })),
  minify: (text: string) => call<JsonToolResult>('json_minify', { text }),
};

export const big = {
  open: (path: string) => call<BigInfo>('big_open', { path }),
  close: (id: number) => call<null>('big_close', { id }),
  info: (id: number) => call<BigInfo>('big_info', { id }),
  lines: (id: number, start: number, count: number) => call<BigLines>('big_lines', { id, start, count }),
  replaceLine: (id: number, line: number, text: string) =>
    call<BigInfo>('big_replace_line', { id, line, text }),
  deleteLines: (id: number, from: number, to: number) => call<BigInfo>('big_delete_lines', { id, from, to }),
  insertLines: (id: number, at: number, text: string) => call<BigInfo>('big_insert_lines', { id, at, text }),
  undo: (id: number) => call<BigInfo>('big_undo', { id }),
  redo: (id: number) => call<BigInfo>('big_redo', { id }),
  search: (id: number, query: BigSearchArgs) => call<BigSearchResult>('big_search', { id, query }),
  replaceAll: (id: number, query: BigSearchArgs, replacement: string) =>
    call<number>('big_replace_all', { id, query, replacement }),
  save: (id: number, path?: string | null) => call<BigInfo>('big_save', given({ id, path })),
  filter: (id: number, query: BigSearchArgs, invert: boolean) => call<number>('big_filter', { id, query, invert }),
  filterClear: (id: number) => call<null>('big_filter_clear', { id }),
  filterLines: (id: number, start: number, count: number) =>
    call<BigFilterPage>('big_filter_lines', { id, start, count }),
  follow: (id: number) => call<BigFollowResult>('big_follow', { id }),
  onProgress: (callback: (progress: BigProgress) => void) => subscribe<BigProgress>('bigfile:progress', callback),
  jsonValidate: (id: number, jsonc: boolean) => call<JsonToolResult>('big_json_validate', { id, jsonc }),
  jsonRoot: (id: number) => call<JsonTreeNode>('big_json_root', { id }),
  jsonChildren: (id: number, start: number, resume: number | null | undefined, firstIndex: number, limit: number) =>
    call<JsonChildrenPage>('big_json_children', given({ id, start, resume, firstIndex, limit })),
  jsonCount: (id: number, start: number) => call<number>('big_json_count', { id, start }),
  lineOfOffset: (id: number, offset: number) => call<number>('big_line_of_offset', { id, offset }),
};

export const search = {
  start: (searchId: number, roots: string[], query: SearchQuery) =>
    call<null>('search_start', { searchId, roots, query }),
  cancel: (searchId: number) => call<null>('search_cancel', { searchId }),
  /** Every own key of `options` goes beside `pattern`, so a new option reaches the command. */
  validateRegex: (pattern: string, options: { caseSensitive: boolean; wholeWord: boolean; dotAll: boolean } & Args) =>
    call<string | null>('validate_regex', { pattern, ...options }),
  replaceInFiles: (files: ReplaceTarget[], query: SearchQuery, replacement: string) =>
    call<ReplaceResult[]>('replace_in_files', { files, query, replacement }),
  undoReplaceInFiles: (entries: UndoEntry[]) => call<ReplaceResult[]>('undo_replace_in_files', { entries }),
  /** `record` is the JSON text of a replace-undo record; null removes the record and its backups. */
  setUndoRecord: (record: string | null) => call<null>('replace_undo_record_set', { record }),
  undoRecord: () => call<string | null>('replace_undo_record'),
  onResults: (callback: (batch: SearchResultsEvent) => void) =>
    subscribe<SearchResultsEvent>('search:results', callback),
  onDone: (callback: (summary: SearchSummary) => void) => subscribe<SearchSummary>('search:done', callback),
  onError: (callback: (error: SearchErrorEvent) => void) => subscribe<SearchErrorEvent>('search:error', callback),
};

export const sys = {
  startupPaths: () => call<string[]>('startup_paths'),
  formatExternal: (tool: string, args: string[], text: string, cwd?: string | null) =>
    call<FormatResult>('format_external', { tool, args, text, cwd: cwd ?? null }),
};

export const appIpc = {
  takeCrashReport: () => call<string | null>('take_crash_report'),
};

export const http = {
  send: (id: number, request: HttpRequest) => call<HttpResponse>('http_send', { id, request }),
  cancel: (id: number) => call<null>('http_cancel', { id }),
};

export const secrets = {
  protect: (text: string) => call<string>('secret_protect', { text }),
  unprotect: (data: string) => call<string>('secret_unprotect', { data }),
};

// The git records that only the git views read (status, blame, history, branch
// and merge reports, ...) are typed by those views through the type parameter.
export const git = {
  available: () => call<string | null>('git_available'),
  init: (path: string) => call<null>('git_init', { path }),
  findRoot: (path: string) => call<string | null>('git_find_root', { path }),
  status: <T = unknown>(path: string) => call<T | null>('git_status', { path }),
  show: (path: string, rev: string, rel?: string | null) =>
    call<ShownFile | null>('git_show', { path, rev, rel: rel ?? null }),
  stage: (root: string, paths: string[]) => call<null>('git_stage', { root, paths }),
  unstage: (root: string, paths: string[]) => call<null>('git_unstage', { root, paths }),
  discard: (root: string, paths: string[]) => call<null>('git_discard', { root, paths }),
  applyLines: (
    root: string,
    path: string,
    mode: 'stage' | 'unstage' | 'discard',
    picks: LinePick[],
    expect: Expected,
    orig?: string | null,
  ) => call<null>('git_apply_lines', { root, path, mode, picks, expect, orig: orig ?? null }),
  commit: (root: string, message: string, amend = false) => call<CommitResult>('git_commit', { root, message, amend }),
  remote: (root: string, op: string) => call<string>('git_remote', { root, op }),
  addRemote: (root: string, name: string, url: string) => call<null>('git_add_remote', { root, name, url }),
  setRemoteUrl: (root: string, name: string, url: string) => call<null>('git_set_remote_url', { root, name, url }),
  identity: (root: string) => call<Identity>('git_identity', { root }),
  setIdentity: (root: string, name: string, email: string, global: boolean) =>
    call<null>('git_set_identity', { root, name, email, global }),
  githubCreate: (root: string, name: string, isPrivate: boolean, account?: string | null) =>
    call<GithubRepo>('github_create_repo', given({ root, name, private: isPrivate, account })),
  githubRepo: (root: string, url: string, account?: string | null) =>
    call<GithubRepo | null>('github_repo', given({ root, url, account })),
  githubAccounts: (root: string) => call<string[]>('github_accounts_list', { root }),
  githubSignIn: (root: string) => call<string[]>('github_sign_in', { root }),
  blame: <T = unknown>(path: string, contents?: string | null, encoding?: string | null, eol?: string | null) =>
    call<T | null>('git_blame', { path, contents: contents ?? null, encoding: encoding ?? null, eol: eol ?? null }),
  log: <T = unknown>(path: string, skip = 0, limit = 100) => call<T>('git_log', { path, skip, limit }),
  commitFiles: <T = unknown>(root: string, sha: string) => call<T[]>('git_commit_files', { root, sha }),
  resolveSide: (root: string, path: string, side: 'ours' | 'theirs') =>
    call<'kept' | 'deleted'>('git_resolve_side', { root, path, side }),
  unpushed: (root: string) => call<string[]>('git_unpushed', { root }),
  stashList: (root: string) => call<StashEntry[]>('git_stash_list', { root }),
  stashPush: (root: string, message: string, untracked: boolean) =>
    call<string>('git_stash_push', { root, message, untracked }),
  stashFiles: <T = unknown>(root: string, sha: string) => call<T[]>('git_stash_files', { root, sha }),
  stashOp: (root: string, sha: string, op: 'apply' | 'pop' | 'drop') =>
    call<string>('git_stash_op', { root, sha, op }),
  branches: <T = unknown>(root: string) => call<T[]>('git_branches', { root }),
  checkout: (root: string, name: string, create = false) => call<null>('git_checkout', { root, name, create }),
  mergePreview: <T = unknown>(root: string, target: string) => call<T>('git_merge_preview', { root, target }),
  merge: (root: string, target: string, mode: string, allowDirty = false) =>
    call<string>('git_merge', { root, target, mode, allowDirty }),
  rebase: (root: string, target: string) => call<string>('git_rebase', { root, target }),
  forcePushPreview: <T = unknown>(root: string) => call<T>('git_force_push_preview', { root }),
  diffFiles: <T = unknown>(root: string, left: string, right?: string | null) =>
    call<T>('git_diff_files', { root, left, right: right ?? null }),
  mergeBase: (root: string, left: string, right: string) =>
    call<string | null>('git_merge_base', { root, left, right }),
  tags: <T = unknown>(root: string) => call<T[]>('git_tags', { root }),
  refInfo: <T = unknown>(root: string) => call<T>('git_ref_info', { root }),
  branchInfo: <T = unknown>(root: string, kind: string, name: string) =>
    call<T>('git_branch_info', { root, kind, name }),
  refAction: (root: string, action: string, name: string, arg: string | null = null) =>
    call<string>('git_ref_action', { root, action, name, arg }),
  pushRef: <T = unknown>(root: string, kind: 'branch' | 'tag' | 'delete', name: string) =>
    call<T>('git_push_ref', { root, kind, name }),
  graph: (root: string, all: boolean, skip: number, limit: number, order: string | null = null) =>
    call<GraphCommit[]>('git_graph', { root, all, skip, limit, order }),
  headSha: (root: string) => call<string | null>('git_head_sha', { root }),
  graphSearch: (root: string, all: boolean, query: string, limit = 200) =>
    call<GraphCommit[]>('git_graph_search', { root, all, query, limit }),
  graphIndexed: (root: string) => call<boolean>('git_graph_indexed', { root }),
  graphIndex: (root: string) => call<null>('git_graph_index', { root }),
  commitDetail: <T = unknown>(root: string, sha: string) => call<T>('git_commit_detail', { root, sha }),
  commitAction: (root: string, action: string, sha: string, name?: string | null) =>
    call<string>('git_commit_action', { root, action, sha, name: name ?? null }),
  continueOp: (root: string, how: 'continue' | 'skip') => call<string>('git_continue', { root, how }),
  abort: (root: string) => call<string>('git_abort', { root }),
  historyRange: <T = unknown>(root: string, from: string | null = null) =>
    call<T>('git_history_range', { root, from }),
  historyRewrite: (
    root: string,
    action: 'undo' | 'reword' | 'plan',
    expectedTip: string,
    base: string | null = null,
    steps: HistoryStep[] = [],
    message: string | null = null,
  ) => call<string>('git_history_rewrite', { root, action, expectedTip, base, steps, message }),
};
