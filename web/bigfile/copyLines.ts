// Reading a run of lines for the clipboard through pages of at most 5,000 lines.
// A page also stops at the back end's byte limit, with fewer lines than asked and its
// last line cut: the next page starts again at that line, so nothing is skipped or
// cut; a line that alone passes the limit cannot be copied whole, and the copy stops.

import type { BigLines } from './api';
import { lineLabel } from './guards';

/** Lines one `big_lines` call answers at most. */
export const COPY_PAGE_LINES = 5000;

export type CopyResult = { ok: true; text: string; lines: number } | { ok: false; message: string };

export async function collectLines(
  read: (start: number, count: number) => Promise<BigLines>,
  first: number,
  last: number,
  eol: string,
): Promise<CopyResult> {
  const parts: string[] = [];
  let at = first;
  while (at <= last) {
    const page = await read(at, Math.min(COPY_PAGE_LINES, last - at + 1));
    let taken = page.lines.length;
    if (page.truncated) {
      if (taken <= 1) {
        return { ok: false, message: `Line ${lineLabel(at)} is longer than 16 MB and cannot be copied in large-file mode; nothing was copied.` };
      }
      taken -= 1;
    }
    if (taken === 0) return { ok: false, message: `Could not read line ${lineLabel(at)}; nothing was copied.` };
    for (let i = 0; i < taken; i++) parts.push(page.lines[i]!);
    at += taken;
  }
  return { ok: true, text: parts.join(eol === 'CRLF' ? '\r\n' : '\n'), lines: parts.length };
}
