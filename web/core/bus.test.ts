import { beforeEach, describe, expect, it, vi } from 'vitest';

async function freshBus() {
  vi.resetModules();
  return (await import('./bus')).bus;
}

let bus: Awaited<ReturnType<typeof freshBus>>;
beforeEach(async () => {
  bus = await freshBus();
});

describe('broadcast events', () => {
  it('reach the listeners of the name in registration order, once per function', () => {
    const order: string[] = [];
    const a = (p: unknown) => order.push(`a:${p}`);
    bus.on('search.step', a);
    bus.on('search.step', a);
    bus.on('search.step', (p) => order.push(`b:${p}`));
    bus.on('search.focus', () => order.push('other'));
    bus.emit('search.step', 1);
    expect(order).toEqual(['a:1', 'b:1']);
  });

  it('are lost without a listener, and unsubscribing twice does no harm', () => {
    bus.emit('find.focus');
    const got: unknown[] = [];
    const off = bus.on('find.focus', (p) => got.push(p));
    off();
    off();
    bus.emit('find.focus', 'x');
    expect(got).toEqual([]);
  });

  it('a listener removed during a delivery before its turn is skipped; one added is reached', () => {
    const order: string[] = [];
    let offB = () => {};
    bus.on('x.y', () => {
      order.push('a');
      offB();
      bus.on('x.y', () => order.push('c'));
    });
    offB = bus.on('x.y', () => order.push('b'));
    bus.emit('x.y');
    expect(order).toEqual(['a', 'c']);
  });

  it('an exception in a listener reaches the sender and stops the delivery', () => {
    const later = vi.fn();
    bus.on('x.y', () => {
      throw new Error('boom');
    });
    bus.on('x.y', later);
    expect(() => bus.emit('x.y')).toThrow('boom');
    expect(later).not.toHaveBeenCalled();
  });
});

describe('targeted events', () => {
  it('a payload sent before anyone listens is delivered once, at onFor', () => {
    bus.emitFor('doc-1', 'big.goto', { line: 40 });
    const first: unknown[] = [];
    bus.onFor('doc-1', 'big.goto', (p) => first.push(p));
    expect(first).toEqual([{ line: 40 }]);
    const second: unknown[] = [];
    bus.onFor('doc-1', 'big.goto', (p) => second.push(p));
    expect(second).toEqual([]);
  });

  it('keeps only the last of several payloads, per target and name', () => {
    bus.emitFor('doc-1', 'big.goto', { line: 1 });
    bus.emitFor('doc-1', 'big.goto', { line: 2 });
    bus.emitFor('doc-2', 'big.goto', { line: 3 });
    bus.emitFor('doc-1', 'big.filter');
    const got: unknown[] = [];
    bus.onFor('doc-1', 'big.goto', (p) => got.push(p));
    expect(got).toEqual([{ line: 2 }]);
    const filter = vi.fn();
    bus.onFor('doc-1', 'big.filter', filter);
    expect(filter).toHaveBeenCalledTimes(1);
    const other: unknown[] = [];
    bus.onFor('doc-2', 'big.goto', (p) => other.push(p));
    expect(other).toEqual([{ line: 3 }]);
  });

  it('goes straight to a listener of that target and is not kept; broadcasts and targets stay apart', () => {
    const target: unknown[] = [];
    const plain: unknown[] = [];
    const off = bus.onFor('doc-1', 'big.goto', (p) => target.push(p));
    bus.on('big.goto', (p) => plain.push(p));
    bus.emitFor('doc-1', 'big.goto', { line: 5 });
    bus.emit('big.goto', { line: 6 });
    expect(target).toEqual([{ line: 5 }]);
    expect(plain).toEqual([{ line: 6 }]);
    off();
    // Nothing was kept from the delivered event; a later one is kept again.
    const late: unknown[] = [];
    const offLate = bus.onFor('doc-1', 'big.goto', (p) => late.push(p));
    offLate();
    expect(late).toEqual([]);
    bus.emitFor('doc-1', 'big.goto', { line: 7 });
    bus.onFor('doc-1', 'big.goto', (p) => late.push(p));
    expect(late).toEqual([{ line: 7 }]);
  });

  it('clearPending drops every payload kept for the target', () => {
    bus.emitFor('doc-1', 'big.goto', { line: 1 });
    bus.emitFor('doc-1', 'big.follow');
    bus.emitFor('doc-2', 'big.follow');
    bus.clearPending('doc-1');
    const got = vi.fn();
    bus.onFor('doc-1', 'big.goto', got);
    bus.onFor('doc-1', 'big.follow', got);
    expect(got).not.toHaveBeenCalled();
    bus.onFor('doc-2', 'big.follow', got);
    expect(got).toHaveBeenCalledTimes(1);
  });
});
