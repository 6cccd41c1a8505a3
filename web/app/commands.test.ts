import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Registry = typeof import('./commands');
let r: Registry;
let store: typeof import('../core/store');

beforeEach(async () => {
  vi.resetModules();
  vi.useFakeTimers();
  r = await import('./commands');
  store = await import('../core/store');
});

afterEach(() => {
  vi.useRealTimers();
});

function key(keyName: string, init: Partial<KeyboardEventInit> & { code?: string } = {}): KeyboardEvent {
  return new KeyboardEvent('keydown', { key: keyName, cancelable: true, bubbles: true, ...init });
}

const toasts = () => store.appStore.getState().toasts.map((t) => t.message);

describe('key texts', () => {
  it.each([
    ['shift+alt+f', 'Alt+Shift+F'],
    ['  ctrl+shift+x  ', 'Ctrl+Shift+X'],
    ['ctrl+k   m', 'Ctrl+K M'],
    ['Meta+Ctrl+S', 'Ctrl+S'],
    ['F5', 'F5'],
    ['', ''],
  ])('normalizeKeys(%j) is %j', (text, normal) => {
    expect(r.normalizeKeys(text)).toBe(normal);
  });

  it('writes the first Plus as "+" for display', () => {
    expect(r.displayKeys('ctrl+Plus')).toBe('Ctrl++');
  });

  it.each([
    [{ key: 'Control', ctrlKey: true }, null],
    [{ key: 's', code: 'KeyS', ctrlKey: true }, 'Ctrl+S'],
    [{ key: '@', code: 'Digit2', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+2'],
    [{ key: 'ArrowUp', altKey: true }, 'Alt+Up'],
    [{ key: ' ', code: 'Space', ctrlKey: true }, 'Ctrl+Space'],
    [{ key: '+', code: 'NumpadAdd', ctrlKey: true }, 'Ctrl+Plus'],
    [{ key: '=', code: 'Equal', ctrlKey: true }, 'Ctrl+='],
    [{ key: 'p', code: 'KeyP', metaKey: true, shiftKey: true }, 'Ctrl+Shift+P'],
    [{ key: ',', code: 'Comma', ctrlKey: true }, 'Ctrl+,'],
  ])('eventKeys(%o) is %j', (init, text) => {
    expect(r.eventKeys(key(init.key, init))).toBe(text);
  });
});

describe('registry', () => {
  it('runs an enabled command and refuses unknown or disabled ones', async () => {
    const run = vi.fn(() => undefined);
    r.registerCommand({ id: 'a.one', title: 'One', category: 'Test', run, enabled: (arg) => arg !== 'no' });
    expect(await r.runCommand('a.one', { docId: 'd1' })).toBe(true);
    expect(run).toHaveBeenCalledWith({ docId: 'd1' });
    expect(await r.runCommand('a.one', 'no')).toBe(false);
    expect(await r.runCommand('a.missing')).toBe(false);
    r.registerCommand({ id: 'a.nothing', title: 'Nothing', category: 'Test', run: async () => false });
    expect(await r.runCommand('a.nothing')).toBe(false);
  });

  it('records runs for a macro without the document id, never macro or api commands', async () => {
    const steps: unknown[] = [];
    r.setCommandRecorder((step) => steps.push(step));
    for (const id of ['edit.upper', 'macro.stop', 'api.send', 'script.run']) {
      r.registerCommand({ id, title: id, category: 'Test', run: () => true });
    }
    await r.runCommand('edit.upper', { docId: 'doc-1', mode: 'x' });
    await r.runCommand('edit.upper', { docId: 'doc-1' });
    await r.runCommand('macro.stop');
    await r.runCommand('api.send');
    await r.runCommand('script.run');
    expect(steps).toEqual([
      { type: 'command', id: 'edit.upper', args: { mode: 'x' } },
      { type: 'command', id: 'edit.upper' },
    ]);
  });

  it('a custom binding replaces the default keys, and a blank one removes them', () => {
    r.registerCommand({ id: 'x.save', title: 'Save', category: 'File', keys: 'Ctrl+S', run: () => true });
    r.registerCommand({ id: 'x.find', title: 'Find', category: 'Find', keys: 'Ctrl+F', run: () => true });
    r.applyKeybindings({ 'x.save': '  ctrl+shift+x ', 'x.find': '' });
    expect(r.getCommand('x.save')!.keys).toBe('Ctrl+Shift+X');
    expect(r.getCommand('x.find')!.keys).toBeUndefined();
    expect(r.commandsForKeys('Ctrl+Shift+X').map((c) => c.id)).toEqual(['x.save']);
    expect(r.commandsForKeys('Ctrl+S')).toEqual([]);
    // Defaults that no command uses any more do nothing, also in the editor.
    expect(r.isReleasedDefaultKey('Ctrl+S')).toBe(true);
    expect(r.isReleasedDefaultKey('Ctrl+F')).toBe(true);
    r.registerCommand({ id: 'x.other', title: 'Other', category: 'Test', keys: 'Ctrl+F', run: () => true });
    expect(r.isReleasedDefaultKey('Ctrl+F')).toBe(false);
    // A command registered later still gets the user's binding.
    r.applyKeybindings({ 'x.late': 'Alt+L' });
    r.registerCommand({ id: 'x.late', title: 'Late', category: 'Test', keys: 'F9', run: () => true });
    expect(r.getCommand('x.late')!.keys).toBe('Alt+L');
    expect(r.listCommands().find((c) => c.id === 'x.late')).toMatchObject({ keys: 'Alt+L', defaultKeys: 'F9' });
  });

  it('a key of a command whose `when` fails is not bound here', () => {
    let focused = false;
    r.registerCommand({ id: 'edit.undo', title: 'Undo', category: 'Edit', keys: 'Ctrl+Z', when: () => focused, run: () => true });
    expect(r.commandsForKeys('Ctrl+Z')).toEqual([]);
    focused = true;
    expect(r.commandsForKeys('Ctrl+Z').map((c) => c.id)).toEqual(['edit.undo']);
  });
});

describe('handleKeydown', () => {
  it('a chord waits 1,500 ms for its second stroke', async () => {
    const run = vi.fn(() => true);
    r.registerCommand({ id: 'c.macro', title: 'Macro', category: 'Test', keys: 'Ctrl+K M', run });
    r.registerCommand({ id: 'c.single', title: 'Single', category: 'Test', keys: 'Ctrl+K', run: vi.fn() });

    const first = key('k', { code: 'KeyK', ctrlKey: true });
    expect(await r.handleKeydown(first)).toBe(true);
    expect(first.defaultPrevented).toBe(true);
    expect(toasts()).toContain('Ctrl+K pressed, waiting for second key…');
    // While the chord waits, every stroke belongs to it.
    expect(r.commandsForKeys('X').map((c) => c.id)).toEqual(['ui.chordPending']);
    expect(await r.handleKeydown(key('m', { code: 'KeyM' }))).toBe(true);
    expect(run).toHaveBeenCalledTimes(1);
    // A stroke that starts a chord never runs the single-stroke binding of the same text.
    expect(r.getCommand('c.single')!.run).not.toHaveBeenCalled();

    await r.handleKeydown(key('k', { code: 'KeyK', ctrlKey: true }));
    expect(await r.handleKeydown(key('x', { code: 'KeyX' }))).toBe(true);
    expect(toasts()).toContain('Ctrl+K X is not a shortcut');

    await r.handleKeydown(key('k', { code: 'KeyK', ctrlKey: true }));
    vi.advanceTimersByTime(1501);
    expect(await r.handleKeydown(key('m', { code: 'KeyM' }))).toBe(false);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it('a disabled command says so and the next one bound to the key runs', async () => {
    const second = vi.fn(() => true);
    r.registerCommand({ id: 'd.first', title: 'First', category: 'T', keys: 'F6', enabled: () => false, run: vi.fn() });
    r.registerCommand({ id: 'd.second', title: 'Second', category: 'T', keys: 'F6', run: second });
    expect(await r.handleKeydown(key('F6'))).toBe(true);
    expect(toasts()).toEqual(['First is not available here']);
    expect(second).toHaveBeenCalled();

    r.registerCommand({ id: 'd.hidden', title: 'Hidden', category: 'T', keys: 'F7', hidden: true, enabled: () => false, run: vi.fn() });
    expect(await r.handleKeydown(key('F7'))).toBe(true);
    expect(toasts()).toEqual(['First is not available here']);
    expect(await r.handleKeydown(key('F8'))).toBe(false);
  });

  it('a key capture takes every key and clears a pending chord', async () => {
    r.registerCommand({ id: 'e.chord', title: 'Chord', category: 'T', keys: 'Ctrl+K M', run: vi.fn() });
    await r.handleKeydown(key('k', { code: 'KeyK', ctrlKey: true }));
    const captured = vi.fn();
    r.setKeyCapture(captured);
    expect(r.keyCapture()).toBe(captured);
    expect(await r.handleKeydown(key('m', { code: 'KeyM' }))).toBe(true);
    r.setKeyCapture(null);
    expect(r.commandsForKeys('M')).toEqual([]);
    expect(r.getCommand('e.chord')!.run).not.toHaveBeenCalled();
  });
});
