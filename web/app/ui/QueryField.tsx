// The query field of the find bars, the line filter and the Search panel: one
// frame around the text box and its tools (clear, history, the option toggles),
// and the option toggle itself. A one-line field gets its input here (`input`);
// a feature with a growing textarea passes it as the children, with its own keys.
// The frame, its focus and error marks and the pressed look of a toggle are drawn
// here once.

import { ArrowDown, ArrowUp, CaseSensitive, CaseUpper, ChevronDown, ChevronRight, Regex, WholeWord, X } from 'lucide-react';
import type { ComponentType, KeyboardEvent, ReactNode, Ref } from 'react';
import './query.css';

/** The clear button of a field: shown while the field holds text. */
export interface QueryClear {
  /** The button's name ("Clear find"). */
  label: string;
  /** Whether the field holds text. */
  shown: boolean;
  onClear: () => void;
}

/** The one-line text box of a field. */
export interface QueryInput {
  /** The box's name for assistive technology; the placeholder adds its key ("(Enter)"). */
  label: string;
  placeholder: string;
  value: string;
  onValue: (value: string) => void;
  onKeyDown?: (e: KeyboardEvent<HTMLInputElement>) => void;
  inputRef?: Ref<HTMLInputElement>;
}

export interface QueryFieldProps {
  /** The one-line text box, drawn here. */
  input?: QueryInput;
  /** A text box of the feature's own (a growing textarea), with its class, value and keys. */
  children?: ReactNode;
  /** The tools after the clear button: the history menu, the option toggles. */
  tools?: ReactNode;
  clear?: QueryClear;
  /** The query cannot be used (a broken regular expression): the frame turns red. */
  invalid?: boolean;
  /** The frame, for the history menu to open below it. */
  frameRef?: Ref<HTMLDivElement>;
  /** The field has a history menu; `keys`: the menu's keys reach it before the app's. */
  history?: 'menu' | 'keys';
}

export function QueryField({ input, children, tools, clear, invalid = false, frameRef, history }: QueryFieldProps) {
  return (
    <div
      ref={frameRef}
      className={`query-field${invalid ? ' invalid' : ''}`}
      data-history-wrap={history ? '' : undefined}
      data-history-keys={history === 'keys' ? '' : undefined}
    >
      {input ? (
        <input
          ref={input.inputRef}
          className="find-input"
          placeholder={input.placeholder}
          aria-label={input.label}
          spellCheck={false}
          value={input.value}
          onChange={(e) => input.onValue(e.target.value)}
          onKeyDown={input.onKeyDown}
        />
      ) : null}
      {children}
      <div className="query-field-tools">
        {clear?.shown ? (
          <button
            type="button"
            className="icon-btn xs"
            title={clear.label}
            aria-label={clear.label}
            onMouseDown={(e) => e.preventDefault()}
            onClick={clear.onClear}
          >
            <X size={13} aria-hidden="true" />
          </button>
        ) : null}
        {tools}
      </div>
    </div>
  );
}

export interface QueryToggleProps {
  on: boolean;
  /** The tip; its first line names the toggle unless `label` does. */
  title: string;
  label?: string;
  disabled?: boolean;
  onToggle: () => void;
  /** The icon. */
  children: ReactNode;
}

/** An option of a query (Match Case, Whole Word, ...): a small icon button with its pressed state. It leaves the focus in the text box. */
export function QueryToggle({ on, title, label, disabled, onToggle, children }: QueryToggleProps) {
  return (
    <button
      type="button"
      className={`icon-btn xs query-toggle${on ? ' on' : ''}`}
      title={title}
      aria-label={label ?? title.split('\n')[0]}
      aria-pressed={on}
      disabled={disabled}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onToggle}
    >
      {children}
    </button>
  );
}

/** The three options every query has. */
export type MatchOption = 'caseSensitive' | 'wholeWord' | 'regex';

/** A toggle's tip, and its name when the tip says more (a key chord). */
export interface ToggleText {
  title: string;
  label?: string;
}

const MATCH_ICONS = { caseSensitive: CaseSensitive, wholeWord: WholeWord, regex: Regex } as const;
const MATCH_ORDER: readonly MatchOption[] = ['caseSensitive', 'wholeWord', 'regex'];

/** The three options, as a field shows them. */
export interface MatchToggleSet {
  /** Which options are on. */
  on: Readonly<Record<MatchOption, boolean>>;
  /** Each toggle's words, as the feature names them. */
  texts: Readonly<Record<MatchOption, ToggleText>>;
  onToggle: (option: MatchOption) => void;
}

