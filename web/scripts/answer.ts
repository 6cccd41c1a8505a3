// The check of a worker's one answer: whatever a script posts is outside input to the
// page, so the answer is taken only when every member has its type, the selection texts
// match the selections one to one and the new selection lies inside the resulting text.

/** One console line of a run. */
export interface ScriptLog {
  kind: 'log' | 'info' | 'error';
  text: string;
}

export type ScriptAnswer =
  | {
      type: 'done';
      text: string | null;
      selectionTexts: (string | null)[];
      clipboard: string | null;
      newSelection: { from: number; to: number } | null;
      logs: ScriptLog[];
    }
  | { type: 'error'; message: string; logs: ScriptLog[] };

export type Checked = { ok: true; answer: ScriptAnswer } | { ok: false; reason: string };

const LOG_KINDS = new Set(['log', 'info', 'error']);

function isObject(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

const textOrNull = (value: unknown): value is string | null => value === null || typeof value === 'string';
const isOffset = (value: unknown): value is number => typeof value === 'number' && Number.isInteger(value) && value >= 0;

function checkLogs(value: unknown): ScriptLog[] | null {
  if (!Array.isArray(value)) return null;
  const out: ScriptLog[] = [];
  for (const entry of value) {
    if (!isObject(entry) || typeof entry.kind !== 'string' || !LOG_KINDS.has(entry.kind) || typeof entry.text !== 'string') return null;
    out.push({ kind: entry.kind as ScriptLog['kind'], text: entry.text });
  }
  return out;
}

/** The length of the text after the answer's change. */
function resultLength(
  original: string,
  ranges: readonly { from: number; to: number }[],
  text: string | null,
  selectionTexts: readonly (string | null)[],
): number {
  if (text !== null) return text.length;
  let length = original.length;
  ranges.forEach((r, i) => {
    const t = selectionTexts[i];
    if (t !== null && t !== undefined) length += t.length - (r.to - r.from);
  });
  return length;
}

/**
 * Takes the worker's answer apart for a run over `original` with these selection
 * ranges; a refusal says what was wrong with it.
 */
export function checkAnswer(data: unknown, original: string, ranges: readonly { from: number; to: number }[]): Checked {
  if (!isObject(data)) return { ok: false, reason: 'the answer is not an object' };
  const logs = checkLogs(data.logs);
  if (logs === null) return { ok: false, reason: 'its logs are not a list of {kind, text}' };
  if (data.type === 'error') {
    if (typeof data.message !== 'string') return { ok: false, reason: 'its error has no message text' };
    return { ok: true, answer: { type: 'error', message: data.message, logs } };
  }
  if (data.type !== 'done') return { ok: false, reason: 'its type is neither "done" nor "error"' };
  if (!textOrNull(data.text)) return { ok: false, reason: 'its text is neither a text nor null' };
  const selectionTexts = data.selectionTexts;
  if (!Array.isArray(selectionTexts) || selectionTexts.length !== ranges.length || !selectionTexts.every(textOrNull))
    return { ok: false, reason: `it has no text or null for each of the ${ranges.length} selection(s)` };
  if (!textOrNull(data.clipboard)) return { ok: false, reason: 'its clipboard is neither a text nor null' };
  let newSelection: { from: number; to: number } | null = null;
  if (data.newSelection !== null) {
    const sel = data.newSelection;
    const length = resultLength(original, ranges, data.text, selectionTexts);
    if (!isObject(sel) || !isOffset(sel.from) || !isOffset(sel.to) || sel.from > length || sel.to > length)
      return { ok: false, reason: `its selection is not a pair of offsets from 0 to ${length}` };
    newSelection = { from: sel.from, to: sel.to };
  }
  return {
    ok: true,
    answer: { type: 'done', text: data.text, selectionTexts: [...selectionTexts], clipboard: data.clipboard, newSelection, logs },
  };
}

/** Whether a "done" answer changes anything at all. */
export function changesAnything(answer: Extract<ScriptAnswer, { type: 'done' }>): boolean {
  return answer.text !== null || answer.selectionTexts.some((t) => t !== null) || answer.clipboard !== null || answer.newSelection !== null;
}
