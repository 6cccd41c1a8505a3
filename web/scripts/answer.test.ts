import { describe, expect, it } from 'vitest';
import { changesAnything, checkAnswer } from './answer';

const TEXT = 'one\ntwo';
const RANGES = [
  { from: 0, to: 3 },
  { from: 4, to: 7 },
];
const done = (over: Record<string, unknown> = {}) => ({ type: 'done', text: null, selectionTexts: [null, null], clipboard: null, newSelection: null, logs: [], ...over });

describe('checking the worker\'s answer', () => {
  it.each([
    ['a plain done', done(), true],
    ['a new text', done({ text: 'x' }), true],
    ['selection texts', done({ selectionTexts: ['a', null] }), true],
    ['an error', { type: 'error', message: 'Error: x', logs: [{ kind: 'error', text: 'e' }] }, true],
    ['a selection at the end of the new text', done({ text: 'abc', newSelection: { from: 3, to: 0 } }), true],
    ['a selection in the text grown by selection texts', done({ selectionTexts: ['longer text', null], newSelection: { from: 15, to: 15 } }), true],
    ['not an object', 'done', false],
    ['an array', [done()], false],
    ['an unknown type', done({ type: 'finished' }), false],
    ['a text that is a number', done({ text: 5 }), false],
    ['one selection text too few', done({ selectionTexts: [null] }), false],
    ['one selection text too many', done({ selectionTexts: [null, null, null] }), false],
    ['a selection text that is an object', done({ selectionTexts: [{}, null] }), false],
    ['a clipboard that is a number', done({ clipboard: 1 }), false],
    ['a selection past the end', done({ newSelection: { from: 0, to: 8 } }), false],
    ['a negative offset', done({ newSelection: { from: -1, to: 0 } }), false],
    ['a fractional offset', done({ newSelection: { from: 0.5, to: 1 } }), false],
    ['a selection without to', done({ newSelection: { from: 1 } }), false],
    ['logs missing', done({ logs: undefined }), false],
    ['a log of an unknown kind', done({ logs: [{ kind: 'warn', text: 'w' }] }), false],
    ['an error without its message', { type: 'error', message: { stack: 'x' }, logs: [] }, false],
  ])('%s', (_name, data, ok) => {
    expect(checkAnswer(data, TEXT, RANGES).ok).toBe(ok);
  });

  it('says what was wrong', () => {
    expect(checkAnswer(done({ selectionTexts: [] }), TEXT, RANGES)).toEqual({ ok: false, reason: 'it has no text or null for each of the 2 selection(s)' });
  });

  it.each([
    [done(), false],
    [done({ text: '' }), true],
    [done({ selectionTexts: [null, ''] }), true],
    [done({ clipboard: '' }), true],
    [done({ newSelection: { from: 0, to: 0 } }), true],
  ])('changes anything: %j', (data, expected) => {
    const checked = checkAnswer(data, TEXT, RANGES);
    if (!checked.ok || checked.answer.type !== 'done') throw new Error('refused');
    expect(changesAnything(checked.answer)).toBe(expected);
  });
});

// Whatever a script posts, the check neither throws nor lets through an answer that breaks
// what the page relies on when it applies one.
describe('checking random answers', () => {
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
  const pick = <T,>(xs: T[]): T => xs[Math.floor(random() * xs.length)];
  const value = (depth: number): unknown => {
    const kind = pick(['null', 'num', 'str', 'arr', 'obj', 'bool', 'undef']);
    if (depth > 2 || kind === 'null') return null;
    if (kind === 'num') return pick([0, 1, 3, 7, 8, -1, 0.5, NaN, Infinity]);
    if (kind === 'str') return pick(['', 'x', 'done', 'error', 'log']);
    if (kind === 'bool') return random() < 0.5;
    if (kind === 'undef') return undefined;
    if (kind === 'arr') return Array.from({ length: Math.floor(random() * 4) }, () => value(depth + 1));
    return { from: value(depth + 1), to: value(depth + 1), kind: pick(['log', 'info', 'error', 'x']), text: value(depth + 1) };
  };
  it('holds its promises for 5,000 random answers', () => {
    for (let i = 0; i < 5000; i++) {
      const data = {
        type: pick(['done', 'error', 'other']),
        text: value(1),
        message: value(1),
        selectionTexts: random() < 0.5 ? [value(2), value(2)] : value(1),
        clipboard: value(1),
        newSelection: random() < 0.5 ? { from: value(2), to: value(2) } : value(1),
        logs: random() < 0.5 ? [] : value(1),
      };
      const checked = checkAnswer(data, TEXT, RANGES);
      if (!checked.ok || checked.answer.type !== 'done') continue;
      const a = checked.answer;
      expect(a.selectionTexts).toHaveLength(2);
      expect(a.text === null || typeof a.text === 'string').toBe(true);
      if (a.newSelection) {
        expect(Number.isInteger(a.newSelection.from) && a.newSelection.from >= 0).toBe(true);
        expect(a.newSelection.to).toBeLessThanOrEqual(a.text !== null ? a.text.length : 100);
      }
    }
  });
});
