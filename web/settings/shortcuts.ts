// The rules of the `keybindings` setting: which key texts a command may take,
// how a binding is set or put back to its default so that the map holds only
// differences from the defaults, how a shortcut is recorded stroke by stroke,
// and how the shortcut list is filtered and sorted.

import { splitStrokes } from './sanitize';

/** What these rules read of a registered command. */
export interface ShortcutCommand {
  id: string;
  title: string;
  category: string;
  /** The current key text; "" for none. */
  keys: string;
  defaultKeys: string;
}

export type ShortcutCheck = { ok: false; error: string } | { ok: true; conflicts: ShortcutCommand[] };

/** Strokes the web view needs for itself, with the reason shown to the user. */
export const reservedShortcuts: Readonly<Record<string, string>> = {
  'Ctrl+C': 'Ctrl+C is kept for Copy.',
  'Ctrl+X': 'Ctrl+X is kept for Cut.',
  'Ctrl+V': 'Ctrl+V is kept for Paste.',
  F10: 'F10 opens the menu bar.',
};

const FUNCTION_KEY = /^F\d{1,2}$/;

/** Why one stroke cannot be a shortcut, or null; `menus` maps a menu's name to its mnemonic. */
export function checkStroke(stroke: string, menus: Readonly<Record<string, string>>): string | null {
  const reserved = reservedShortcuts[stroke];
  if (reserved !== undefined) return reserved;
  const parts = stroke.split('+');
  const key = parts[parts.length - 1];
  const modifiers = parts.slice(0, -1);
  if (!FUNCTION_KEY.test(key) && !modifiers.includes('Ctrl') && !modifiers.includes('Alt')) {
    return 'A shortcut needs Ctrl or Alt, or a function key.';
  }
  if (modifiers.length === 1 && modifiers[0] === 'Alt' && /^[A-Z]$/.test(key)) {
    for (const [menu, letter] of Object.entries(menus)) {
      if (letter.toUpperCase() === key) return `${stroke} opens the ${menu} menu.`;
    }
  }
  return null;
}

export function validateShortcut(
  keys: string,
  id: string,
  commands: readonly ShortcutCommand[],
  menus: Readonly<Record<string, string>>,
): ShortcutCheck {
  const strokes = splitStrokes(keys);
  if (strokes.length === 0 || strokes.length > 2) {
    return { ok: false, error: 'Press one key combination, or two for a two-key shortcut.' };
  }
  const strokeError = checkStroke(strokes[0], menus);
  if (strokeError !== null) return { ok: false, error: strokeError };
  const wanted = strokes.join(' ');
  const others = commands.filter((c) => c.id !== id && splitStrokes(c.keys).length > 0);
  if (strokes.length === 1) {
    const chord = others.find((c) => {
      const theirs = splitStrokes(c.keys);
      return theirs.length === 2 && theirs[0] === strokes[0];
    });
    if (chord) {
      return { ok: false, error: `${wanted} starts two-key shortcuts such as ${chord.keys} (${chord.title}).` };
    }
  } else {
    const prefix = others.find((c) => splitStrokes(c.keys).join(' ') === strokes[0]);
    if (prefix) {
      return {
        ok: false,
        error: `${strokes[0]} is the shortcut of ${prefix.title}, so a two-key shortcut cannot start with it.`,
      };
    }
  }
  return { ok: true, conflicts: others.filter((c) => splitStrokes(c.keys).join(' ') === wanted) };
}

function withBinding(
  out: Record<string, string>,
  commands: readonly ShortcutCommand[],
  id: string,
  keys: string,
): void {
  const command = commands.find((c) => c.id === id);
  if (command && command.defaultKeys === keys) delete out[id];
  else out[id] = keys;
}

/** A new map: each command of `clear` unbound, then `id` bound to `keys` (its default removes the entry). */
export function setKeybinding(
  bindings: Readonly<Record<string, string>>,
  commands: readonly ShortcutCommand[],
  id: string,
  keys: string,
  clear: readonly string[] = [],
): Record<string, string> {
  const out = { ...bindings };
  for (const other of clear) withBinding(out, commands, other, '');
  withBinding(out, commands, id, keys);
  return out;
}

/** A new map in which the command has its default keys again, taken from any other command holding them. */
export function restoreDefaultKeybinding(
  bindings: Readonly<Record<string, string>>,
  commands: readonly ShortcutCommand[],
  id: string,
): Record<string, string> {
  const command = commands.find((c) => c.id === id);
  const defaults = command?.defaultKeys ?? '';
  const clear =
    defaults === ''
      ? []
      : commands.filter((c) => c.id !== id && isCustomized(c) && c.keys === defaults).map((c) => c.id);
  return setKeybinding(bindings, commands, id, defaults, clear);
}

export type RecordStep =
  | { kind: 'cancel' }
  | { kind: 'accept'; strokes: string[] }
  | { kind: 'record'; strokes: string[] };

/** The next step of recording a shortcut after the key `key` (a stroke text such as "Ctrl+K"). */
export function recordStroke(strokes: readonly string[], key: string): RecordStep {
  if (key === 'Escape') return { kind: 'cancel' };
  if (key === 'Enter' && strokes.length > 0) return { kind: 'accept', strokes: [...strokes] };
  if (key === 'Backspace') return { kind: 'record', strokes: [] };
  if (strokes.length >= 2) return { kind: 'record', strokes: [key] };
  return { kind: 'record', strokes: [...strokes, key] };
}

export function matchesShortcutFilter(filter: string, command: ShortcutCommand): boolean {
  const wanted = filter.trim().toLowerCase();
  if (wanted === '') return true;
  const text = `${command.category}: ${command.title} ${command.keys}`.toLowerCase();
  return text.includes(wanted) || command.keys.replace(/\+/g, ' ').toLowerCase().includes(wanted);
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

/** A sorted copy: by "name", by "keys" (bound commands first), or by category. */
export function sortShortcuts(commands: readonly ShortcutCommand[], mode: string): ShortcutCommand[] {
  const by =
    (...fields: Array<(c: ShortcutCommand) => string>) =>
    (a: ShortcutCommand, b: ShortcutCommand) => {
      for (const f of fields) {
        const d = collator.compare(f(a), f(b));
        if (d !== 0) return d;
      }
      return 0;
    };
  const copy = [...commands];
  if (mode === 'name') return copy.sort(by((c) => c.title, (c) => c.category));
  if (mode === 'keys') {
    const titled = by((c) => c.keys, (c) => c.title);
    return copy.sort((a, b) => {
      const bound = Number(b.keys !== '') - Number(a.keys !== '');
      return bound !== 0 ? bound : titled(a, b);
    });
  }
  return copy.sort(by((c) => c.category, (c) => c.title));
}

export function isCustomized(command: ShortcutCommand): boolean {
  return command.keys !== command.defaultKeys;
}

/** Single-stroke default keys of customised commands that no command uses as its first stroke now. */
export function releasedDefaultKeys(commands: readonly ShortcutCommand[]): Set<string> {
  const firstStrokes = new Set<string>();
  for (const c of commands) {
    const strokes = splitStrokes(c.keys);
    if (strokes.length > 0) firstStrokes.add(strokes[0]);
  }
  const out = new Set<string>();
  for (const c of commands) {
    if (!isCustomized(c)) continue;
    const defaults = splitStrokes(c.defaultKeys);
    if (defaults.length === 1 && !firstStrokes.has(defaults[0])) out.add(defaults[0]);
  }
  return out;
}
