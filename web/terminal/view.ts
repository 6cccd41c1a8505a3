// One terminal view: an xterm.js terminal joined to a back-end session. It lives
// outside React so that hiding the panel or switching tabs never loses its screen,
// its scrollback or its running program: a component only lends it a place in the
// page (`attach`) and takes it back (`detach`).
//
// Output is acknowledged once xterm.js has taken it in, a few events at a time; the
// back end holds a terminal's reader when too many are unacknowledged, so a program
// that prints faster than the page can draw is slowed instead of filling the page's
// memory or losing output.

import { FitAddon } from '@xterm/addon-fit';
import { SearchAddon } from '@xterm/addon-search';
import { Terminal, type ITheme } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import { readText, writeText } from '../core/shell';
import { appStore } from '../core/store';
import { ACK_EVERY, pty } from './api';
import {
  complete,
  forgetSession,
  hasSession,
  listenToTerminals,
  sessionOf,
  setSession,
  setViewHandle,
  stopListening,
  type ViewHandle,
} from './sessions';
import type { ResolvedShell } from './shells';

export const SCROLLBACK_LINES = 10_000;

const DIM = '\x1b[2m';
const RED = '\x1b[31m';
const PLAIN = '\x1b[0m';

/** What a view runs and whom it tells. */
export interface ViewOptions {
  id: string;
  cwd: string;
  /** A shell terminal: restarted by Enter after it ended. */
  shell?: ResolvedShell;
  /** A command tab: one command line, never restarted. */
  command?: string;
  /** Panel terminals take Ctrl+F, Ctrl+PageDown/PageUp and Ctrl+Shift+5. */
  panel?: boolean;
  onStarted?: () => void;
  /** The shell ended with code 0: the terminal is finished. */
  onFinished?: () => void;
  /** The shell ended with another code. */
  onEnded?: (code: number) => void;
  onFind?: () => void;
  onNext?: () => void;
  onPrevious?: () => void;
  onSplit?: () => void;
}

function cssColour(style: CSSStyleDeclaration, name: string): string | undefined {
  const value = style.getPropertyValue(name).trim();
  return value === '' ? undefined : value;
}

/** The sixteen colours programs pick by number, and the style variable of each. */
const ANSI_COLOURS = [
  'black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white',
  'brightBlack', 'brightRed', 'brightGreen', 'brightYellow', 'brightBlue', 'brightMagenta', 'brightCyan', 'brightWhite',
] as const;

const variableOf = (name: string) => `--term-${name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}`;

/**
 * The terminal's colours from the page's style variables. The sixteen colours follow the
 * theme too: the terminal's own set is made for dark backgrounds, and bright green or light
 * blue cannot be read on a light one.
 */
export function terminalTheme(): ITheme {
  const style = getComputedStyle(document.documentElement);
  const background = cssColour(style, '--term-bg');
  const theme: ITheme = {
    background,
    cursorAccent: background,
    foreground: cssColour(style, '--term-fg'),
    cursor: cssColour(style, '--cursor'),
    selectionBackground: cssColour(style, '--sel-bg'),
  };
  for (const name of ANSI_COLOURS) theme[name] = cssColour(style, variableOf(name));
  return theme;
}

/** The text of a failed start or of an end, as the terminal writes it. */
export function endedLine(shell: string | undefined, code: number): string {
  return `[${shell || 'The program'} ended (exit code ${code}). Press Enter to start it again.]`;
}

export class TerminalView {
  readonly element: HTMLDivElement;
  private readonly term: Terminal;
  private readonly fit = new FitAddon();
  private readonly search = new SearchAddon();
  private opened = false;
  private disposed = false;
  private starting = false;
  private started = false;
  private unshownAcks = 0;
  private ranOnce = false;
  private readonly cleanups: Array<() => void> = [];
  private resizeObserver: ResizeObserver | null = null;

