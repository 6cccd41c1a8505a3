import { describe, expect, it, vi } from 'vitest';

import {
  DRAG_REGION_ATTRIBUTE,
  encodeIntoByScript,
  encodeUtf8,
  handleDragRegionPress,
  handleLinkClick,
  PART_THRESHOLD,
  ShellClient,
  suppressBrowserZoom,
  type Transport,
} from './shell';

function fakeShell() {
  const sent: any[] = [];
  const transport: Transport = { send: (m) => void sent.push(JSON.parse(m)) };
  const client = new ShellClient(transport);
  const reply = (m: unknown) => client.receiveText(JSON.stringify(m));
  return { client, sent, reply };
}

function bytesFrame(id: number, bytes: number[]): ArrayBuffer {
  const frame = new ArrayBuffer(4 + bytes.length);
  new DataView(frame).setUint32(0, id, true);
  new Uint8Array(frame, 4).set(bytes);
  return frame;
}

describe('invoke', () => {
  it('sends one call per invoke with increasing ids and resolves by id, in any order', async () => {
    const { client, sent, reply } = fakeShell();
    const a = client.invoke('git_status', { path: '/r' });
    const b = client.invoke('startup_paths');
    expect(sent).toEqual([
      { t: 'call', id: 1, cmd: 'git_status', args: { path: '/r' } },
      { t: 'call', id: 2, cmd: 'startup_paths', args: {} },
    ]);
    reply({ t: 'ok', id: 2, v: ['/x'] });
    reply({ t: 'ok', id: 1, v: null });
    await expect(b).resolves.toEqual(['/x']);
    await expect(a).resolves.toBeNull();
  });

  it('rejects with the error text unchanged', async () => {
    const { client, reply } = fakeShell();
    const call = client.invoke('fs_stat', { path: 5 });
    const text = 'invalid args `path` for command `fs_stat`: invalid type: integer `5`, expected a string';
    reply({ t: 'err', id: 1, e: text });
    await expect(call).rejects.toBe(text);
  });

  it('resolves a byte answer to a Uint8Array view of the frame', async () => {
    const { client, reply } = fakeShell();
    const call = client.invoke<Uint8Array>('fs_read_text_rest', { token: 0 });
    reply({ t: 'bytes', id: 1 });
    client.receiveBinary(bytesFrame(1, [0, 1, 254, 255]));
    const bytes = await call;
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect([...bytes]).toEqual([0, 1, 254, 255]);
  });

  it('fetches the bytes through the transport on the native channel', async () => {
    const sent: string[] = [];
    const fetched: string[] = [];
    const client = new ShellClient({
      send: (m) => void sent.push(m),
      fetchWaiting: async (key) => {
        fetched.push(key);
        return key.startsWith('box/') ? new TextEncoder().encode('{"t":"ok","id":2,"v":"boxed"}') : new Uint8Array([7, 8]);
      },
    });
    const call = client.invoke<Uint8Array>('fs_read_text', { path: '/a' });
    const boxed = client.invoke('fs_stat', { path: '/a' });
    client.receiveText('{"t":"bytes","id":1}');
    client.receiveText('{"t":"box","n":3}');
    expect([...(await call)]).toEqual([7, 8]);
    await expect(boxed).resolves.toBe('boxed');
    expect(fetched).toEqual(['part/1/0', 'box/3']);
  });

  it('rejects every pending and later call once the channel is closed', async () => {
    const { client } = fakeShell();
    const pending = client.invoke('git_fetch');
    client.close();
    await expect(pending).rejects.toBe('the connection to Ombrix was closed');
    await expect(client.invoke('x')).rejects.toBe('the connection to Ombrix was closed');
  });

  it('ignores answers for unknown ids and survives unreadable messages', async () => {
    const { client, reply } = fakeShell();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const call = client.invoke('startup_paths');
    reply({ t: 'ok', id: 99, v: 1 });
    client.receiveText('not json');
    reply({ t: 'fault', e: 'malformed message' });
    reply({ t: 'ok', id: 1, v: [] });
    await expect(call).resolves.toEqual([]);
    expect(error).toHaveBeenCalledTimes(2);
    error.mockRestore();
  });

  it('sends shell operations on their own kind of message', async () => {
    const { client, sent, reply } = fakeShell();
    const op = client.shell('window.setTitle', { title: 'a — Ombrix' });
    expect(sent[0]).toEqual({ t: 'shell', id: 1, op: 'window.setTitle', args: { title: 'a — Ombrix' } });
    reply({ t: 'ok', id: 1, v: null });
    await expect(op).resolves.toBeNull();
  });
});

