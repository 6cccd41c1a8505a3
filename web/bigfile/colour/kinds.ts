// Which colouring a large document gets: by its name's extension, else by what
// its first lines look like (time-stamped or levelled log lines, JSON records,
// markup). Decided once per document from at most 40 lines.

/** The colourings of a large document. */
export type LineKind = 'json' | 'log' | 'csv' | 'tsv' | 'xml' | 'sql' | 'yaml' | 'ini' | 'code' | 'script';

const EXTENSIONS: Record<LineKind, readonly string[]> = {
  json: ['json', 'jsonc', 'json5', 'jsonl', 'ndjson', 'geojson', 'har'],
  log: ['log', 'out', 'err'],
  csv: ['csv'],
  tsv: ['tsv', 'tab'],
  xml: ['xml', 'html', 'htm', 'svg', 'xhtml', 'plist', 'xsd', 'kml', 'gpx'],
  sql: ['sql'],
  yaml: ['yaml', 'yml'],
  ini: ['ini', 'cfg', 'conf', 'properties', 'toml', 'env', 'reg'],
  code: ['js', 'mjs', 'cjs', 'jsx', 'ts', 'tsx', 'c', 'h', 'cpp', 'cc', 'hpp', 'cs', 'java', 'go', 'rs', 'kt', 'swift', 'php', 'css', 'scss'],
  script: ['py', 'rb', 'sh', 'bash', 'ps1', 'pl', 'r', 'tcl'],
};

const KIND_OF_EXTENSION = new Map<string, LineKind>(
  (Object.entries(EXTENSIONS) as Array<[LineKind, readonly string[]]>).flatMap(([kind, exts]) =>
    exts.map((ext) => [ext, kind] as [string, LineKind]),
  ),
);

/** A time stamp at the start of a log line, optionally in brackets. */
export const TIMESTAMP =
  /^\[?(\d{4}-\d{2}-\d{2}[T ]\d{1,2}:\d{2}(:\d{2}([.,]\d+)?)?(Z|\s?[+-]\d{2}:?\d{2})?|\d{1,2}\/\d{1,2}\/\d{2,4}[ T]\d{1,2}:\d{2}(:\d{2})?|[A-Z][a-z]{2} [ \d]\d \d{2}:\d{2}:\d{2})\]?/;

/** The level words of log lines, and the level each stands for. */
export const LEVEL_OF_WORD: ReadonlyMap<string, 'err' | 'warn' | 'info' | 'dbg'> = new Map([
  ...['FATAL', 'CRITICAL', 'CRIT', 'SEVERE', 'ERROR', 'ERR', 'FAIL', 'FAILED', 'FAILURE'].map((w) => [w, 'err'] as const),
  ...['WARN', 'WARNING'].map((w) => [w, 'warn'] as const),
  ...['NOTICE', 'INFO'].map((w) => [w, 'info'] as const),
  ...['DEBUG', 'TRACE', 'VERBOSE'].map((w) => [w, 'dbg'] as const),
]);

const LEVEL_WORD = new RegExp(`\\b(${[...LEVEL_OF_WORD.keys()].join('|')})\\b`);
const JSON_KEY = /"\s*:/;
const SAMPLE_LINES = 40;

function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? null : name.slice(dot + 1).toLowerCase();
}

/** The colouring of a document named `name` whose first lines are `sample`; null for none. */
export function detectLineKind(name: string, sample: readonly string[]): LineKind | null {
  const ext = extensionOf(name);
  const byName = ext === null ? undefined : KIND_OF_EXTENSION.get(ext);
  if (byName) return byName;
  const lines = sample.filter((line) => line.trim() !== '').slice(0, SAMPLE_LINES);
  if (lines.length === 0) return null;
  const share = (test: (line: string) => boolean) => lines.filter(test).length / lines.length;
  if (share((l) => TIMESTAMP.test(l)) >= 0.5 || share((l) => LEVEL_WORD.test(l)) >= 0.6) return 'log';
  if (share((l) => /^\s*[{[]/.test(l)) >= 0.8 && share((l) => JSON_KEY.test(l)) >= 0.5) return 'json';
  if (share((l) => /^\s*</.test(l)) >= 0.7) return 'xml';
  return null;
}
