// Pieces both JSON trees draw: the kind icons, the key label, the path-format picker,
// the rows' copy buttons and the copy messages.

import { Braces, Brackets, CircleSlash, Copy, Hash, Link, Quote, ToggleLeft } from 'lucide-react';
import { writeText } from '../core/shell';
import { appStore } from '../core/store';
import { pathFormats, type JsonNodeType, type PathFormat } from './parser';
import { valuePreview } from './cursor';

export function KindIcon({ kind }: { kind: JsonNodeType }) {
  const props = { size: 13, 'aria-hidden': true, className: `json-kind json-kind-${kind}` } as const;
  switch (kind) {
    case 'object':
      return <Braces {...props} />;
    case 'array':
      return <Brackets {...props} />;
    case 'string':
      return <Quote {...props} />;
    case 'number':
      return <Hash {...props} />;
    case 'boolean':
      return <ToggleLeft {...props} />;
    case 'null':
      return <CircleSlash {...props} />;
  }
}

/** The label of a row's key: an index, a name, or a quoted empty text. */
export function keyLabel(key: string | number | null): { text: string; index: boolean } {
  if (typeof key === 'number') return { text: String(key), index: true };
  if (key === '') return { text: '""', index: false };
  return { text: key ?? '', index: false };
}

export function PathFormatPicker({ value, onChange }: { value: PathFormat; onChange: (f: PathFormat) => void }) {
  return (
    <select
      className="json-path-format"
      title="Path format used when copying"
      aria-label="Path format used when copying"
      value={value}
      onChange={(e) => onChange(e.target.value as PathFormat)}
    >
      {pathFormats.map((f) => (
        <option key={f.id} value={f.id}>
          {f.label} — {f.example}
        </option>
      ))}
    </select>
  );
}

export function copyPath(path: string, pointerRoot: boolean): void {
  void writeText(path).catch(() => undefined);
  appStore
    .getState()
    .toast(pointerRoot ? 'Copied root pointer: "" (empty string)' : `Copied path: ${path}`, 'success', 2200);
}

export function copyValue(value: string): void {
  void writeText(value).catch(() => undefined);
  appStore.getState().toast(`Copied value: ${valuePreview(value)}`, 'success', 1800);
}

const ROW_ACTIONS = {
  copyValue: { title: 'Copy value (Ctrl+C)', label: 'Copy value', Icon: Copy },
  copyPath: { title: 'Copy path (Ctrl+Shift+C)', label: 'Copy path', Icon: Link },
} as const;

/** A row's copy button, shown on hover; its press is the button's alone, not the row's. */
export function RowAction({ action, onPress }: { action: keyof typeof ROW_ACTIONS; onPress: () => void }) {
  const { title, label, Icon } = ROW_ACTIONS[action];
  return (
    <button
      type="button"
      className="icon-btn xs"
      title={title}
      aria-label={label}
      onClick={(e) => {
        e.stopPropagation();
        onPress();
      }}
    >
      <Icon size={12} aria-hidden />
    </button>
  );
}
