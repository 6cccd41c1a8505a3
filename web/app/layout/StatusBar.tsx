// The status bar: the active document's state and a few background activities, with
// one-click access to the document's settings. Every change goes through a command;
// the bar never edits a document or a setting itself.

import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Check, CircleDot, Columns3, HardDrive, Pause, Play, Square } from 'lucide-react';
import { bus } from '../../core/bus';
import { appStore, type AppState } from '../../core/store';
// The cursor, column mode and Tab-moves-focus are the editor's keys.
import type {} from '../../editor';
import { ENCODINGS, formatBytes, indexTimingText, timingText, useActiveDoc, type DocumentRecord } from '../../files';
import '../../macros';
import { runCommand } from '../commands';
import { useWindowListeners } from '../ui/useWindowListeners';
import { service, view } from '../services';

/** Where a pop-up of `width` opens for its anchor: right-aligned with it, inside the window, 4 px above it. */
export function popupPosition(
  anchor: Pick<DOMRect, 'right' | 'top'>,
  width: number,
  viewportWidth: number,
  margin = 8,
  viewportHeight = window.innerHeight,
): { left: number; bottom: number } {
  let left = anchor.right - width;
  if (left + width > viewportWidth - margin) left = viewportWidth - margin - width;
  if (left < margin) left = margin;
  return { left, bottom: viewportHeight - anchor.top + 4 };
}

/** "Ln 3, Col 7", with the selection or the cursors in parentheses. */
export function positionText(c: AppState['cursor']): string {
  let text = `Ln ${c.line}, Col ${c.col}`;
  if (c.selectedChars > 0) {
    text += ` (${c.selectedChars} selected${c.selections > 1 ? `, ${c.selections} ranges` : ''})`;
  } else if (c.selections > 1) text += ` (${c.selections} cursors)`;
  return text;
}

/** A large document's position: the cursor's line, and how many lines are selected. */
export function bigPositionText(c: AppState['cursor']): string {
  return `Ln ${c.line}, Col ${c.col}` + (c.selections > 1 ? ` (${c.selections} lines selected)` : '');
}

/** "1.50 GB · 12,345,678 lines · indexing 42%", then the index summary once indexed. */
export function bigFileText(doc: Pick<DocumentRecord, 'bigInfo' | 'indexProgress'>): string {
  const info = doc.bigInfo;
  if (!info) return '';
  let text = `${formatBytes(info.size)} · ${info.totalLines.toLocaleString()} lines`;
  if (!info.indexed && doc.indexProgress) {
    const p = doc.indexProgress;
    text += ` · indexing ${Math.round((100 * p.indexedBytes) / Math.max(1, p.totalBytes))}%`;
  }
  const summary = indexTimingText(info);
  if (summary) text += ` · ${summary}`;
  return text;
}

const POPUP_WIDTH = 220;

export interface SelectMenuProps {
  label: string;
  title: string;
  options: readonly string[];
  value: string;
  onPick: (option: string) => void;
  /** A bus event that opens the pop-up, also when it is open already. */
  openOn?: string;
}