describe('long texts', () => {
  function binaryShell() {
    const sent: any[] = [];
    const binary: Uint8Array[] = [];
    const order: string[] = [];
    const transport: Transport = {
      send: (m) => {
        order.push('text');
        sent.push(JSON.parse(m));
      },
      sendBinary: (b) => {
        order.push('binary');
        binary.push(b.slice());
      },
    };
    const client = new ShellClient(transport);
    return { client, sent, binary, order };
  }

  it('travel as UTF-8 bytes ahead of their call, and the arguments object is left alone', async () => {
    const { client, sent, binary, order } = binaryShell();
    const long = 'é'.repeat(PART_THRESHOLD) + '✓';
    const args = { path: '/a.txt', content: long, options: { encoding: 'utf-8' }, files: [{ text: long }, { text: 'short' }] };
    void client.invoke('fs_write_text', args);
    expect(order).toEqual(['binary', 'binary', 'text']);
    expect(sent[0]).toEqual({
      t: 'call',
      id: 1,
      cmd: 'fs_write_text',
      args: { path: '/a.txt', content: null, options: { encoding: 'utf-8' }, files: [{ text: null }, { text: 'short' }] },
      parts: [
        { at: ['content'], size: PART_THRESHOLD * 2 + 3 },
        { at: ['files', 0, 'text'], size: PART_THRESHOLD * 2 + 3 },
      ],
    });
    for (const frame of binary) {
      expect(new DataView(frame.buffer, frame.byteOffset).getUint32(0, true)).toBe(1);
      expect(new TextDecoder().decode(frame.subarray(4))).toBe(long);
    }
    expect(args.content).toBe(long);
    expect(args.files[0].text).toBe(long);
  });

  it('of an answer are put in their places; a JSON answer is read once; bytes stay bytes', async () => {
    const { client } = binaryShell();
    const frame = (id: number, text: string) => {
      const body = new TextEncoder().encode(text);
      const out = new Uint8Array(4 + body.length);
      new DataView(out.buffer).setUint32(0, id, true);
      out.set(body, 4);
      return out.buffer;
    };
    const a = client.invoke('json_format', { text: '[]' });
    const b = client.invoke('big_lines', { id: 1 });
    const c = client.invoke('git_show', { path: '/a' });
    client.receiveText(
      JSON.stringify({ t: 'ok', id: 1, v: { ok: true, output: null, list: [null] }, parts: [{ at: ['output'], size: 3 }, { at: ['list', 0], size: 2 }] }),
    );
    client.receiveText(JSON.stringify({ t: 'json', id: 2 }));
    client.receiveText(JSON.stringify({ t: 'ok', id: 3, v: null, parts: [{ at: [], size: 6 }] }));
    client.receiveBinary(frame(1, 'ab✓'));
    client.receiveBinary(frame(2, '{"lines":["x"]}'));
    client.receiveBinary(frame(1, 'zz'));
    client.receiveBinary(frame(3, 'whole!'));
    await expect(a).resolves.toEqual({ ok: true, output: 'ab✓', list: ['zz'] });
    await expect(b).resolves.toEqual({ lines: ['x'] });
    await expect(c).resolves.toBe('whole!');
  });

  it('go with their message on a channel that carries both, and come back the same way', async () => {
    const got: { message: any; id: number; parts: string[] }[] = [];
    const client = new ShellClient({
      send: () => {
        throw new Error('not used for calls');
      },
      sendWithParts: (message, id, parts) => void got.push({ message: JSON.parse(message), id, parts: parts.map((p) => new TextDecoder().decode(p)) }),
    });
    const long = '✓'.repeat(PART_THRESHOLD);
    const call = client.invoke('__test_echo', { text: long, count: 1 });
    expect(got).toEqual([
      {
        message: { t: 'call', id: 1, cmd: '__test_echo', args: { text: null, count: 1 }, parts: [{ at: ['text'], size: PART_THRESHOLD * 3 }] },
        id: 1,
        parts: [long],
      },
    ]);
    client.receiveText(JSON.stringify({ t: 'ok', id: 1, v: { text: null }, parts: [{ at: ['text'], size: PART_THRESHOLD * 3 }] }));
    client.receivePart(1, new TextEncoder().encode(long));
    await expect(call).resolves.toEqual({ text: long });
  });

  it('are encoded alike by the engine and by script, lone surrogates as U+FFFD', () => {
    const texts = ['plain ascii', 'héllo wörld', '東京 ✓', '😀 pairs 𝄞', 'lone \ud800 high', 'lone \udc00 low', 'end \ud83d'];
    for (const text of texts) {
      const engine = encodeUtf8(text, 4);
      const script = encodeUtf8(text, 4, encodeIntoByScript);
      expect([...script.subarray(4)], text).toEqual([...engine.subarray(4)]);
      expect(new TextDecoder().decode(script.subarray(4))).toBe(new TextDecoder().decode(new TextEncoder().encode(text)));
    }
    // A buffer too small for many three-byte characters is grown without losing any.
    const cjk = '漢'.repeat(10_000);
    expect(new TextDecoder().decode(encodeUtf8(cjk, 4, encodeIntoByScript).subarray(4))).toBe(cjk);
    expect(new TextDecoder().decode(encodeUtf8(cjk, 0).subarray(0))).toBe(cjk);
  });
});

