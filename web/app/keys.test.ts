import { beforeEach, describe, expect, it, vi } from 'vitest';
import { freshModules } from '../testing/slices';

let keys: typeof import('./keys');
let commands: typeof import('./commands');
let store: typeof import('../core/store');
let services: typeof import('./services');

beforeEach(async () => {
  await freshModules();
  keys = await import('./keys');
  commands = await import('./commands');
  store = await import('../core/store');
  services = await import('./services');
  document.body.innerHTML = `
    <div class="tabs"><div role="tab" tabindex="0" id="tab">a</div></div>
    <div class="cm-editor"><div class="cm-content" contenteditable="true" id="editor"></div></div>
    <input id="field">
    <div class="terminal-view"><textarea id="term"></textarea></div>
    <ul data-file-keys><li id="tree" tabindex="0">x</li></ul>
    <div data-history-keys><button id="history">h</button></div>
    <div class="history-menu"><button id="menu">m</button></div>
    <button id="plain">p</button>`;
});

function press(target: string, key: string, init: KeyboardEventInit & { code?: string } = {}): KeyboardEvent {
  const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  document.getElementById(target)!.dispatchEvent(e);
  return e;
}

function withRouter(now = () => 1000) {
  const route = keys.createKeyRouter(now);
  window.addEventListener('keydown', route, true);
  return () => window.removeEventListener('keydown', route, true);
}

function command(id: string, keyText: string, extra: Partial<import('./commands').CommandRecord> = {}) {
  const run = vi.fn(() => true);
  commands.registerCommand({ id, title: id, category: 'Test', keys: keyText, run, ...extra });
  return run;
}

describe('isAppKeyInTerminal', () => {
  it.each([
    ['Ctrl+Shift+P', [], true],
    ['Ctrl+Tab', [], true],
    ['Ctrl+C', [], false],
    ['Ctrl+`', ['Ctrl+`', 'Ctrl+Shift+~'], true],
    ['Ctrl+K', ['Ctrl+K T'], false],
    [null, [], false],
  ] as const)('%s with %j is %s', (key, own, expected) => {
    expect(keys.isAppKeyInTerminal(key, [...own])).toBe(expected);
  });
});

describe('keptByTarget', () => {
  const at = (id: string) => document.getElementById(id)!;
  it.each([
    ['tab', { key: 'Delete' }, true],
    ['tab', { key: 'w', ctrlKey: true }, true],
    ['tab', { key: 'W', ctrlKey: true, shiftKey: true }, false],
    ['tree', { key: 'c', ctrlKey: true }, true],
    ['tree', { key: 'c', ctrlKey: true, shiftKey: true }, false],
    ['history', { key: 'ArrowUp', altKey: true }, true],
    ['history', { key: 'Escape' }, true],
    ['history', { key: 'Enter', ctrlKey: true }, true],
    ['menu', { key: 'F5' }, true],
    ['field', { key: 'z', ctrlKey: true }, true],
    ['field', { key: 'a', ctrlKey: true }, true],
    ['field', { key: 'x' }, true],
    ['field', { key: 'F3' }, false],
    ['field', { key: 'Escape' }, false],
    ['field', { key: 'p', ctrlKey: true, shiftKey: true }, false],
    ['field', { key: 'ArrowDown', altKey: true }, true],
    ['editor', { key: 'x' }, false],
    ['plain', { key: 'x' }, false],
  ])('%s keeps %o: %s', (id, e, kept) => {
    expect(keys.keptByTarget(at(id), { ctrlKey: false, altKey: false, shiftKey: false, ...e })).toBe(kept);
  });
});

