// The controls of the setting rows: switch, choice buttons, number and text fields,
// and the two small buttons that put back the previous or the default value.

import { useEffect, useState, type KeyboardEvent } from 'react';
import { commitNumber, valueText } from './rows';

export function Switch({ on, label, onChange }: { on: boolean; label: string; onChange: (on: boolean) => void }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      className={`pref-switch${on ? ' on' : ''}`}
      onClick={() => onChange(!on)}
    >
      <span className="pref-switch-knob" />
    </button>
  );
}

export function Choice({
  value,
  options,
  label,
  onChange,
}: {
  value: string;
  options: ReadonlyArray<{ value: string; label: string }>;
  label: string;
  onChange: (value: string) => void;
}) {
  const at = options.findIndex((o) => o.value === value);
  const onKey = (e: KeyboardEvent) => {
    const step = e.key === 'ArrowLeft' || e.key === 'ArrowUp' ? -1 : e.key === 'ArrowRight' || e.key === 'ArrowDown' ? 1 : 0;
    if (step === 0) return;
    e.preventDefault();
    const next = options[(Math.max(at, 0) + step + options.length) % options.length];
    onChange(next.value);
    const group = e.currentTarget as HTMLElement;
    requestAnimationFrame(() => group.querySelector<HTMLElement>('[aria-checked="true"]')?.focus());
  };
  return (
    <div className="pref-choice" role="radiogroup" aria-label={label} onKeyDown={onKey}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          tabIndex={o.value === value || (at < 0 && o === options[0]) ? 0 : -1}
          className={o.value === value ? 'pressed' : ''}
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function NumberField({
  value,
  min,
  max,
  label,
  onChange,
}: {
  value: number;
  min: number;
  max: number;
  label: string;
  onChange: (value: number) => void;
}) {
  const [text, setText] = useState(String(value));
  const [clamped, setClamped] = useState(false);
  useEffect(() => setText(String(value)), [value]);
  const commit = () => {
    const outcome = commitNumber(text, min, max);
    if (outcome.kind === 'revert') {
      setText(String(value));
      setClamped(false);
      return;
    }
    setClamped(outcome.clamped);
    setText(String(outcome.value));
    if (outcome.value !== value) onChange(outcome.value);
  };
  return (
    <input
      className={`pref-number${clamped ? ' invalid' : ''}`}
      aria-label={label}
      aria-invalid={clamped}
      inputMode="numeric"
      value={text}
      title={clamped ? `Clamped to ${min}–${max}` : `${min}–${max}`}
      onChange={(e) => {
        setText(e.target.value);
        setClamped(false);
      }}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
      }}
    />
  );
}

export function TextField({
  value,
  label,
  placeholder,
  title,
  onCommit,
}: {
  value: string;
  label: string;
  placeholder?: string;
  title?: string;
  onCommit: (text: string) => void;
}) {
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  const commit = () => {
    if (text !== value) onCommit(text);
  };
  return (
    <input
      className="pref-text"
      aria-label={label}
      value={text}
      placeholder={placeholder}
      title={title}
      spellCheck={false}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') commit();
        if (e.key === 'Escape') {
          e.stopPropagation();
          setText(value);
        }
      }}
    />
  );
}

/** "Use previous setting" and "Restore default" of one row. */
export function RowResets({
  value,
  previous,
  hasPrevious,
  defaultValue,
  same,
  apply,
}: {
  value: unknown;
  previous: unknown;
  hasPrevious: boolean;
  defaultValue: unknown;
  same: (a: unknown, b: unknown) => boolean;
  apply: (value: unknown) => void;
}) {
  const canPrevious = hasPrevious && !same(previous, value);
  const canDefault = !same(value, defaultValue);
  return (
    <span className="pref-resets">
      <button
        type="button"
        className="icon-btn xs"
        aria-label="Use previous setting"
        disabled={!canPrevious}
        title={canPrevious ? `Use previous setting (${valueText(previous)})` : 'No previous setting yet'}
        onClick={() => apply(previous)}
      >
        ↶
      </button>
      <button
        type="button"
        className="icon-btn xs"
        aria-label="Restore default"
        disabled={!canDefault}
        title={canDefault ? `Restore default (${valueText(defaultValue)})` : 'Already the default'}
        onClick={() => apply(defaultValue)}
      >
        ⟲
      </button>
    </span>
  );
}
