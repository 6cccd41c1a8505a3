import { describe, expect, it } from 'vitest';
import { normaliseRefArg } from './args';

describe('normaliseRefArg', () => {
  it.each([
    ['a name', '  topic  ', { name: 'topic' }],
    ['a blank text', '   ', {}],
    ['an empty text', '', {}],
    ['nothing', undefined, {}],
    ['null', null, {}],
    ['a number', 7, {}],
    ['a list', ['topic'], {}],
    ['an object', { name: ' a ', root: ' /r ', to: ' b ', upstream: ' origin/a ' }, { name: 'a', root: '/r', to: 'b', upstream: 'origin/a' }],
    ['blank and odd fields dropped', { name: ' ', root: 3, to: null, extra: 'x' }, {}],
    ['stop tracking kept', { name: 'a', upstream: null }, { name: 'a', upstream: null }],
    ['a blank upstream is not "stop tracking"', { name: 'a', upstream: '  ' }, { name: 'a' }],
  ])('%s', (_case, arg, expected) => {
    expect(normaliseRefArg(arg)).toEqual(expected);
  });
});
