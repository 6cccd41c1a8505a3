import { beforeEach, describe, expect, it, vi } from 'vitest';
import { call, given, once } from './call';
import { fakeShell } from './testShell';

vi.mock('./shell', () => import('./testShell'));

beforeEach(() => {
  fakeShell.invoke.mockClear();
  fakeShell.answer = null;
  fakeShell.error = null;
});

describe('invoke helpers', () => {
  it('given drops the keys without a value and keeps the order and null', () => {
    expect(Object.entries(given({ a: 1, b: undefined, c: null, d: 0 }))).toEqual([['a', 1], ['c', null], ['d', 0]]);
  });

  it('call passes the answer through and rejects with the error text unchanged', async () => {
    const answer = { v: 1 };
    fakeShell.answer = answer;
    await expect(call('x_y', { a: 1 })).resolves.toBe(answer);
    expect(fakeShell.invoke).toHaveBeenLastCalledWith('x_y', { a: 1 });
    fakeShell.error = '/a: No such file or directory (os error 2)';
    await expect(call('x_y')).rejects.toBe('/a: No such file or directory (os error 2)');
    expect(fakeShell.invoke).toHaveBeenLastCalledWith('x_y', {});
  });

  it('once delivers one event and then ends its subscription', async () => {
    const got: unknown[] = [];
    await once('open-paths', (e) => got.push(e.payload));
    fakeShell.emit('open-paths', ['/x']);
    fakeShell.emit('open-paths', ['/y']);
    expect(got).toEqual([['/x']]);
  });
});