  constructor(private readonly options: ViewOptions) {
    const { settings } = appStore.getState();
    this.term = new Terminal({
      fontFamily: settings.fontFamily,
      fontSize: settings.fontSize,
      cursorBlink: true,
      scrollback: SCROLLBACK_LINES,
      theme: terminalTheme(),
      allowProposedApi: true,
    });
    this.term.loadAddon(this.fit);
    this.term.loadAddon(this.search);
    this.element = document.createElement('div');
    this.element.className = 'terminal-view';
    this.element.dataset.viewId = options.id;

    this.term.attachCustomKeyEventHandler((e) => this.onKey(e));
    const input = this.term.onData((data) => this.onInput(data));
    const resized = this.term.onResize(({ cols, rows }) => {
      const id = sessionOf(options.id);
      if (id !== undefined) void pty.resize(id, cols, rows).catch(() => undefined);
    });
    this.cleanups.push(
      () => input.dispose(),
      () => resized.dispose(),
    );

    // Fonts follow the settings, colours the theme.
    this.cleanups.push(
      appStore.subscribe((s, before) => {
        if (s.settings.fontFamily !== before.settings.fontFamily || s.settings.fontSize !== before.settings.fontSize) {
          this.term.options.fontFamily = s.settings.fontFamily;
          this.term.options.fontSize = s.settings.fontSize;
          this.refit();
        }
      }),
    );
    const themeWatch = new MutationObserver(() => {
      this.term.options.theme = terminalTheme();
    });
    themeWatch.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme', 'data-tone'] });
    this.cleanups.push(() => themeWatch.disconnect());

    setViewHandle(options.id, this.handle());
  }

  /** Puts the terminal into `container` (opening it the first time) and fits it there. */
  attach(container: HTMLElement): void {
    if (this.disposed) return;
    if (this.element.parentElement !== container) container.appendChild(this.element);
    if (!this.opened) {
      this.term.open(this.element);
      this.opened = true;
    }
    this.resizeObserver?.disconnect();
    this.resizeObserver = new ResizeObserver(() => this.refit());
    this.resizeObserver.observe(this.element);
    this.refit();
    if (!this.started) void this.start();
  }

  /** Takes the terminal out of the page; it keeps running and taking output. */
  detach(container: HTMLElement): void {
    if (this.element.parentElement === container) container.removeChild(this.element);
    this.resizeObserver?.disconnect();
    this.resizeObserver = null;
  }

  /** The view became visible: fit it again, and focus it when asked. */
  shown(focus: boolean): void {
    this.refit();
    if (focus) this.term.focus();
  }

  private refit(): void {
    // Only while displayed: a hidden element measures as nothing.
    if (!this.opened || this.element.offsetParent === null || this.element.clientWidth === 0) return;
    try {
      this.fit.fit();
    } catch {
      // The renderer is not ready yet; the next size change fits again.
    }
  }

  /** Starts the program (also again, after it ended). */
  async start(): Promise<void> {
    if (this.disposed || this.starting || hasSession(this.options.id)) return;
    this.starting = true;
    this.started = true;
    const { id, cwd, command, shell } = this.options;
    try {
      await listenToTerminals().catch(() => undefined);
      if (command !== undefined && !this.ranOnce) this.term.write(`${DIM}> ${command}${PLAIN}\r\n`);
      this.ranOnce = true;
      let sessionId: number;
      try {
        sessionId = await pty.start({
          cwd,
          cols: this.term.cols,
          rows: this.term.rows,
          ...(command !== undefined ? { command } : { shell: shell?.argv ?? [] }),
        });
      } catch (error) {
        this.term.write(`${RED}${String(error)}${PLAIN}\r\n`);
        if (command !== undefined) {
          this.term.write(`${DIM}[Could not start the command. You can close this tab.]${PLAIN}\r\n`);
          complete(id, null);
        } else {
          this.term.write(`${DIM}Press Enter to try again.${PLAIN}\r\n`);
        }
        return;
      }
      if (this.disposed) {
        void pty.kill(sessionId).catch(() => undefined);
        return;
      }
      this.unshownAcks = 0;
      setSession(id, sessionId, {
        data: (text) => this.output(sessionId, text),
        exit: (code) => this.ended(code),
      });
      if (command === undefined) this.options.onStarted?.();
    } finally {
      this.starting = false;
    }
  }

