// The Keyboard Shortcuts tab: every command with its keys, searched, sorted and
// narrowed to the changed ones; a row's keys are changed by pressing them, checked
// by the registry's rules, and stored as differences from the defaults.

import { Fragment, useEffect, useMemo, useRef, useState } from 'react';
import { displayKeys, filterShortcutList, listCommands, type CommandListing } from '../app/commands';
import { highlightMatches } from '../app/ui/highlight';
import { SelectControl } from '../app/ui/SelectControl';
import { askDialog } from '../core/dialogs';
import { appStore } from '../core/store';
import { isCustomized } from '../settings';
import { applySettings } from './apply';
import { plural } from './rows';
import { checkShortcut, keyStroke, nextCapture, restoreKeys, removeKeys, assignKeys, sortListing, type SortMode } from './shortcutRules';
import { useKeyCapture } from './useKeyCapture';
import { menuLetters } from './menuLetters';
import { SHORTCUTS_QUERY, takeOpeningQuery } from './shortcutsTab';
import { bus } from '../core/bus';
import type { DocumentRecord } from '../files';

const SORTS: ReadonlyArray<{ value: SortMode; label: string }> = [
  { value: 'category', label: 'By category' },
  { value: 'name', label: 'By name' },
  { value: 'keys', label: 'By keys' },
];

function useCommands(): CommandListing[] {
  const bindings = appStore((s) => s.settings.keybindings);
  return useMemo(() => listCommands(), [bindings]);
}

function KeyCap({ keys }: { keys: string }) {
  if (keys === '') return <span className="sc-none">None</span>;
  return (
    <span className="sc-keys">
      {keys.split(' ').map((chord, i) => (
        <kbd key={i}>{displayKeys(chord)}</kbd>
      ))}
    </span>
  );
}

function statusText(check: ReturnType<typeof checkShortcut> | null, strokes: readonly string[]): { text: string; error: boolean } {
  if (strokes.length === 0 || check === null) {
    return {
      text: 'Press the new keys. Enter accepts, Escape cancels, Backspace starts over; press a second combination for a two-key shortcut',
      error: false,
    };
  }
  if (!check.ok) return { text: check.error, error: true };
  if (check.conflicts.length === 0) return { text: 'Press Enter to assign, or a second combination for a two-key shortcut', error: false };
  const titles = check.conflicts.map((c) => c.title).join(', ');
  const those = check.conflicts.length === 1 ? 'that command' : 'those commands';
  return { text: `${strokes.join(' ')} is the shortcut of ${titles}. Assigning it here takes it away from ${those}`, error: false };
}

