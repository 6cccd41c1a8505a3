// The rules over steps that need no editor: which key presses become key steps, how
// typing joins the last step, the texts of steps, undo and redo steps, and the macro file.

import type { Macro, MacroStep } from './state';

type KeyEventLike = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>;

const NEVER_KEY_STEPS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock', 'Dead', 'Process']);

/** The key step of a key press in the editor, or null when the press is a modifier or typed text. */
export function keyStepOf(e: KeyEventLike): MacroStep | null {
  if (NEVER_KEY_STEPS.has(e.key)) return null;
  // A printable character without Ctrl, Alt and Meta arrives as typed input.
  if ([...e.key].length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) return null;
  return { type: 'key', key: e.key, code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey };
}

/** The steps with typed text added: to the last step when it is typing, else as a new step. */
export function withInput(steps: MacroStep[], text: string): MacroStep[] {
  const last = steps[steps.length - 1];
  if (last?.type === 'input') return [...steps.slice(0, -1), { type: 'input', text: last.text + text }];
  return [...steps, { type: 'input', text }];
}

/** "Ctrl+Shift+Left", "Space", "Enter", "Ctrl+S". */
export function keyText(step: Extract<MacroStep, { type: 'key' }>): string {
  const held: string[] = [];
  if (step.ctrl) held.push('Ctrl');
  if (step.alt) held.push('Alt');
  if (step.shift) held.push('Shift');
  let key = step.key;
  if (key === ' ') key = 'Space';
  else if ([...key].length === 1) key = key.toUpperCase();
  else key = key.replace(/^Arrow/, '');
  return [...held, key].join('+');
}

/** A step as the list shows it. */
export function stepText(step: MacroStep): string {
  if (step.type === 'input') return `Type ${JSON.stringify(step.text)}`;
  if (step.type === 'command') return `Command ${step.id}`;
  return keyText(step);
}

/** Whether a step is an undo or a redo, which playback takes to its own history. */
export function historyStep(step: MacroStep): 'undo' | 'redo' | null {
  if (step.type === 'command') {
    if (step.id === 'edit.undo') return 'undo';
    if (step.id === 'edit.redo' || step.id === 'edit.redoAlt') return 'redo';
    return null;
  }
  if (step.type !== 'key' || !(step.ctrl || step.meta) || step.alt) return null;
  const key = step.key.toLowerCase();
  if (key === 'z') return step.shift ? 'redo' : 'undo';
  if (key === 'y' && !step.shift) return 'redo';
  return null;
}

/** A fresh macro id: "m-" and the time in base 36 (a counter keeps two in one millisecond apart). */
let lastIdTime = 0;
export function newMacroId(now = Date.now()): string {
  lastIdTime = Math.max(now, lastIdTime + 1);
  return `m-${lastIdTime.toString(36)}`;
}

// Commands a macro never runs, whatever its file says: scripts (code from a file), macros
// (a macro playing macros) and HTTP requests (the network). The recorder never records
// them; a macro file edited by hand or from another folder may still hold them.
const NEVER_PLAYED = /^(script|macro|api)\./;

/** Whether playback may run this command step. */
export function playableCommand(id: string): boolean {
  return !NEVER_PLAYED.test(id);
}

export const MACRO_SUFFIX = '.macro.json';

/** The text of a macro file: {steps, createdAt} with two-space indentation. */
export function macroFileText(macro: Pick<Macro, 'steps' | 'createdAt'>): string {
  return JSON.stringify({ steps: macro.steps, createdAt: macro.createdAt }, null, 2);
}

/** A macro read from a file's text, or null when it is not JSON or has no list of steps. */
export function parseMacroFile(text: string, path: string, name: string, modifiedMs: number): Macro | null {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (!data || typeof data !== 'object' || !Array.isArray((data as { steps?: unknown }).steps)) return null;
  const { steps, createdAt } = data as { steps: MacroStep[]; createdAt?: unknown };
  return {
    id: path,
    name,
    steps,
    createdAt: typeof createdAt === 'number' && Number.isFinite(createdAt) ? createdAt : modifiedMs,
    path,
    unsaved: false,
  };
}

/** A path as messages show it: runs of separators become one. */
export function shownPath(path: string): string {
  return path.replace(/\/{2,}/g, '/');
}

/** "1 step", "3 steps". */
export function stepCount(n: number): string {
  return `${n.toLocaleString()} step${n === 1 ? '' : 's'}`;
}
