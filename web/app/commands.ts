// The command registry: every action a user can name is a command here, run by id
// from menus, the palette, key presses, macros and scripts. The registry keeps each
// command's default keys and the user's overrides, dispatches key presses (with
// two-stroke chords that wait 1,500 ms for their second stroke) and answers two tests:
// `when` (may a key press reach the command here) and `enabled` (can it run at all).
//
// The command sets themselves are registered by the features that own them; this
// module knows none of them.

import type { ToastKind } from '../core/toasts';
import { appStore } from '../core/store';
import { isCustomized, matchesShortcutFilter } from '../settings';

/** One command. */
export interface CommandRecord {
  /** Dotted unique id, for example "file.save". */
  id: string;
  title: string;
  /** Group shown before the title in the palette ("File", "Edit", ...). */
  category: string;
  /** The key text currently bound; holds the default keys at registration. */
  keys?: string;
  /** False when a key press must not reach the command in the present context. */
  when?: () => boolean;
  /** False when the command cannot run now, given the run's argument. */
  enabled?: (arg?: unknown) => boolean;
  /** May be asynchronous; answering false means nothing was done. */
  run: (arg?: unknown) => unknown;
  hidden?: boolean;
  /** The title menus and key-press messages show, when it depends on the state. */
  dynamicTitle?: () => string;
}

/** A command as the keyboard-shortcuts tab lists it. */
export interface CommandListing {
  id: string;
  title: string;
  category: string;
  /** Current keys, normalised; the empty text for none. */
  keys: string;
  defaultKeys: string;
  hidden: boolean;
}

/** What a macro records of a command run. */
export interface CommandStep {
  type: 'command';
  id: string;
  args?: unknown;
}

export const CHORD_TIMEOUT_MS = 1500;

export const CHORD_PENDING: CommandRecord = {
  id: 'ui.chordPending',
  title: 'Chord pending',
  category: 'View',
  hidden: true,
  run: () => true,
};

// ---------------------------------------------------------------------------
// Key texts

const MODIFIERS = ['Ctrl', 'Alt', 'Shift'] as const;

function normalizeStroke(stroke: string): string {
  const parts = stroke.split('+').map((p) => p.trim());
  const key = parts.pop() ?? '';
  const held = new Set(parts.map((p) => p.toLowerCase()));
  const out: string[] = MODIFIERS.filter((m) => held.has(m.toLowerCase()));
  if (key !== '') out.push(key.length === 1 ? key.toUpperCase() : key);
  return out.join('+');
}

/**
 * The normal form of a key text: strokes separated by one space; in each, the
 * modifiers Ctrl, Alt and Shift in that order (any letter case accepted, other
 * modifier words dropped), then the key, upper-cased when it is one character.
 */
export function normalizeKeys(text: string): string {
  const trimmed = text.trim();
  if (trimmed === '') return '';
  return trimmed.split(/\s+/).map(normalizeStroke).join(' ');
}

/** The key text as menus show it: normalised, with its first "Plus" written "+". */
export function displayKeys(text: string): string {
  return normalizeKeys(text).replace('Plus', '+');
}

/** The same display text under the name the frame's tooltips use. */
export const keyLabel = displayKeys;

type KeyEventLike = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>;

/** The stroke of a key press, or null for a lone modifier key. */
export function eventKeys(e: KeyEventLike): string | null {
  if (e.key === 'Control' || e.key === 'Shift' || e.key === 'Alt' || e.key === 'Meta') return null;
  let key: string;
  if (e.key === ' ') key = 'Space';
  else if (e.key.startsWith('Arrow')) key = e.key.slice('Arrow'.length);
  else if (e.key === '+') key = 'Plus';
  else if (e.key.length === 1) {
    // Letters and digits come from the physical key, so a layout's shifted
    // character (Ctrl+Shift+2 printing "@") still names the key the user pressed.
    const letter = /^Key([A-Z])$/.exec(e.code ?? '');
    const digit = /^Digit([0-9])$/.exec(e.code ?? '');
    key = letter ? letter[1] : digit ? digit[1] : e.key.toUpperCase();
  } else key = e.key;
  const parts: string[] = [];
  if (e.ctrlKey || e.metaKey) parts.push('Ctrl');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  parts.push(key);
  return parts.join('+');
}

// ---------------------------------------------------------------------------
// Registry state

