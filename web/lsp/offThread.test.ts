import { describe, expect, it } from 'vitest';
import { readLargeMessage } from './offThread';

const diagnostic = (i: number) => ({ range: { start: { line: i, character: 0 }, end: { line: i, character: 1 } }, message: `m${i}` });

async function slicesOf(text: string, size: number) {
  const read = await readLargeMessage(text, size);
  if (read.kind !== 'diagnostics') return read;
  const slices: number[][] = [];
  for await (const slice of read.slices) slices.push(slice.map((d) => d.range.start.line));
  return { kind: read.kind, message: read.message, slices };
}

describe('reading a large message', () => {
  it('hands a diagnostics list back in slices, in order, with its head emptied', async () => {
    const text = JSON.stringify({
      jsonrpc: '2.0',
      method: 'textDocument/publishDiagnostics',
      params: { uri: 'file:///a.c', version: 3, diagnostics: Array.from({ length: 7 }, (_, i) => diagnostic(i)) },
    });
    expect(await slicesOf(text, 3)).toEqual({
      kind: 'diagnostics',
      message: { jsonrpc: '2.0', method: 'textDocument/publishDiagnostics', params: { uri: 'file:///a.c', version: 3, diagnostics: [] } },
      slices: [[0, 1, 2], [3, 4, 5], [6]],
    });
  });

  it.each([
    ['a response', { jsonrpc: '2.0', id: 4, result: { items: [] } }],
    ['a request that carries the diagnostics method', { jsonrpc: '2.0', id: 1, method: 'textDocument/publishDiagnostics', params: { uri: 'x', diagnostics: [] } }],
    ['a notification without a list', { jsonrpc: '2.0', method: 'textDocument/publishDiagnostics', params: { uri: 'x' } }],
    ['another notification', { jsonrpc: '2.0', method: '$/progress', params: { value: { kind: 'end' } } }],
  ])('gives %s back whole', async (_name, value) => {
    expect(await readLargeMessage(JSON.stringify(value))).toEqual({ kind: 'value', value });
  });

  it('marks text that is not JSON', async () => {
    expect(await readLargeMessage('{"jsonrpc": "2.0", "method": ')).toEqual({ kind: 'invalid' });
  });
});
