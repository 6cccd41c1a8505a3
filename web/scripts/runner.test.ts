// The worker's code run as the worker runs it (the very text the Blob gets), over a stand-in
// for the worker's global: the document interface, the answer, and thrown errors.

import { describe, expect, it } from 'vitest';
import { workerCode, type RunMessage } from './runner';
import { cleanStack } from './stack';

const ADDRESS = 'blob:null/4c1f0c1e-aaaa-bbbb-cccc-1234567890ab';

async function run(body: string, message: Partial<RunMessage> = {}): Promise<Record<string, unknown>> {
  const { code } = workerCode(body);
  const posted: unknown[] = [];
  const scope: Record<string, unknown> = { location: { href: ADDRESS }, postMessage: (m: unknown) => posted.push(m) };
  new Function('self', code)(scope);
  const full: RunMessage = { type: 'run', text: 'b\na\nc', selections: [{ from: 0, to: 0 }], path: '/w/list.txt', name: 'list.txt', eol: 'LF', clipboard: 'clip', ...message };
  await (scope.onmessage as (e: { data: unknown }) => Promise<void>)({ data: full });
  expect(posted).toHaveLength(1);
  return posted[0] as Record<string, unknown>;
}

describe('the document interface', () => {
  it.each([
    ['doc.text = doc.text.toUpperCase()', 'B\nA\nC'],
    ['doc.lines = doc.lines.reverse()', 'c\na\nb'],
    ['doc.mapLines((l, i) => i + ":" + l)', '0:b\n1:a\n2:c'],
    ['doc.mapLines(() => null)', ''],
    ['doc.filterLines((l) => l !== "a")', 'b\nc'],
    ['doc.replace("a", "$&$&")', 'b\naa\nc'],
    ['doc.replace(/[ab]/, "x")', 'x\na\nc'],
    ['doc.replace(/[ab]/g, "x")', 'x\nx\nc'],
    ['doc.insert(1, "!")', 'b!\na\nc'],
    ['doc.insert(99, "!")', 'b\na\nc!'],
    ['doc.append("\\nz"); doc.prepend(">")', '>b\na\nc\nz'],
    ['return "returned"', 'returned'],
    ['return doc.text', null],
    ['doc.lines = util.sort(doc.lines)', 'a\nb\nc'],
    ['doc.lines = util.sort(doc.lines, { desc: true })', 'c\nb\na'],
    ['doc.text = [doc.lineCount, doc.length, doc.lineAt(0), doc.lineAt(3), doc.name, doc.path].join(",")', '3,5,1,2,list.txt,/w/list.txt'],
  ])('%s', async (body, text) => {
    const answer = await run(body);
    expect(answer.type).toBe('done');
    expect(answer.text).toBe(text);
  });

  it('joins lines with the document\'s own line ending', async () => {
    expect((await run('doc.mapLines((l) => l)', { eol: 'CRLF' })).text).toBe('b\r\na\r\nc');
    expect((await run('doc.text = JSON.stringify(doc.eol)', { eol: 'CR' })).text).toBe('"\\r"');
  });

  it.each([
    ['util.sort(["b10", "b9", "B1"], { numeric: true, caseInsensitive: true })', ['B1', 'b9', 'b10']],
    ['util.unique(["a", "b", "a", "c", "b"])', ['a', 'b', 'c']],
    ['util.trimLines(["a  ", "b\\t", " c"])', ['a', 'b', ' c']],
    ['[util.pad("7", 3, "0"), util.pad("1234", 3)]', ['007', '1234']],
    ['util.csvSplit(\'a,"b,c","d""e",\')', ['a', 'b,c', 'd"e', '']],
    ['util.csvSplit("a;b", ";")', ['a', 'b']],
    ['[util.json.stringify({ a: [1] })]', ['{\n  "a": [\n    1\n  ]\n}']],
  ])('util: %s', async (expression, expected) => {
    const answer = await run(`doc.text = JSON.stringify(${expression})`);
    expect(JSON.parse(answer.text as string)).toEqual(expected);
  });
});