const commandTable = new Map<string, CommandRecord>();
const defaultKeys = new Map<string, string>();
let customKeys = new Map<string, string>();
let keyTable = new Map<string, CommandRecord[]>();
let chordPrefixes = new Set<string>();
// Rebuilt on first use after any change of the bindings or the commands.
let releasedDefaults: Set<string> | null = null;
let capture: ((e: KeyboardEvent) => void) | null = null;
let pendingChord: string | null = null;
let chordTimer: ReturnType<typeof setTimeout> | null = null;
let recorder: ((step: CommandStep) => void) | null = null;

function clearChord(): void {
  pendingChord = null;
  if (chordTimer !== null) clearTimeout(chordTimer);
  chordTimer = null;
}

function index(record: CommandRecord): void {
  if (!record.keys) return;
  const keys = normalizeKeys(record.keys);
  if (keys === '') return;
  const list = keyTable.get(keys);
  if (list) list.push(record);
  else keyTable.set(keys, [record]);
  const strokes = keys.split(' ');
  if (strokes.length === 2) chordPrefixes.add(strokes[0]);
}

/** Adds a command, or replaces the one with its id; the user's binding for the id wins. */
export function registerCommand(record: CommandRecord): void {
  const defaults = record.keys ? normalizeKeys(record.keys) : '';
  const replaced = commandTable.has(record.id);
  commandTable.set(record.id, record);
  defaultKeys.set(record.id, defaults);
  const custom = customKeys.get(record.id);
  if (custom !== undefined) {
    if (custom === '') delete record.keys;
    else record.keys = custom;
  } else if (defaults !== '') record.keys = defaults;
  if (replaced) rebuildKeyTables();
  else index(record);
  releasedDefaults = null;
}

function rebuildKeyTables(): void {
  keyTable = new Map();
  chordPrefixes = new Set();
  for (const record of commandTable.values()) index(record);
  releasedDefaults = null;
}

// The single-stroke default keys of customised commands that no command now uses as
// its first stroke: such a key must do nothing, also in the editor's own handling.
function computeReleasedDefaults(): Set<string> {
  const firstStrokes = new Set<string>();
  for (const record of commandTable.values()) {
    const keys = record.keys ? normalizeKeys(record.keys) : '';
    if (keys !== '') firstStrokes.add(keys.split(' ')[0]);
  }
  const released = new Set<string>();
  for (const record of commandTable.values()) {
    const defaults = defaultKeys.get(record.id) ?? '';
    const current = record.keys ? normalizeKeys(record.keys) : '';
    if (defaults === '' || defaults === current || defaults.includes(' ')) continue;
    if (!firstStrokes.has(defaults)) released.add(defaults);
  }
  return released;
}

/** Replaces every custom binding (id -> key text; blank = no keys) and rebuilds the key tables. */
export function applyKeybindings(bindings: Record<string, string>): void {
  customKeys = new Map();
  for (const [id, value] of Object.entries(bindings)) {
    if (typeof value !== 'string') continue;
    customKeys.set(id, value.trim() === '' ? '' : normalizeKeys(value));
  }
  clearChord();
  for (const record of commandTable.values()) {
    const custom = customKeys.get(record.id);
    const keys = custom !== undefined ? custom : (defaultKeys.get(record.id) ?? '');
    if (keys === '') delete record.keys;
    else record.keys = keys;
  }
  rebuildKeyTables();
}

export function getCommand(id: string): CommandRecord | undefined {
  return commandTable.get(id);
}

export function listCommands(): CommandListing[] {
  return [...commandTable.values()].map((c) => ({
    id: c.id,
    title: c.title,
    category: c.category,
    keys: c.keys ? normalizeKeys(c.keys) : '',
    defaultKeys: defaultKeys.get(c.id) ?? '',
    hidden: c.hidden === true,
  }));
}

/** True when the record has no `enabled` test or the test does not answer false for `arg`. */
export function isEnabled(record: CommandRecord, arg?: unknown): boolean {
  return !record.enabled || record.enabled(arg) !== false;
}

/** The commands the palette may list: not hidden and enabled now. */
export function visibleCommands(): CommandRecord[] {
  return [...commandTable.values()].filter((c) => !c.hidden && isEnabled(c));
}

function passesWhen(record: CommandRecord): boolean {
  return !record.when || record.when() !== false;
}

/**
 * The commands a key press with this text concerns: the chord placeholder while a
 * chord is pending or when the text starts one; else the bound commands whose `when`
 * passes.
 */
export function commandsForKeys(keys: string): CommandRecord[] {
  const normal = normalizeKeys(keys);
  if (pendingChord !== null || chordPrefixes.has(normal)) return [CHORD_PENDING];
  return (keyTable.get(normal) ?? []).filter(passesWhen);
}