export function ShortcutsEditor({ visible }: { doc: DocumentRecord; visible: boolean }) {
  const commands = useCommands();
  const bindings = appStore((s) => s.settings.keybindings);
  const [query, setQuery] = useState(() => takeOpeningQuery());
  const [sort, setSort] = useState<SortMode>('category');
  const [changedOnly, setChangedOnly] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [strokes, setStrokes] = useState<string[]>([]);
  const search = useRef<HTMLInputElement>(null);

  useEffect(
    () =>
      bus.on<string>(SHORTCUTS_QUERY, (q) => {
        setQuery(q);
        setChangedOnly(false);
      }),
    [],
  );
  useEffect(() => {
    if (visible) search.current?.focus();
    else setEditing(null);
  }, [visible]);

  const changed = commands.filter((c) => isCustomized(c)).length;
  const listed = filterShortcutList(commands, query, changedOnly);
  const rows = sortListing(listed, sort);
  const total = filterShortcutList(commands, '', false).length;
  const editingCommand = commands.find((c) => c.id === editing) ?? null;
  const keys = strokes.join(' ');
  const check = editingCommand && strokes.length > 0 ? checkShortcut(keys, editingCommand.id, commands, menuLetters()) : null;

  const stop = () => {
    setEditing(null);
    setStrokes([]);
  };
  const assign = () => {
    if (!editingCommand || !check || !check.ok) return;
    applySettings({ keybindings: assignKeys(bindings, commands, editingCommand.id, keys, check.conflicts.map((c) => c.id)) });
    stop();
  };
  useKeyCapture(editing !== null, (e) => {
    const stroke = keyStroke(e);
    if (stroke === null) return;
    const step = nextCapture(strokes, stroke);
    if (step.kind === 'cancel') stop();
    else if (step.kind === 'accept') {
      if (check?.ok) assign();
    } else setStrokes(step.strokes);
  });
  const start = (id: string) => {
    setEditing(id);
    setStrokes([]);
  };
  const restoreAll = async () => {
    const yes = await askDialog(
      'Restore all keyboard shortcuts?',
      `${plural(changed, 'changed shortcut')} go back to the built-in keys.`,
      'Restore',
    );
    if (yes) applySettings({ keybindings: {} });
  };

  let lastCategory = '';
  const status = statusText(check, strokes);
  return (
    <div className="sc-tab">
      <div className="sc-toolbar">
        <div className="sc-search">
          <input
            ref={search}
            aria-label="Search commands or keys"
            placeholder="Search commands or keys"
            value={query}
            spellCheck={false}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape' && query !== '') {
                e.stopPropagation();
                setQuery('');
              }
            }}
          />
          {query !== '' && (
            <button type="button" className="icon-btn xs" aria-label="Clear search" title="Clear search" onClick={() => setQuery('')}>
              ×
            </button>
          )}
        </div>
        <SelectControl className="pref-select" size="sm" title="Sort shortcuts" value={sort} options={SORTS} onChange={setSort} />
        <button type="button" className={`btn${changedOnly ? ' btn-pressed' : ''}`} aria-pressed={changedOnly} onClick={() => setChangedOnly(!changedOnly)}>
          {changed > 0 ? `Changed only (${changed})` : 'Changed only'}
        </button>
        <button
          type="button"
          className="btn"
          disabled={changed === 0}
          title={changed === 0 ? 'Every shortcut is the built-in one' : 'Put every shortcut back to its built-in keys'}
          onClick={() => void restoreAll()}
        >
          Restore all
        </button>
      </div>
      <div className="sc-list" role="list">
        {rows.map((c) => {
          const head = sort === 'category' && c.category !== lastCategory;
          lastCategory = c.category;
          const isEditing = editing === c.id;
          const custom = isCustomized(c);
          return (
            <Fragment key={c.id}>
              {head && <div className="sc-group">{c.category}</div>}
              <div
                role="listitem"
                data-command={c.id}
                className={`sc-row${custom ? ' changed' : ''}${isEditing ? ' editing' : ''}`}
                onDoubleClick={() => start(c.id)}
                onBlur={(e) => {
                  if (isEditing && !e.currentTarget.contains(e.relatedTarget as Node | null)) stop();
                }}
              >
                <div className="sc-title">
                  <span>{highlightMatches(sort === 'category' ? c.title : `${c.category}: ${c.title}`, query)}</span>
                  {isEditing && <span className={`sc-status${status.error ? ' error' : ''}`}>{status.text}</span>}
                </div>
                {isEditing ? (
                  <div className="sc-capture">
                    <span className="sc-capture-box" tabIndex={0} ref={(el) => el?.focus()}>
                      {strokes.length === 0 ? 'Press keys…' : <KeyCap keys={keys} />}
                    </span>
                    <button
                      type="button"
                      className="btn btn-primary"
                      disabled={!check?.ok}
                      title={check ? (check.ok ? '' : check.error) : 'Press the new keys first'}
                      onClick={assign}
                    >
                      Assign
                    </button>
                    <button type="button" className="btn" onClick={stop}>
                      Cancel
                    </button>
                  </div>
                ) : (
                  <div className="sc-actions">
                    <KeyCap keys={c.keys} />
                    <button type="button" className="icon-btn xs" aria-label="Change shortcut" title="Change shortcut" onClick={() => start(c.id)}>
                      ✎
                    </button>
                    <button
                      type="button"
                      className="icon-btn xs"
                      aria-label="Remove shortcut"
                      disabled={c.keys === ''}
                      title={c.keys === '' ? 'No shortcut to remove' : 'Remove shortcut'}
                      onClick={() => applySettings({ keybindings: removeKeys(bindings, commands, c.id) })}
                    >
                      ⌫
                    </button>
                    <button
                      type="button"
                      className="icon-btn xs"
                      aria-label="Restore default"
                      disabled={!custom}
                      title={custom ? `Restore default (${c.defaultKeys === '' ? 'none' : c.defaultKeys})` : 'Already the default'}
                      onClick={() => applySettings({ keybindings: restoreKeys(bindings, commands, c.id) })}
                    >
                      ⟲
                    </button>
                  </div>
                )}
              </div>
            </Fragment>
          );
        })}
      </div>
      <div className="sc-footer">
        {!changedOnly && query.trim() === '' ? `${total} commands` : `${rows.length} of ${total} commands`}
        {' · '}
        {changed === 0 ? 'none changed' : `${changed} changed`}
        {' · double-click a row to change it'}
      </div>
    </div>
  );
}