describe('the connection', () => {
  it('tells the shell how much the page has read', () => {
    const { client, sent, reply } = fakeShell();
    for (let i = 0; i < 31; i++) reply({ t: 'ev', batch: [] });
    expect(sent.filter((m) => m.t === 'ack')).toEqual([]);
    reply({ t: 'ev', batch: [] });
    expect(sent.filter((m) => m.t === 'ack')).toEqual([{ t: 'ack', n: 32 }]);
    client.receiveBinary(bytesFrame(9, [1]));
    expect(sent.at(-1)).toEqual({ t: 'ack', n: 33 });
  });

  it('puts long messages and texts sent in pieces back together, each counted as one read', async () => {
    const { client, sent } = fakeShell();
    // As the shell cuts them: id 0, then the kind of the whole (1 text, 2 binary, 3 a binary
    // part holding text), plus 0x80 while more follow.
    const pieces = (whole: Uint8Array, kind: number, size: number) => {
      const out: ArrayBuffer[] = [];
      for (let at = 0; at < whole.length; at += size) {
        const body = whole.subarray(at, at + size);
        const piece = new Uint8Array(5 + body.length);
        piece[4] = at + size >= whole.length ? kind : kind | 0x80;
        piece.set(body, 5);
        out.push(piece.buffer);
      }
      return out;
    };
    const got: unknown[] = [];
    await client.listen('lsp:msg', (e) => void got.push(e.payload));
    const text = '{"m":"' + 'ü✓'.repeat(1000) + '"}';
    const event = new TextEncoder().encode(JSON.stringify({ t: 'ev', batch: [{ name: 'lsp:msg', p: text }] }));
    const acks = () => sent.filter((m) => m.t === 'ack').length;
    // Cut at odd sizes, so that characters are split between pieces.
    for (const piece of pieces(event, 1, 7)) client.receiveBinary(piece);
    expect(got).toEqual([text]);
    // A long text of an event beside its batch, under the batch's number, itself in pieces.
    const batchId = 0x80000003;
    client.receiveText(
      JSON.stringify({ t: 'ev', id: batchId, batch: [{ name: 'lsp:msg', p: null }, { name: 'lsp:msg', p: 'short' }], parts: [{ at: [0, 'p'], size: 0 }] }),
    );
    expect(got).toEqual([text]);
    const beside = new TextEncoder().encode(text);
    const framed = new Uint8Array(4 + beside.length);
    new DataView(framed.buffer).setUint32(0, batchId, true);
    framed.set(beside, 4);
    // Cut inside the call id and inside characters.
    for (const piece of pieces(framed, 3, 3)) client.receiveBinary(piece);
    expect(got).toEqual([text, text, 'short']);
    const call = client.invoke<Uint8Array>('fs_read_text_rest', { token: 0 });
    client.receiveText(JSON.stringify({ t: 'bytes', id: 1 }));
    const before = acks();
    const part = new Uint8Array(4 + 1000).map((_, i) => (i < 4 ? 0 : i % 251));
    new DataView(part.buffer).setUint32(0, 1, true);
    const parts = pieces(part, 2, 3);
    for (const piece of parts.slice(0, -1)) client.receiveBinary(piece);
    expect(acks()).toBe(before);
    client.receiveBinary(parts.at(-1)!);
    expect(acks()).toBe(before + 1);
    expect([...(await call)]).toEqual([...part.subarray(4)]);
  });

  it('hands out batches of events in the order they came while one waits for its text', async () => {
    const fetched: { key: string; give: (bytes: Uint8Array) => void }[] = [];
    const client = new ShellClient({
      send: () => {},
      fetchWaiting: (key) => new Promise((give) => fetched.push({ key, give })),
    });
    const got: unknown[] = [];
    await client.listen('lsp:msg', (e) => void got.push(e.payload));
    client.receiveText(JSON.stringify({ t: 'ev', id: 0x80000001, batch: [{ name: 'lsp:msg', p: null }], parts: [{ at: [0, 'p'], size: 4 }] }));
    client.receiveText(JSON.stringify({ t: 'ev', batch: [{ name: 'lsp:msg', p: 'later' }] }));
    expect(got).toEqual([]);
    expect(fetched.map((f) => f.key)).toEqual([`part/${0x80000001}/0`]);
    fetched[0].give(new TextEncoder().encode('long'));
    await vi.waitFor(() => expect(got).toEqual(['long', 'later']));
  });

  it('rejects pending calls when it is lost, and subscribes again on the new one', async () => {
    const { client, sent } = fakeShell();
    const states: string[] = [];
    client.onConnectionState((s) => states.push(s));
    await client.listen('open-paths', () => {});
    const pending = client.invoke('git_fetch');
    client.detach('lost');
    await expect(pending).rejects.toBe('the connection to Ombrix was lost');
    await expect(client.invoke('x')).rejects.toBe('the connection to Ombrix was lost');
    const again: any[] = [];
    client.attach({ send: (m) => void again.push(JSON.parse(m)) });
    expect(again).toEqual([{ t: 'listen', event: 'open-paths' }]);
    void client.invoke('startup_paths');
    expect(again[1]).toMatchObject({ t: 'call', cmd: 'startup_paths' });
    expect(states).toEqual(['lost', 'open']);
    expect(sent.filter((m) => m.t === 'listen')).toHaveLength(1);
  });

  it('starts over when the native channel is reset', async () => {
    const { client, sent, reply } = fakeShell();
    await client.listen('pty:data', () => {});
    const pending = client.invoke('fs_read_text', { path: '/big' });
    reply({ t: 'reset' });
    await expect(pending).rejects.toBe('the connection to Ombrix was reset');
    expect(sent.filter((m) => m.t === 'listen')).toHaveLength(2);
  });
});

