import { describe, expect, it } from 'vitest';
import type { BigLines } from './api';
import { collectLines } from './copyLines';

// A document as the back end pages it: at most 5,000 lines and a byte budget per
// call, the line in which the budget runs out returned cut and the page marked.
function documentOf(lengths: number[], budget: number) {
  const calls: Array<[number, number]> = [];
  const text = (n: number) => String.fromCharCode(97 + (n % 26)).repeat(lengths[n]!);
  const read = async (start: number, count: number): Promise<BigLines> => {
    calls.push([start, count]);
    const lines: string[] = [];
    let used = 0;
    let truncated = false;
    for (let n = start; n < Math.min(lengths.length, start + Math.min(count, 5000)); n++) {
      const line = text(n);
      if (used + line.length > budget) {
        lines.push(line.slice(0, budget - used));
        truncated = true;
        break;
      }
      lines.push(line);
      used += line.length + 1;
    }
    return { start, lines, totalLines: lengths.length, indexed: true, truncated, lossy: [] };
  };
  return { read, calls, text };
}

describe('copying lines', () => {
  it('reads 12,000 lines in 5,000-line calls and joins them with the document line ending', async () => {
    const doc = documentOf(new Array(12_000).fill(3), 1 << 30);
    const result = await collectLines(doc.read, 0, 11_999, 'CRLF');
    expect(doc.calls).toEqual([[0, 5000], [5000, 5000], [10_000, 2000]]);
    expect(result).toEqual({ ok: true, lines: 12_000, text: Array.from({ length: 12_000 }, (_, i) => doc.text(i)).join('\r\n') });
  });

  it('goes on from a line cut at the page budget instead of skipping or cutting it', async () => {
    const lengths = new Array(30).fill(100);
    const doc = documentOf(lengths, 1000);
    const result = await collectLines(doc.read, 3, 27, 'LF');
    expect(result.ok && result.text).toBe(Array.from({ length: 25 }, (_, i) => doc.text(i + 3)).join('\n'));
    expect(doc.calls.length).toBeGreaterThan(2);
  });

  it('refuses a line longer than the budget on its own, naming it, and copies nothing', async () => {
    const doc = documentOf([5, 5, 5000, 5], 1000);
    expect(await collectLines(doc.read, 0, 3, 'LF')).toEqual({
      ok: false,
      message: 'Line 3 is longer than 16 MB and cannot be copied in large-file mode; nothing was copied.',
    });
  });

  it('stops with a message when the document has fewer lines than asked', async () => {
    const doc = documentOf([1, 1], 1000);
    expect(await collectLines(doc.read, 0, 4, 'LF')).toEqual({ ok: false, message: 'Could not read line 3; nothing was copied.' });
  });
});