describe('the key router', () => {
  it('runs a bound command and stops the key; leaves an unbound one alone', () => {
    const off = withRouter();
    const run = command('view.toggleSidebar', 'Ctrl+B');
    const bound = press('plain', 'b', { code: 'KeyB', ctrlKey: true });
    expect(run).toHaveBeenCalledTimes(1);
    expect(bound.defaultPrevented).toBe(true);
    const free = press('plain', 'q', { code: 'KeyQ', ctrlKey: true });
    expect(free.defaultPrevented).toBe(false);
    off();
  });

  it('runs nothing while a dialog is shown, but keeps the browser from acting on a bound key', () => {
    const off = withRouter();
    const run = command('file.save', 'Ctrl+S');
    store.appStore.getState().set({ dialog: { id: 1, title: 'Q', message: '', actions: [] } });
    const e = press('plain', 's', { code: 'KeyS', ctrlKey: true });
    expect(run).not.toHaveBeenCalled();
    expect(e.defaultPrevented).toBe(true);
    off();
  });

  it('Escape in the editor clears the result marks and leaves the next Tab within 2 s to the editor', () => {
    let now = 1000;
    const off = withRouter(() => now);
    const clear = vi.fn();
    services.provideServices({ clearResultHighlights: clear });
    const indent = command('edit.indent', 'Tab');
    press('editor', 'Escape');
    expect(clear).toHaveBeenCalledTimes(1);
    now += 1500;
    press('editor', 'Tab');
    expect(indent).not.toHaveBeenCalled();
    // The window closed with that Tab; the next one indents.
    press('editor', 'Tab');
    expect(indent).toHaveBeenCalledTimes(1);
    // Another key closes the window too.
    press('editor', 'Escape');
    press('editor', 'x', { code: 'KeyX' });
    press('editor', 'Tab');
    expect(indent).toHaveBeenCalledTimes(2);
    // With Tab moving the focus, Tab is always the editor's.
    store.appStore.getState().set({ tabMovesFocus: true });
    press('editor', 'Tab');
    expect(indent).toHaveBeenCalledTimes(2);
    off();
  });

  it('a terminal keeps its keys except the application keys', () => {
    const off = withRouter();
    const copy = command('edit.copy', 'Ctrl+C');
    const palette = command('view.commandPalette', 'Ctrl+Shift+P');
    const toggle = command('terminal.toggle', 'Ctrl+`');
    press('term', 'c', { code: 'KeyC', ctrlKey: true });
    press('term', 'P', { code: 'KeyP', ctrlKey: true, shiftKey: true });
    press('term', '`', { code: 'Backquote', ctrlKey: true });
    expect([copy.mock.calls.length, palette.mock.calls.length, toggle.mock.calls.length]).toEqual([0, 1, 1]);
    // Rebound to a chord, its keys no longer leave the terminal.
    commands.applyKeybindings({ 'terminal.toggle': 'Ctrl+K T' });
    press('term', 'k', { code: 'KeyK', ctrlKey: true });
    expect(commands.commandsForKeys('T').map((c) => c.id)).toEqual([]);
    off();
  });

  it('a key the user took from a command does nothing in the editor; a field keeps Ctrl+Z', () => {
    const off = withRouter();
    const undo = command('edit.undo', 'Ctrl+Z');
    command('file.find', 'Ctrl+F');
    commands.applyKeybindings({ 'file.find': 'Alt+F' });
    const released = press('editor', 'f', { code: 'KeyF', ctrlKey: true });
    expect(released.defaultPrevented).toBe(true);
    const inField = press('field', 'z', { code: 'KeyZ', ctrlKey: true });
    expect(undo).not.toHaveBeenCalled();
    expect(inField.defaultPrevented).toBe(false);
    off();
  });

  it('Escape is bound only while the palette or the find bar is open', () => {
    const off = withRouter();
    command('ui.escape', 'Escape', { run: () => false });
    expect(press('plain', 'Escape').defaultPrevented).toBe(false);
    store.appStore.getState().set({ palette: 'commands' });
    expect(press('plain', 'Escape').defaultPrevented).toBe(true);
    off();
  });

  it('a key capture takes every key first', () => {
    const off = withRouter();
    const run = command('file.save', 'Ctrl+S');
    const captured = vi.fn();
    commands.setKeyCapture(captured);
    press('plain', 's', { code: 'KeyS', ctrlKey: true });
    expect(captured).toHaveBeenCalledTimes(1);
    expect(run).not.toHaveBeenCalled();
    off();
  });
});