  private output(sessionId: number, text: string): void {
    this.term.write(text, () => {
      this.unshownAcks += 1;
      if (this.unshownAcks >= ACK_EVERY && sessionOf(this.options.id) === sessionId) {
        const count = this.unshownAcks;
        this.unshownAcks = 0;
        void pty.ack(sessionId, count).catch(() => undefined);
      }
    });
  }

  private ended(code: number): void {
    const { id, command, shell } = this.options;
    forgetSession(id);
    if (command !== undefined) {
      const line = code === 0 ? '[Done. You can close this tab.]' : `[Failed (exit code ${code}). You can close this tab.]`;
      this.term.write(`\r\n${DIM}${line}${PLAIN}\r\n`);
      complete(id, code);
      return;
    }
    if (code === 0) {
      this.options.onFinished?.();
      return;
    }
    this.term.write(`\r\n${DIM}${endedLine(shell?.name, code)}${PLAIN}\r\n`);
    this.options.onEnded?.(code);
  }

  private onInput(data: string): void {
    const sessionId = sessionOf(this.options.id);
    if (sessionId !== undefined) {
      void pty.write(sessionId, data).catch(() => undefined);
      return;
    }
    // Without a session, Enter starts an ended shell again in place; a command tab stays as it is.
    if (this.options.command === undefined && data === '\r' && !this.starting) {
      this.term.reset();
      void this.start();
    }
  }

  private onKey(e: KeyboardEvent): boolean {
    if (e.type !== 'keydown' || !e.ctrlKey || e.altKey) return true;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (key === 'c' && (e.shiftKey || this.term.hasSelection())) {
      e.preventDefault();
      void this.copy();
      return false;
    }
    if (key === 'v' && !e.shiftKey) {
      e.preventDefault();
      void this.paste();
      return false;
    }
    if (this.options.panel) {
      const run = (fn?: () => void) => {
        e.preventDefault();
        fn?.();
        return false;
      };
      if (key === 'f' && !e.shiftKey) return run(this.options.onFind);
      if (key === 'PageDown') return run(this.options.onNext);
      if (key === 'PageUp') return run(this.options.onPrevious);
      if (e.shiftKey && e.code === 'Digit5') return run(this.options.onSplit);
    }
    return true;
  }

  private async copy(): Promise<void> {
    const text = this.term.getSelection();
    this.term.clearSelection();
    if (text !== '') await writeText(text).catch(() => undefined);
  }

  private async paste(): Promise<void> {
    const text = await readText().catch(() => '');
    if (text !== '' && !this.disposed) this.term.paste(text);
  }

  private handle(): ViewHandle {
    return {
      focus: () => this.term.focus(),
      clear: () => this.term.clear(),
      selectAll: () => this.term.selectAll(),
      copy: () => this.copy(),
      paste: () => this.paste(),
      find: (text, backwards, incremental = false) => {
        const options = { incremental, decorations: findDecorations() };
        return backwards ? this.search.findPrevious(text, options) : this.search.findNext(text, options);
      },
      clearFind: () => {
        this.search.clearDecorations();
        this.term.clearSelection();
      },
    };
  }

  /** Types text into the running program; false without a session. */
  async send(text: string): Promise<boolean> {
    const id = sessionOf(this.options.id);
    if (id === undefined || text === '') return false;
    return pty.write(id, text).then(
      () => true,
      () => false,
    );
  }

  /** Releases xterm.js and stops listening; the session itself is ended by `killTerminalSession`. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    setViewHandle(this.options.id, null);
    stopListening(this.options.id);
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.resizeObserver?.disconnect();
    this.term.dispose();
    this.element.remove();
  }
}

function findDecorations() {
  const style = getComputedStyle(document.documentElement);
  const match = cssColour(style, '--search-match') ?? '#f2cc6066';
  const active = cssColour(style, '--search-match-sel') ?? '#f29e4c';
  return {
    matchBackground: match,
    activeMatchBackground: active,
    matchOverviewRuler: match,
    activeMatchColorOverviewRuler: active,
  };
}