describe('listen', () => {
  it('subscribes once per event, delivers in batch order, and unlistens idempotently', async () => {
    const { client, sent, reply } = fakeShell();
    const seen: string[] = [];
    const off1 = await client.listen<number>('pty:data', (e) => seen.push(`a${e.payload}`));
    const off2 = await client.listen<number>('pty:data', (e) => seen.push(`b${e.payload}`));
    expect(sent).toEqual([{ t: 'listen', event: 'pty:data' }]);
    reply({ t: 'ev', batch: [{ name: 'pty:data', p: 1 }, { name: 'other', p: 0 }, { name: 'pty:data', p: 2 }] });
    expect(seen).toEqual(['a1', 'b1', 'a2', 'b2']);

    off1();
    off1();
    reply({ t: 'ev', batch: [{ name: 'pty:data', p: 3 }] });
    expect(seen.slice(4)).toEqual(['b3']);
    expect(sent).toHaveLength(1);
    off2();
    expect(sent[1]).toEqual({ t: 'unlisten', event: 'pty:data' });
  });

  it('hands the handler the event name and payload, and one failing handler does not stop the others', async () => {
    const { client, reply } = fakeShell();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const got: unknown[] = [];
    await client.listen('open-paths', () => {
      throw new Error('bad listener');
    });
    await client.listen('open-paths', (e) => got.push(e));
    reply({ t: 'ev', batch: [{ name: 'open-paths', p: ['/a'] }] });
    expect(got).toEqual([{ event: 'open-paths', payload: ['/a'] }]);
    error.mockRestore();
  });
});

function click(target: Element, init: MouseEventInit = {}): MouseEvent {
  const e = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0, ...init });
  Object.defineProperty(e, 'target', { value: target });
  return e;
}

