import { describe, expect, it } from 'vitest';
import { cleanStack, workerErrorText } from './stack';

const OFFSET = 180;
const BLOB = 'blob:null/0b5d2b5e-7c1e-4d0f-9a0e-5b8f2c1d3e4f';

describe('cleaning a worker stack', () => {
  it.each([
    [
      'a throw in the body, with the runner frames dropped',
      `Error: boom\n    at <anonymous>:${OFFSET + 3}:9\n    at onRunMessage (${BLOB}:40:33)\n    at ${BLOB}:12:5`,
      { message: 'Error: boom', line: 3, column: 9, text: 'Error: boom\n    at script:3:9' },
    ],
    [
      'a nested call keeps both script frames',
      `TypeError: x is not a function\n    at helper (<anonymous>:${OFFSET + 5}:3)\n    at <anonymous>:${OFFSET + 8}:1\n    at self.onmessage (${BLOB}:30:1)`,
      { line: 5, column: 3, text: 'TypeError: x is not a function\n    at helper (script:5:3)\n    at script:8:1' },
    ],
    [
      'eval frames are renamed',
      `Error: e\n    at eval (eval at run (https://x.example/a.js:1:1), <anonymous>:${OFFSET + 2}:4)`,
      { line: 2, text: 'Error: e\n    at script (script:2:4)' },
    ],
    ['a syntax error from the error event', workerErrorText('Uncaught SyntaxError: Unexpected token \'}\'', OFFSET + 3, 1), { message: "SyntaxError: Unexpected token '}'", line: 3, column: 1 }],
    ['a line inside the wrapper is no script line', `Error: early\n    at <anonymous>:${OFFSET}:2`, { line: null, column: null, text: 'Error: early\n    at script:1:2' }],
    ['an empty first line', '\n    at x', { message: 'Script error', line: null }],
    ['web addresses are dropped', 'Error: w\n    at f (http://127.0.0.1:9/a.js:1:2)\n    at g (ombrix://localhost/b.js:3:4)', { text: 'Error: w' }],
  ])('%s', (_name, stack, expected) => {
    expect(cleanStack(stack, OFFSET)).toMatchObject(expected);
  });

  it('turns an error event without a line into its bare message', () => {
    expect(workerErrorText('Uncaught Error: x', 0, 0)).toBe('Error: x');
  });
});