export function SelectMenu({ label, title, options, value, onPick, openOn }: SelectMenuProps) {
  const [open, setOpen] = useState(false);
  const [highlight, setHighlightState] = useState(0);
  const [place, setPlace] = useState({ left: 0, bottom: 0 });
  const highlightRef = useRef(0);
  const button = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);

  const setHighlight = (i: number) => {
    highlightRef.current = i;
    setHighlightState(i);
  };

  const openPopup = useRef(() => {});
  openPopup.current = () => {
    const box = button.current?.getBoundingClientRect();
    if (box) setPlace(popupPosition(box, POPUP_WIDTH, window.innerWidth));
    const at = options.indexOf(value);
    setHighlight(at < 0 ? 0 : at);
    setOpen(true);
  };

  useEffect(() => {
    if (!openOn) return;
    return bus.on(openOn, () => openPopup.current());
  }, [openOn]);

  const pick = useCallback(
    (option: string) => {
      setOpen(false);
      onPick(option);
      service('focusEditor')?.();
    },
    [onPick],
  );

  useWindowListeners(open, {
    keydown: (e) => {
      const n = options.length;
      let next: number | null = null;
      if (e.key === 'Escape') setOpen(false);
      else if (e.key === 'ArrowDown') next = (highlightRef.current + 1) % n;
      else if (e.key === 'ArrowUp') next = (highlightRef.current - 1 + n) % n;
      else if (e.key === 'Home') next = 0;
      else if (e.key === 'End') next = n - 1;
      else if (e.key === 'Enter') {
        if (n > 0) pick(options[highlightRef.current]);
      } else return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (next !== null && n > 0) setHighlight(next);
    },
    mousedown: (e) => {
      const t = e.target as Node;
      if (popup.current?.contains(t) || button.current?.contains(t)) return;
      setOpen(false);
    },
  });

  useLayoutEffect(() => {
    if (!open) return;
    popup.current?.querySelectorAll<HTMLElement>('.palette-item')[highlight]?.scrollIntoView({ block: 'nearest' });
  }, [open, highlight]);

  return (
    <>
      <button
        ref={button}
        type="button"
        className={`status-item clickable${open ? ' open' : ''}`}
        title={title}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => (open ? setOpen(false) : openPopup.current())}
      >
        {label}
      </button>
      {open && (
        <div
          ref={popup}
          className="status-popup"
          role="listbox"
          aria-label={title}
          style={{ left: place.left, bottom: place.bottom }}
        >
          <div className="palette-list">
            {options.map((option, i) => (
              <button
                key={option}
                type="button"
                role="option"
                aria-selected={option === value}
                className={`palette-item${i === highlight ? ' active' : ''}${option === value ? ' current' : ''}`}
                onMouseMove={() => i !== highlightRef.current && setHighlight(i)}
                onClick={() => pick(option)}
              >
                <span>{option}</span>
                {option === value && <Check size={13} aria-hidden="true" />}
              </button>
            ))}
          </div>
        </div>
      )}
    </>
  );
}

function MacroItem() {
  const paused = appStore((s) => s.macroPaused);
  return (
    <span className="status-item recording" title={paused ? 'Macro paused' : 'Macro playing'}>
      <button
        type="button"
        className="status-mini"
        title={paused ? 'Resume (menu Macros)' : 'Pause'}
        onClick={() => void runCommand('macro.pause')}
      >
        {paused ? <Play size={11} aria-hidden="true" /> : <Pause size={11} aria-hidden="true" />}
      </button>
      <button type="button" className="status-mini" title="Stop macro (Shift+Esc)" onClick={() => void runCommand('macro.stop')}>
        <Square size={11} aria-hidden="true" />
      </button>
      {paused ? 'PAUSED' : 'PLAYING'}
    </span>
  );
}

