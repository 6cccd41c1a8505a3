// JSON to CSV and CSV or TSV to JSON, inside the page: the conversions the JSON
// commands run on a document's text, and the top-level keys of a JSON text.

/** A conversion's outcome: the text and the warnings to show, or the error. */
export type Converted = { ok: true; text: string; rows: number; columns: number; warnings: string[] } | { ok: false; error: string };

const plural = (n: number) => (n === 1 ? '' : 's');

function strictParse(text: string): { ok: true; value: unknown } | { ok: false; error: string } {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch (e) {
    return { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function csvCell(value: unknown): string {
  let text: string;
  if (value === undefined || value === null) text = '';
  else if (typeof value === 'object') text = JSON.stringify(value);
  else text = String(value);
  return /["\r\n,]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

/** A JSON array of objects (or one object) as CSV: a header line, then one line per record. */
export function jsonToCsv(text: string): Converted {
  const parsed = strictParse(text);
  if (!parsed.ok) return { ok: false, error: parsed.error };
  const rows = Array.isArray(parsed.value) ? parsed.value : [parsed.value];
  if (!rows.every(isObject)) return { ok: false, error: 'Expected an object or an array of objects.' };
  const columns: string[] = [];
  const seen = new Set<string>();
  for (const row of rows as Record<string, unknown>[])
    for (const name of Object.keys(row))
      if (!seen.has(name)) {
        seen.add(name);
        columns.push(name);
      }
  const lines = [columns.map(csvCell).join(',')];
  for (const row of rows as Record<string, unknown>[]) lines.push(columns.map((c) => csvCell(row[c])).join(','));
  return { ok: true, text: lines.join('\n'), rows: rows.length, columns: columns.length, warnings: [] };
}

/** Rows of cells; quotes may hold delimiters and line breaks, blank lines are dropped. */
export function parseCsv(text: string, delimiter: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let inQuotes = false;
  // Whether the row has met a delimiter, a quote or a character other than a blank.
  let counts = false;
  const endRow = () => {
    row.push(cell);
    if (counts) rows.push(row);
    row = [];
    cell = '';
    counts = false;
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inQuotes) {
      if (c === '"') {
        if (text[i + 1] === '"') {
          cell += '"';
          i++;
        } else inQuotes = false;
      } else cell += c;
      continue;
    }
    if (c === '"') {
      inQuotes = true;
      counts = true;
    } else if (c === delimiter) {
      row.push(cell);
      cell = '';
      counts = true;
    } else if (c === '\r' || c === '\n') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      endRow();
    } else {
      cell += c;
      if (c !== ' ' && c !== '\t') counts = true;
    }
  }
  endRow();
  return rows;
}

const CANDIDATES = [',', ';', '\t', '|'] as const;

/** The delimiter that gives the most regular columns in the text's start; the comma when none does. */
export function detectDelimiter(text: string): string {
  const sample = text.slice(0, 65536);
  let best: string = ',';
  let bestScore = 0;
  for (const candidate of CANDIDATES) {
    const rows = parseCsv(sample, candidate).slice(0, 20);
    if (rows.length === 0 || rows[0].length < 2) continue;
    const width = rows[0].length;
    const score = width * (rows.filter((r) => r.length === width).length / rows.length);
    if (score > bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

const DELIMITER_NAMES: Record<string, string> = { ';': 'semicolon', '\t': 'tab', '|': 'pipe' };

/** CSV or TSV as a JSON array of objects named by the header, every value a text. */
export function csvToJson(text: string, indent = 2): Converted {
  if (text.trim() === '') return { ok: false, error: 'The document is empty.' };
  // A byte order mark is no part of the first header name.
  const body = text.startsWith('\uFEFF') ? text.slice(1) : text;
  const delimiter = detectDelimiter(body);
  const rows = parseCsv(body, delimiter);
  if (rows.length === 0) return { ok: false, error: 'The document is empty.' };
  if (rows[0].length < 2 && !rows.some((r) => r.length > 1))
    return {
      ok: false,
      error: 'This does not look like CSV or TSV (no comma-, semicolon-, tab- or pipe-separated columns).',
    };
  if (rows.length < 2) return { ok: false, error: 'Only a header row was found; there are no data rows to convert.' };

  const counts = new Map<string, number>();
  let renamed = 0;
  const names = rows[0].map((cell, i) => {
    let name = cell.trim();
    if (name === '') {
      name = `column_${i + 1}`;
      renamed++;
    }
    const n = (counts.get(name) ?? 0) + 1;
    counts.set(name, n);
    if (n > 1) {
      renamed++;
      return `${name}_${n}`;
    }
    return name;
  });
  let longer = 0;
  let shorter = 0;
  const records = rows.slice(1).map((cells) => {
    const record: Record<string, unknown> = {};
    names.forEach((name, i) => (record[name] = cells[i] ?? ''));
    if (cells.length > names.length) {
      record._extra = cells.slice(names.length);
      longer++;
    } else if (cells.length < names.length) shorter++;
    return record;
  });

  const warnings: string[] = [];
  if (delimiter !== ',') warnings.push(`Detected ${DELIMITER_NAMES[delimiter]}-separated values.`);
  if (renamed > 0)
    warnings.push(
      `${renamed} header name${renamed === 1 ? ' was' : 's were'} empty or duplicated and renamed (e.g. "name_2").`,
    );
  if (longer > 0)
    warnings.push(
      `${longer} row${longer === 1 ? ' has' : 's have'} more cells than the header; the surplus is kept under "_extra".`,
    );
  if (shorter > 0)
    warnings.push(
      `${shorter} row${shorter === 1 ? ' has' : 's have'} fewer cells than the header; missing cells are empty strings.`,
    );
  return { ok: true, text: JSON.stringify(records, null, indent), rows: records.length, columns: names.length, warnings };
}

/** The member names of the root object, or of the first element of a root array. */
export function topLevelKeys(text: string): { ok: true; keys: string[] } | { ok: false; error: string } {
  const parsed = strictParse(text);
  if (!parsed.ok) return { ok: false, error: parsed.error };
  let value = parsed.value;
  if (Array.isArray(value)) value = value.length === 0 ? {} : value[0];
  if (typeof value !== 'object' || value === null) return { ok: false, error: 'Root value has no keys.' };
  return { ok: true, keys: Object.keys(value) };
}

export { plural };
