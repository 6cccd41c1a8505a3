// The panel terminals: their list in display order, grouped side by side, the active
// one, renaming and finding, and the bottom panel height to restore after Maximize;
// with the pure rules of adding, removing, renaming and resizing them.

import { addSlice } from '../core/store';
import type { ResolvedShell, ShellFamily } from './shells';

/** One panel terminal. */
export interface PanelTerminal {
  /** "panel-term-" and a page-wide counter from 1. */
  id: string;
  name: string;
  renamed: boolean;
  cwd: string;
  shell: ResolvedShell;
  kind: ShellFamily;
  /** Terminals of one group are shown side by side. */
  group: number;
  /** The pane's width weight within its group. */
  size: number;
  /** Present while the shell has ended with a code other than 0. */
  exitCode?: number;
}

/** The terminal panel's state. */
export interface TerminalPanelState {
  list: PanelTerminal[];
  activeId: string | null;
  finding: boolean;
  renaming: string | null;
  restoreHeight: number | null;
}

/** The terminal panel's keys and actions of the store. */
export interface TerminalSlice {
  terminals: TerminalPanelState;
  /** Merges into a new terminal panel record. */
  setTerminals: (patch: Partial<TerminalPanelState> | ((t: TerminalPanelState) => Partial<TerminalPanelState>)) => void;
}

declare module '../core/store' {
  interface AppState extends TerminalSlice {}
}

/** The narrowest a pane is dragged to, in pixels; arrow keys move a divider this far. */
export const MIN_PANE_PX = 120;
export const DIVIDER_KEY_STEP = 24;
export const NAME_MAX = 60;

let terminalCounter = 0;

/** A panel terminal id, never reused within the page. */
export function newTerminalId(): string {
  terminalCounter += 1;
  return `panel-term-${terminalCounter}`;
}

/** The state after adding `term` in a group of its own, last in the list, active. */
export function addAlone(
  state: TerminalPanelState,
  term: Omit<PanelTerminal, 'group' | 'size'>,
): Pick<TerminalPanelState, 'list' | 'activeId'> {
  const group = state.list.reduce((max, t) => Math.max(max, t.group), 0) + 1;
  return { list: [...state.list, { ...term, group, size: 1 }], activeId: term.id };
}

/** The state after adding `term` beside another: after the last member of its group, with the group's average size. */
export function addBeside(
  state: TerminalPanelState,
  besideId: string,
  term: Omit<PanelTerminal, 'group' | 'size'>,
): Pick<TerminalPanelState, 'list' | 'activeId'> {
  const beside = state.list.find((t) => t.id === besideId);
  if (!beside) return addAlone(state, term);
  const members = state.list.filter((t) => t.group === beside.group);
  const size = members.reduce((sum, t) => sum + t.size, 0) / members.length;
  let last = -1;
  state.list.forEach((t, i) => {
    if (t.group === beside.group) last = i;
  });
  const list = [...state.list];
  list.splice(last + 1, 0, { ...term, group: beside.group, size });
  return { list, activeId: term.id };
}

/**
 * The state after removing a terminal. When it was active: the first later member
 * of its group, else the group's last remaining member, else the terminal now at
 * its position, else the one before it, else none.
 */
export function removeTerminal(state: TerminalPanelState, id: string): Pick<TerminalPanelState, 'list' | 'activeId'> {
  const index = state.list.findIndex((t) => t.id === id);
  if (index < 0) return { list: state.list, activeId: state.activeId };
  const removed = state.list[index];
  const list = state.list.filter((t) => t.id !== id);
  if (state.activeId !== id) return { list, activeId: state.activeId };
  const later = list.slice(index).find((t) => t.group === removed.group);
  const sameGroup = list.filter((t) => t.group === removed.group);
  const next = later ?? sameGroup[sameGroup.length - 1] ?? list[index] ?? list[index - 1] ?? null;
  return { list, activeId: next ? next.id : null };
}

/** The terminals shown now: the active terminal's group, in list order. */
export function shownGroup(state: Pick<TerminalPanelState, 'list' | 'activeId'>): PanelTerminal[] {
  const active = state.list.find((t) => t.id === state.activeId);
  return active ? state.list.filter((t) => t.group === active.group) : [];
}

/**
 * Two neighbours' sizes after their divider moved `d` pixels, given their widths in
 * pixels: the left width moves within what leaves each pane 120 pixels (or what it
 * had, when less), and the sizes share their sum in the new proportion.
 */
export function moveDivider(
  sizes: readonly [number, number],
  widths: readonly [number, number],
  d: number,
): [number, number] {
  const [w1, w2] = widths;
  const total = w1 + w2;
  if (!(total > 0)) return [sizes[0], sizes[1]];
  const left = Math.max(Math.min(MIN_PANE_PX, w1), Math.min(total - Math.min(MIN_PANE_PX, w2), w1 + d));
  const sum = sizes[0] + sizes[1];
  const first = (sum * left) / total;
  return [first, sum - first];
}

/** A typed name as it is kept: white-space runs as one space, trimmed, at most 60 characters; null keeps the old name. */
export function cleanName(text: string): string | null {
  const clean = text.replace(/\s+/g, ' ').trim().slice(0, NAME_MAX);
  return clean === '' ? null : clean;
}

/** An empty panel. */
export function initialTerminalPanel(): TerminalPanelState {
  return { list: [], activeId: null, finding: false, renaming: null, restoreHeight: null };
}

/** Adds the store keys of the terminal panel; app/slices.ts calls it once at start. */
export function registerTerminalSlice(): void {
  addSlice<TerminalSlice>('terminal', (set) => ({
    terminals: initialTerminalPanel(),
    setTerminals: (patch) =>
      set((s) => ({ terminals: { ...s.terminals, ...(typeof patch === 'function' ? patch(s.terminals) : patch) } })),
  }));
}