function TextDocItems({ doc }: { doc: DocumentRecord }) {
  const cursor = appStore((s) => s.cursor);
  const columnMode = appStore((s) => s.columnMode);
  const tabSize = appStore((s) => s.settings.tabSize);
  const insertSpaces = appStore((s) => s.settings.insertSpaces);
  const languageNames = service('languageNames')?.() ?? [doc.language];
  const LanguageServerStatusItem = view('LanguageServerStatusItem');
  const eols = doc.eol === 'CR' ? ['CRLF', 'LF', 'CR'] : ['CRLF', 'LF'];
  const pickTabSize = useCallback((o: string) => void runCommand('view.setTabSize', Number(o)), []);
  const pickEncoding = useCallback((o: string) => void runCommand('file.setEncoding', o), []);
  const pickEol = useCallback((o: string) => void runCommand('file.setEol', o), []);
  const pickLanguage = useCallback((o: string) => void runCommand('code.setLanguage', o), []);
  return (
    <>
      {LanguageServerStatusItem && <LanguageServerStatusItem doc={doc} />}
      <button type="button" className="status-item clickable" title="Go to Line (Ctrl+G)" onClick={() => void runCommand('goto.line')}>
        {positionText(cursor)}
      </button>
      <button
        type="button"
        className={`status-item clickable${columnMode ? ' accent' : ''}`}
        title="Toggle Column Mode (Alt+Shift+C)"
        onClick={() => void runCommand('selection.toggleColumnMode')}
      >
        <Columns3 size={12} aria-hidden="true" /> {columnMode ? 'COLUMN' : 'Column'}
      </button>
      <SelectMenu
        label={`${insertSpaces ? 'Spaces' : 'Tab Size'}: ${tabSize}`}
        title="Indentation"
        options={TAB_SIZES}
        value={String(tabSize)}
        onPick={pickTabSize}
        openOn="status.tabSize"
      />
      <SelectMenu
        label={doc.encoding + (doc.bom ? ' BOM' : '')}
        title="File encoding (used on save)"
        options={ENCODINGS}
        value={doc.encoding}
        onPick={pickEncoding}
        openOn="status.encoding"
      />
      <SelectMenu label={doc.eol} title="Line endings" options={eols} value={doc.eol} onPick={pickEol} openOn="status.eol" />
      <SelectMenu label={doc.language} title="Language mode" options={languageNames} value={doc.language} onPick={pickLanguage} />
    </>
  );
}

const TAB_SIZES = ['2', '4', '8'];

function BigDocItems({ doc }: { doc: DocumentRecord }) {
  const cursor = appStore((s) => s.cursor);
  const utf8 = doc.encoding === 'UTF-8';
  return (
    <>
      <button type="button" className="status-item clickable" title="Go to Line (Ctrl+G)" onClick={() => void runCommand('goto.line')}>
        {bigPositionText(cursor)}
      </button>
      <span
        className="status-item"
        title={utf8 ? 'Large files are read and written as UTF-8' : `Shown decoded; edits are saved as ${doc.encoding} with its byte-order mark`}
      >
        {doc.encoding}
      </span>
      <span className="status-item">{doc.eol}</span>
    </>
  );
}

export function StatusBar() {
  const doc = useActiveDoc();
  const playing = appStore((s) => s.macroPlaying);
  const recording = appStore((s) => s.recording);
  const steps = appStore((s) => s.recordingSteps);
  const tabMovesFocus = appStore((s) => s.tabMovesFocus);
  const BranchStatusItem = view('BranchStatusItem');
  const ScriptStatusItem = view('ScriptStatusItem');
  const big = doc?.kind === 'big';

  return (
    <footer className="statusbar">
      {playing && <MacroItem />}
      {BranchStatusItem && <BranchStatusItem />}
      {ScriptStatusItem && <ScriptStatusItem />}
      {recording && (
        <span className="status-item recording" title="Recording macro — Ctrl+Shift+R to stop">
          <CircleDot size={12} aria-hidden="true" /> REC {steps}
        </span>
      )}
      {big && doc.bigInfo && (
        <span className="status-item" title={`Disk-backed large file mode: ${bigFileText(doc)}`}>
          <HardDrive size={12} aria-hidden="true" /> <span className="status-text">{bigFileText(doc)}</span>
        </span>
      )}
      {big && doc.bigTiming && (
        <span className="status-item" title={`Time the last operation took, as measured in the window: ${timingText(doc.bigTiming)}`}>
          <span className="status-text">{timingText(doc.bigTiming)}</span>
        </span>
      )}
      {doc?.readonly && doc.kind !== 'shortcuts' && <span className="status-item">Read-only</span>}
      {tabMovesFocus && (
        <button
          type="button"
          className="status-item clickable accent"
          title="Tab moves focus instead of indenting. Click or press Ctrl+M to turn off"
          onClick={() => void runCommand('view.toggleTabFocus')}
        >
          Tab moves focus
        </button>
      )}
      <span className="status-spacer" />
      {doc?.kind === 'text' && <TextDocItems key={doc.id} doc={doc} />}
      {big && <BigDocItems doc={doc} />}
    </footer>
  );
}
