// The step editor of the selected macro: each step numbered, typed text edited in place,
// key steps captured again from the next key press, steps moved and deleted, new steps
// appended. Every change marks the macro unsaved.

import { ArrowDown, ArrowUp, Keyboard, Pencil, Plus, Trash2, Type } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { displayKeys, eventKeys, getCommand } from '../app/commands';
import type { MacroStep } from './state';

const MODIFIER_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock', 'Dead', 'Process']);

/** A step as the step editor shows it. */
export function editorStepText(step: MacroStep): string {
  if (step.type === 'input') return `Type ${JSON.stringify(step.text)}`;
  if (step.type === 'command') return `Command: ${getCommand(step.id)?.title ?? step.id}`;
  const keys = eventKeys({ key: step.key, code: step.code, ctrlKey: step.ctrl, metaKey: step.meta, altKey: step.alt, shiftKey: step.shift });
  return displayKeys(keys ?? step.key);
}

interface Props {
  steps: MacroStep[];
  onChange: (steps: MacroStep[]) => void;
}

type Editing = { index: number; kind: 'text'; draft: string } | { index: number; kind: 'key' } | null;

function keyStepFrom(e: KeyboardEvent | React.KeyboardEvent): MacroStep {
  return { type: 'key', key: e.key, code: e.code, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey, meta: e.metaKey };
}

export function StepEditor({ steps, onChange }: Props) {
  const [editing, setEditing] = useState<Editing>(null);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.focus(), [editing?.index, editing?.kind]);

  const replace = (i: number, step: MacroStep) => onChange(steps.map((s, j) => (j === i ? step : s)));
  const move = (i: number, by: -1 | 1) => {
    const next = [...steps];
    [next[i], next[i + by]] = [next[i + by], next[i]];
    onChange(next);
  };
  const remove = (i: number) => onChange(steps.filter((_s, j) => j !== i));

  return (
    <div className="macro-steps">
      {steps.length === 0 && <p className="macro-note">No steps. Add a text or key step below.</p>}
      <ol className="macro-step-list">
        {steps.map((step, i) => (
          <li key={i} className="macro-step">
            <span className="macro-step-number">{i + 1}.</span>
            {editing?.index === i && editing.kind === 'text' ? (
              <span className="macro-step-edit">
                <input
                  ref={field}
                  className="macro-field"
                  aria-label="Step text"
                  value={editing.draft}
                  onChange={(e) => setEditing({ ...editing, draft: e.target.value })}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') {
                      replace(i, { type: 'input', text: editing.draft });
                      setEditing(null);
                    } else if (e.key === 'Escape') setEditing(null);
                    e.stopPropagation();
                  }}
                />
                <button type="button" className="btn btn-primary" onClick={() => (replace(i, { type: 'input', text: editing.draft }), setEditing(null))}>
                  Apply
                </button>
                <button type="button" className="btn" onClick={() => setEditing(null)}>
                  Cancel
                </button>
              </span>
            ) : editing?.index === i && editing.kind === 'key' ? (
              <input
                ref={field}
                className="macro-field capture"
                readOnly
                placeholder="Press the new key combination… (Esc cancels)"
                aria-label="Press the new key combination… (Esc cancels)"
                onBlur={() => setEditing(null)}
                onKeyDown={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  if (e.key === 'Escape') return setEditing(null);
                  if (MODIFIER_KEYS.has(e.key)) return;
                  replace(i, keyStepFrom(e));
                  setEditing(null);
                }}
              />
            ) : (
              <span className={`macro-step-text step-${step.type}`} title={editorStepText(step)}>
                {editorStepText(step)}
              </span>
            )}
            <span className="macro-step-tools">
              {step.type === 'input' && (
                <button type="button" className="icon-btn xs" title="Edit text" aria-label="Edit text" onClick={() => setEditing({ index: i, kind: 'text', draft: step.text })}>
                  <Pencil size={12} />
                </button>
              )}
              {step.type === 'key' && (
                <button type="button" className="icon-btn xs" title="Re-capture key" aria-label="Re-capture key" onClick={() => setEditing({ index: i, kind: 'key' })}>
                  <Keyboard size={12} />
                </button>
              )}
              <button type="button" className="icon-btn xs" title="Move up" aria-label="Move up" disabled={i === 0} onClick={() => move(i, -1)}>
                <ArrowUp size={12} />
              </button>
              <button type="button" className="icon-btn xs" title="Move down" aria-label="Move down" disabled={i === steps.length - 1} onClick={() => move(i, 1)}>
                <ArrowDown size={12} />
              </button>
              <button type="button" className="icon-btn xs" title="Delete step" aria-label="Delete step" onClick={() => remove(i)}>
                <Trash2 size={12} />
              </button>
            </span>
          </li>
        ))}
      </ol>
      <div className="macro-add">
        <button
          type="button"
          className="btn"
          title="Append a typed-text step"
          onClick={() => {
            onChange([...steps, { type: 'input', text: '' }]);
            setEditing({ index: steps.length, kind: 'text', draft: '' });
          }}
        >
          <Type size={12} aria-hidden="true" /> <Plus size={10} aria-hidden="true" /> Text
        </button>
        <button
          type="button"
          className="btn"
          title="Append a key-press step"
          onClick={() => {
            onChange([...steps, { type: 'key', key: 'Enter', code: 'Enter', ctrl: false, shift: false, alt: false, meta: false }]);
            setEditing({ index: steps.length, kind: 'key' });
          }}
        >
          <Keyboard size={12} aria-hidden="true" /> <Plus size={10} aria-hidden="true" /> Key
        </button>
      </div>
    </div>
  );
}