describe('link clicks', () => {
  function link(href: string, target?: string) {
    const a = document.createElement('a');
    a.href = href;
    if (target) a.target = target;
    const span = document.createElement('span');
    a.append(span);
    return { a, span };
  }

  it('opens external addresses of _blank links and Ctrl/Shift clicks with the system handler', () => {
    const cases: [string, string | undefined, MouseEventInit, boolean][] = [
      ['https://example.org/', '_blank', {}, true],
      ['http://example.org/', '_blank', {}, true],
      ['mailto:a@b.c', '_blank', {}, true],
      ['tel:+123', '_blank', {}, true],
      ['https://example.org/', undefined, { ctrlKey: true }, true],
      ['https://example.org/', undefined, { shiftKey: true }, true],
      ['https://example.org/', undefined, {}, false],
      ['https://example.org/', '_blank', { altKey: true }, false],
      ['https://example.org/', '_blank', { metaKey: true }, false],
      ['https://example.org/', '_blank', { button: 1 }, false],
      ['file:///etc/passwd', '_blank', {}, false],
      ['javascript:void(0)', '_blank', {}, false],
    ];
    for (const [href, target, init, opens] of cases) {
      const { span } = link(href, target);
      const open = vi.fn();
      const e = click(span, init);
      expect(handleLinkClick(e, open), `${href} ${JSON.stringify(init)}`).toBe(opens);
      expect(e.defaultPrevented).toBe(opens);
      expect(open).toHaveBeenCalledTimes(opens ? 1 : 0);
      if (opens) expect(open).toHaveBeenCalledWith(href);
    }
  });

  it('leaves a click the page already handled alone', () => {
    const { a } = link('https://example.org/', '_blank');
    const e = click(a);
    e.preventDefault();
    const open = vi.fn();
    expect(handleLinkClick(e, open)).toBe(false);
    expect(open).not.toHaveBeenCalled();
  });
});

describe('drag regions', () => {
  function press(target: Element, init: MouseEventInit & { detail?: number } = {}) {
    const e = new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1, ...init });
    Object.defineProperty(e, 'target', { value: target });
    return e;
  }

  it('moves the window on a first left press directly on a marked element only', () => {
    const bar = document.createElement('div');
    bar.setAttribute(DRAG_REGION_ATTRIBUTE, '');
    const child = document.createElement('span');
    bar.append(child);
    const tab = document.createElement('div');
    tab.setAttribute(DRAG_REGION_ATTRIBUTE, '');
    tab.setAttribute('role', 'tab');
    const button = document.createElement('button');
    button.setAttribute(DRAG_REGION_ATTRIBUTE, '');

    const cases: [Element, MouseEventInit & { detail?: number }, boolean][] = [
      [bar, {}, true],
      [bar, { detail: 2 }, false],
      [bar, { button: 2 }, false],
      [child, {}, false],
      [tab, {}, false],
      [button, {}, false],
    ];
    for (const [target, init, drags] of cases) {
      const drag = vi.fn();
      expect(handleDragRegionPress(press(target, init), drag)).toBe(drags);
      expect(drag).toHaveBeenCalledTimes(drags ? 1 : 0);
    }
  });
});

describe('browser zoom', () => {
  it('is kept off for Ctrl with + - 0 and the wheel, and nothing else', () => {
    const cases: [KeyboardEvent | WheelEvent, boolean][] = [
      [new KeyboardEvent('keydown', { key: '=', ctrlKey: true, cancelable: true }), true],
      [new KeyboardEvent('keydown', { key: '-', ctrlKey: true, cancelable: true }), true],
      [new KeyboardEvent('keydown', { key: '0', ctrlKey: true, cancelable: true }), true],
      [new KeyboardEvent('keydown', { key: 'a', ctrlKey: true, cancelable: true }), false],
      [new KeyboardEvent('keydown', { key: '=', cancelable: true }), false],
      [new WheelEvent('wheel', { deltaY: 100, ctrlKey: true, cancelable: true }), true],
      [new WheelEvent('wheel', { deltaY: 100, cancelable: true }), false],
    ];
    for (const [event, prevented] of cases) {
      suppressBrowserZoom(event);
      expect(event.defaultPrevented, `${event.type} ${(event as KeyboardEvent).key ?? ''}`).toBe(prevented);
    }
  });
});