describe('selections', () => {
  const three = [
    { from: 0, to: 1 },
    { from: 2, to: 3 },
    { from: 4, to: 5 },
  ];
  it.each([
    ['two lines over three cursors: the third range is emptied', 'selection.text = "x\\ny"', three, ['x', 'y', '']],
    ['one range takes the whole text', 'selection.text = "x\\ny"', [{ from: 0, to: 1 }], ['x\ny']],
    ['map transforms each range', 'selection.map((t, i) => t.toUpperCase() + i)', three, ['B0', 'A1', 'C2']],
    ['lines assign joins with the line ending', 'selection.lines = ["p", "q", "r"]', three, ['p', 'q', 'r']],
  ])('%s', async (_name, body, selections, texts) => {
    const answer = await run(body, { selections });
    expect(answer.text).toBeNull();
    expect(answer.selectionTexts).toEqual(texts);
  });

  it('reads the ranges and ignores a returned text once the selection was assigned', async () => {
    const answer = await run('selection.text = selection.all.map((r) => r.from + "-" + r.to + r.text).join("|") + (selection.isEmpty ? "E" : ""); return "ignored"', {
      selections: [{ from: 0, to: 1 }],
    });
    expect(answer.selectionTexts).toEqual(['0-1b']);
    expect(answer.text).toBeNull();
  });

  it('gives the clipboard, the new selection, args and the logs', async () => {
    const answer = await run('clipboard.text = clipboard.text + "!"; doc.select(1, 2); console.log("n", 1, { a: 1 }); console.warn(args.x); console.error("bad")', {
      args: { x: 'w' },
    });
    expect(answer).toMatchObject({ clipboard: 'clip!', newSelection: { from: 1, to: 2 }, text: null });
    expect(answer.logs).toEqual([
      { kind: 'log', text: 'n 1 {\n  "a": 1\n}' },
      { kind: 'info', text: 'w' },
      { kind: 'error', text: 'bad' },
    ]);
  });
});

describe('errors', () => {
  it('reports a throw at the script\'s own line, the wrapper subtracted', async () => {
    const { offset } = workerCode('');
    const answer = await run('const a = 1;\n\nthrow new Error("boom at three");');
    expect(answer.type).toBe('error');
    // `new Function` puts two lines of its own ("function anonymous(self", ") {") in front.
    const clean = cleanStack(answer.message as string, offset + 2);
    expect(clean.message).toBe('Error: boom at three');
    expect(clean.line).toBe(3);
    expect(clean.text).toMatch(/^Error: boom at three\n +at script.*script:3:/);
  });

  it('passes on a thrown non-error as its text, with the logs so far', async () => {
    const answer = await run('console.log("before"); throw "plain"');
    expect(answer).toEqual({ type: 'error', message: 'plain', logs: [{ kind: 'log', text: 'before' }] });
  });

  it('ignores messages that are not a run', async () => {
    const { code } = workerCode('doc.text = "x"');
    const posted: unknown[] = [];
    const scope: Record<string, unknown> = { location: { href: ADDRESS }, postMessage: (m: unknown) => posted.push(m) };
    new Function('self', code)(scope);
    await (scope.onmessage as (e: { data: unknown }) => Promise<void>)({ data: { type: 'other' } });
    await (scope.onmessage as (e: { data: unknown }) => Promise<void>)({ data: null });
    expect(posted).toEqual([]);
  });
});

describe('the worker code', () => {
  it('counts the lines before the body, so worker line minus offset is the script line', () => {
    const { code, offset } = workerCode('first\nsecond');
    const lines = code.split('\n');
    expect(lines[offset]).toBe('first');
    expect(lines[offset + 1]).toBe('second');
    expect(lines[0]).toBe('"use strict";');
  });
});
