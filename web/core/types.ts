// Records that cross the command bridge, as the back end writes and reads them
// (camelCase keys). Records whose inner shape belongs to one feature area and is
// read only there (git status, blame, commit details, ...) are typed by that
// area: the wrappers take a type parameter for them.

export type Eol = 'CRLF' | 'LF' | 'CR';

/** Header of the packed text reply of `fs_read_text`. */
export interface TextFileHeader {
  path: string;
  content: string;
  encoding: string;
  hasBom: boolean;
  eol: Eol;
  size: number;
  modifiedMs: number;
  hadDecodeErrors: boolean;
  looksBinary: boolean;
  mixedEol: boolean;
  /** Present only when the text was split: the token of the held rest. */
  rest?: number;
}

/** What `fs.readText` resolves with: the header with `content` set to the text. */
export type TextFile = TextFileHeader;

export interface FileStat {
  path: string;
  name: string;
  size: number;
  isDir: boolean;
  modifiedMs: number;
  readonly: boolean;
}

export interface WriteOptions {
  encoding?: string;
  bom?: boolean;
}

export interface DirListEntry {
  name: string;
  path: string;
  isDir: boolean;
  size: number;
  modifiedMs: number;
  empty: boolean;
}

export interface ClipboardFiles {
  paths: string[];
  cut: boolean;
}

export interface PasteResult {
  from: string;
  to: string | null;
  error: string | null;
}

// Large documents.

export interface BigInfo {
  id: number;
  path: string;
  size: number;
  totalLines: number;
  indexed: boolean;
  dirty: boolean;
  eol: Eol;
  encoding: string;
  indexMs: number | null;
  indexThreads: number;
}

export interface BigLines {
  start: number;
  lines: string[];
  totalLines: number;
  indexed: boolean;
  truncated: boolean;
  lossy: number[];
}

export interface BigSearchArgs {
  pattern: string;
  isRegex: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
  dotAll: boolean;
  maxResults?: number | null;
  preserveCase?: boolean;
}

export interface BigMatch {
  line: number;
  col: number;
  len: number;
  preview: string;
  previewCol: number;
}

export interface BigSearchResult {
  matches: BigMatch[];
  total: number;
  truncated: boolean;
}

export interface BigFilterPage {
  total: number;
  /** [line number from 0, text] per returned line. */
  lines: Array<[number, string]>;
}

export interface BigFollowResult {
  appended: 'unchanged' | 'grew' | 'replaced';
  info: BigInfo;
  filterTotal: number | null;
}

export interface BigProgress {
  id: number;
  newlines: number;
  indexedBytes: number;
  totalBytes: number;
  complete: boolean;
}

// JSON tools.

export interface JsonToolError {
  line: number;
  column: number;
  message: string;
}

export interface JsonToolResult {
  ok: boolean;
  output: string | null;
  error: JsonToolError | null;
  stripped: boolean;
}

export interface JsonTreeNode {
  key: string | null;
  index: number;
  kind: 'object' | 'array' | 'string' | 'number' | 'boolean' | 'null';
  preview: string;
  start: number;
  end: number | null;
  count: number | null;
}

export interface JsonChildrenPage {
  nodes: JsonTreeNode[];
  next: number | null;
}

// Folder search, Replace in Files.

export interface SearchQuery {
  pattern: string;
  isRegex: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
  multiline: boolean;
  dotAll: boolean;
  include: string[];
  exclude: string[];
  respectGitignore: boolean;
  maxResults: number;
  preserveCase: boolean;
}

export interface SearchMatch {
  path: string;
  line: number;
  col: number;
  len: number;
  preview: string;
  previewCol: number;
  previewCut: boolean;
}

export interface SearchResultsEvent {
  searchId: number;
  matches: SearchMatch[];
}

export interface SearchSummary {
  searchId: number;
  filesSearched: number;
  matches: number;
  truncated: boolean;
  cancelled: boolean;
  cappedPaths: string[];
}

export interface SearchErrorEvent {
  searchId: number;
  error: string;
}

export interface ReplaceTarget {
  path: string;
  /** Left-out matches as [line, col] pairs. */
  skip: Array<[number, number]>;
  searchedMs?: number | null;
}

export interface ReplaceResult {
  path: string;
  replaced: number;
  error: string | null;
  backup: string | null;
  digest: string | null;
}

export interface UndoEntry {
  path: string;
  backup: string;
  digest: string;
}

export interface ReplaceUndoRecord {
  summary: string;
  entries: UndoEntry[];
}

// Formatting, HTTP.

export interface FormatResult {
  ok: boolean;
  output: string;
  error: string;
  notFound: boolean;
}

export interface HttpHeader {
  name: string;
  value: string;
  secret?: boolean;
}

export interface HttpRequest {
  method: string;
  url: string;
  headers: HttpHeader[];
  body?: string | null;
}

export interface HttpResponse {
  status: number;
  contentType: string;
  timeMs: number;
  size: number;
  path: string;
  finalUrl: string;
}

// Git records whose fields the interface fills in itself.

export interface LinePick {
  oldStart: number;
  oldCount: number;
  newStart: number;
  newCount: number;
}

export interface Expected {
  left: string;
  right: string;
  encoding: string | null;
}

export interface HistoryStep {
  sha: string;
  action: 'pick' | 'fixup' | 'drop';
  message?: string | null;
}

export interface ShownFile {
  text: string;
  binary: boolean;
  encoding: string;
}

export interface CommitResult {
  sha: string;
  summary: string;
}

export interface Identity {
  name: string;
  email: string;
  nameScope: string;
  emailScope: string;
}

export interface GithubRepo {
  fullName: string;
  cloneUrl: string;
  htmlUrl: string;
  existed: boolean;
  empty: boolean;
  private: boolean;
}

export interface GraphCommit {
  sha: string;
  short: string;
  parents: string[];
  author: string;
  email: string;
  time: number;
  refs: string[];
  summary: string;
  stash: boolean;
}

export interface StashEntry {
  sha: string;
  short: string;
  base: string;
  author: string;
  email: string;
  time: number;
  subject: string;
  untracked: boolean;
}