/** One of a field's own options after the three (Find in Selection, Preserve Case, ...). */
export interface OwnToggle extends ToggleText {
  on: boolean;
  /** An icon of the set, or a glyph of the feature's own drawn at the same size. */
  icon: ComponentType<{ size?: number; 'aria-hidden'?: 'true' }>;
  disabled?: boolean;
  onToggle: () => void;
}

export interface QueryOptionsProps {
  /** Match Case, Whole Word and Regular Expression, when the field has them. */
  match?: MatchToggleSet;
  /** The field's own options, in order after the three. */
  own?: readonly OwnToggle[];
  iconSize?: number;
}

/**
 * The Preserve Case option of a replace field. `key` names its key chord in the
 * tip ("Alt+P"); `icon` gives a panel's own face for it.
 */
export function preserveCaseToggle(on: boolean, onToggle: () => void, extra: { key?: string; icon?: OwnToggle['icon'] } = {}): OwnToggle {
  const name = extra.key ? `Preserve Case (${extra.key})` : 'Preserve Case';
  return {
    on,
    title: `${name}\nFOO → BAR, Foo → Bar, foo → bar`,
    label: extra.key ? 'Preserve Case' : undefined,
    icon: extra.icon ?? CaseUpper,
    onToggle,
  };
}

/**
 * The option toggles of a query field, the one place they are laid out: Match
 * Case, Whole Word and Regular Expression in that order, then the field's own.
 */
export function QueryOptions({ match, own = [], iconSize = 15 }: QueryOptionsProps) {
  return (
    <>
      {match
        ? MATCH_ORDER.map((option) => {
            const Icon = MATCH_ICONS[option];
            const text = match.texts[option];
            return (
              <QueryToggle key={option} on={match.on[option]} title={text.title} label={text.label} onToggle={() => match.onToggle(option)}>
                <Icon size={iconSize} aria-hidden="true" />
              </QueryToggle>
            );
          })
        : null}
      {own.map(({ icon: Icon, ...toggle }) => (
        <QueryToggle key={toggle.title} on={toggle.on} title={toggle.title} label={toggle.label} disabled={toggle.disabled} onToggle={toggle.onToggle}>
          <Icon size={iconSize} aria-hidden="true" />
        </QueryToggle>
      ))}
    </>
  );
}

export interface ReplaceExpanderProps {
  open: boolean;
  onToggle: () => void;
  /** The tips when closed and when open. */
  titles: { show: string; hide: string };
  /** The name when closed, when the tip says more (a key chord). */
  showLabel?: string;
}

/** The chevron before a query field that shows and hides its replace row. It leaves the focus where it is. */
export function ReplaceExpander({ open, onToggle, titles, showLabel }: ReplaceExpanderProps) {
  return (
    <button
      type="button"
      className="icon-btn xs find-expand"
      title={open ? titles.hide : titles.show}
      aria-label={open ? titles.hide : (showLabel ?? titles.show)}
      aria-expanded={open}
      onMouseDown={(e) => e.preventDefault()}
      onClick={onToggle}
    >
      {open ? <ChevronDown size={14} aria-hidden="true" /> : <ChevronRight size={14} aria-hidden="true" />}
    </button>
  );
}

export interface FindStepsProps {
  /** The words of the two buttons, as the bar names them (with their keys). */
  previous: ToggleText;
  next: ToggleText;
  /** Nothing to step to. */
  disabled: boolean;
  onStep: (forward: boolean) => void;
  /** The bar's close button, after the two. */
  close: ToggleText & { onClose: () => void };
}

/** A find bar's Previous and Next buttons, which leave the focus in the field, and its Close button. */
export function FindSteps({ previous, next, disabled, onStep, close }: FindStepsProps) {
  const step = (text: ToggleText, forward: boolean) => (
    <button
      type="button"
      className="icon-btn xs"
      title={text.title}
      aria-label={text.label ?? text.title}
      disabled={disabled}
      onMouseDown={(e) => e.preventDefault()}
      onClick={() => onStep(forward)}
    >
      {forward ? <ArrowDown size={14} aria-hidden="true" /> : <ArrowUp size={14} aria-hidden="true" />}
    </button>
  );
  return (
    <>
      {step(previous, false)}
      {step(next, true)}
      <button type="button" className="icon-btn xs" title={close.title} aria-label={close.label ?? close.title} onClick={close.onClose}>
        <X size={14} aria-hidden="true" />
      </button>
    </>
  );
}