export function isReleasedDefaultKey(keys: string): boolean {
  releasedDefaults ??= computeReleasedDefaults();
  return releasedDefaults.has(normalizeKeys(keys));
}

/** The shortcuts editor records a key through this; while set it receives every key press. */
export function setKeyCapture(callback: ((e: KeyboardEvent) => void) | null): void {
  capture = callback;
  clearChord();
}

export function keyCapture(): ((e: KeyboardEvent) => void) | null {
  return capture;
}

// ---------------------------------------------------------------------------
// Running

/**
 * The macro recorder's sink for command runs, installed while a macro is being
 * recorded; null otherwise.
 */
export function setCommandRecorder(sink: ((step: CommandStep) => void) | null): void {
  recorder = sink;
}

const NEVER_RECORDED = new Set(['script.runActive', 'script.run']);

function record(id: string, arg: unknown): void {
  if (!recorder) return;
  if (id.startsWith('macro.') || id.startsWith('api.') || NEVER_RECORDED.has(id)) return;
  const step: CommandStep = { type: 'command', id };
  if (arg !== undefined) {
    // A recorded macro acts on whatever document is active when it plays.
    if (arg !== null && typeof arg === 'object' && !Array.isArray(arg) && 'docId' in arg) {
      const { docId: _docId, ...rest } = arg as Record<string, unknown>;
      if (Object.keys(rest).length > 0) step.args = rest;
    } else step.args = arg;
  }
  recorder(step);
}

/** Runs a command by id; false when it is unknown, not enabled for `arg`, or its run answered false. */
export async function runCommand(id: string, arg?: unknown): Promise<boolean> {
  const command = commandTable.get(id);
  if (!command || !isEnabled(command, arg)) return false;
  record(id, arg);
  return (await command.run(arg)) !== false;
}

function stop(e: KeyboardEvent): void {
  e.preventDefault();
  e.stopPropagation();
}

function toast(message: string, ms: number): void {
  appStore.getState().toast(message, 'info', ms);
}

/**
 * Dispatches one key press: completes or starts a chord, or runs the first enabled
 * command bound to the stroke. Answers whether the key was handled.
 */
export async function handleKeydown(e: KeyboardEvent): Promise<boolean> {
  if (capture) return true;
  const stroke = eventKeys(e);
  if (stroke === null) return false;

  let bound: CommandRecord[];
  if (pendingChord !== null) {
    const full = `${pendingChord} ${stroke}`;
    clearChord();
    stop(e);
    bound = (keyTable.get(full) ?? []).filter(passesWhen);
    if (bound.length === 0) {
      toast(`${displayKeys(full)} is not a shortcut`, 1500);
      return true;
    }
  } else if (chordPrefixes.has(stroke)) {
    pendingChord = stroke;
    stop(e);
    chordTimer = setTimeout(clearChord, CHORD_TIMEOUT_MS);
    toast(`${displayKeys(stroke)} pressed, waiting for second key…`, 1500);
    return true;
  } else {
    bound = (keyTable.get(stroke) ?? []).filter(passesWhen);
    if (bound.length === 0) return false;
  }

  let refused = false;
  for (const command of bound) {
    if (!isEnabled(command)) {
      refused = true;
      if (!command.hidden) toast(`${command.dynamicTitle?.() ?? command.title} is not available here`, 1800);
      continue;
    }
    record(command.id, undefined);
    if ((await command.run()) !== false) return true;
  }
  return refused;
}

// ---------------------------------------------------------------------------
// Helpers of the command sets

/** Shows the toast unless one with the same message is showing. */
export function toastOnce(message: string, kind: ToastKind = 'error', duration?: number): void {
  const s = appStore.getState();
  if (s.toasts.some((t) => t.message === message)) return;
  s.toast(message, kind, duration);
}

/**
 * Gives every command without its own `enabled` test the one the rule answers for
 * its id (none when the rule answers undefined). Run once all sets are registered.
 */
export function commandEnablement(rule: (id: string) => ((arg?: unknown) => boolean) | undefined): void {
  for (const record of commandTable.values()) {
    if (record.enabled) continue;
    const test = rule(record.id);
    if (test) record.enabled = test;
  }
}

/** The list the keyboard-shortcuts tab shows: hidden commands only when customised. */
export function filterShortcutList(commands: readonly CommandListing[], filter: string, customisedOnly: boolean): CommandListing[] {
  return commands.filter(
    (c) =>
      (!c.hidden || isCustomized(c)) &&
      (filter.trim() === '' || matchesShortcutFilter(filter, c)) &&
      (!customisedOnly || isCustomized(c)),
  );
}
