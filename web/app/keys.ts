// The root's key routing. Every key press reaches the root first (a capture listener
// on the window) and it decides whether a command runs, or whether the key belongs to
// the element that has the focus: the editor, a terminal, a text field, or an element
// that marks the keys it keeps for itself.

import { appStore } from '../core/store';
// The find bar and Tab-moves-focus are the editor's keys.
import type {} from '../editor';
import './layout/state';
import {
  commandsForKeys,
  eventKeys,
  getCommand,
  handleKeydown,
  isReleasedDefaultKey,
  keyCapture,
} from './commands';
import { service } from './services';

/** Keys that always reach the application from inside a terminal. */
const TERMINAL_APP_KEYS = new Set(['Ctrl+Tab', 'Ctrl+Shift+Tab', 'Ctrl+Shift+P', 'Ctrl+F4']);

/**
 * Whether a key pressed in a terminal goes to the application: the four fixed keys,
 * and each given single-stroke key text (the terminal commands' current keys).
 */
export function isAppKeyInTerminal(keys: string | null, own: Array<string | undefined>): boolean {
  if (keys === null) return false;
  if (TERMINAL_APP_KEYS.has(keys)) return true;
  return own.some((k) => k !== undefined && !k.includes(' ') && k === keys);
}

/** Whether a command owns this key press now (Escape only while the palette or the find bar is open). */
export function isBoundKey(e: KeyboardEvent): boolean {
  const keys = eventKeys(e);
  if (keys === null || commandsForKeys(keys).length === 0) return false;
  if (keys === 'Escape') {
    const s = appStore.getState();
    return s.palette !== null || s.findBar.open;
  }
  return true;
}

type Mods = Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'shiftKey'>;

function isTextField(el: Element): boolean {
  if (el.closest('.cm-content')) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || (el as HTMLElement).isContentEditable === true;
}

const LIST_KEYS = new Set(['ArrowDown', 'ArrowUp', 'Enter', 'Escape', 'F2', 'Delete', ' ']);

/**
 * Whether the element the key is aimed at keeps it for itself. The marks: a focused
 * tab (Delete, Ctrl+W), `data-file-keys` (Ctrl+C/X/V), `data-history-keys`
 * (Alt+Up/Down, Ctrl+Enter, Escape), `data-api-keys` (Ctrl+Enter), `api-picker` (list
 * keys), `history-menu` (every key); and text fields, which keep their editing keys.
 */
export function keptByTarget(target: Element, e: Pick<KeyboardEvent, 'key'> & Mods): boolean {
  const key = e.key;
  const lower = key.length === 1 ? key.toLowerCase() : key;
  const ctrlOnly = e.ctrlKey && !e.shiftKey && !e.altKey;
  if (target.closest('.tabs [role="tab"]')) {
    if (key === 'Delete' || (ctrlOnly && lower === 'w')) return true;
  }
  if (target.closest('[data-file-keys]') && ctrlOnly && ['c', 'x', 'v'].includes(lower)) return true;
  if (target.closest('[data-history-keys]')) {
    if ((key === 'ArrowUp' || key === 'ArrowDown') && e.altKey && !e.ctrlKey) return true;
    if (key === 'Enter' && e.ctrlKey && !e.altKey) return true;
    if (key === 'Escape') return true;
  }
  if (target.closest('[data-api-keys]') && key === 'Enter' && ctrlOnly) return true;
  if (target.closest('.api-picker') && !e.ctrlKey && !e.altKey && LIST_KEYS.has(key)) return true;
  if (target.closest('.history-menu')) return true;
  if (isTextField(target)) {
    if ((key === 'ArrowUp' || key === 'ArrowDown') && e.altKey && !e.ctrlKey) return true;
    if (!e.ctrlKey && !e.altKey && !/^F\d+$/.test(key) && key !== 'Escape') return true;
    if (ctrlOnly && ['a', 'c', 'v', 'x', 'z', 'y'].includes(lower)) return true;
  }
  return false;
}

const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta']);

/** How long after Escape in the editor a Tab is left to the editor (its own focus-moving mode). */
export const TAB_WINDOW_MS = 2000;

/** A key router for one mount of the root: it keeps its own Tab window. */
export function createKeyRouter(now: () => number = Date.now): (e: KeyboardEvent) => void {
  let tabDeadline = 0;

  return (e: KeyboardEvent) => {
    const captured = keyCapture();
    if (captured) {
      captured(e);
      return;
    }
    const target = e.target instanceof Element ? e.target : document.body;
    const inEditor = target.closest('.cm-editor') !== null;
    const s = appStore.getState();

    if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && inEditor && (s.tabMovesFocus || now() <= tabDeadline)) {
      tabDeadline = 0;
      return;
    }
    if (!MODIFIER_KEYS.has(e.key)) tabDeadline = 0;

    if (s.dialog) {
      if (isBoundKey(e)) e.preventDefault();
      return;
    }

    if (e.key === 'Escape' && !e.ctrlKey && !e.altKey && !e.shiftKey && inEditor && s.palette === null && !s.findBar.open) {
      service('clearResultHighlights')?.();
      tabDeadline = now() + TAB_WINDOW_MS;
      return;
    }

    const keys = eventKeys(e);
    if (target.closest('.terminal-view')) {
      const own = [getCommand('terminal.toggle')?.keys, getCommand('terminal.new')?.keys];
      if (!isAppKeyInTerminal(keys, own)) return;
    }

    if (keptByTarget(target, e)) return;

    if (inEditor && keys !== null && isReleasedDefaultKey(keys)) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }

    const bound = isBoundKey(e);
    void handleKeydown(e);
    if (bound) {
      e.preventDefault();
      e.stopPropagation();
    }
  };
}
