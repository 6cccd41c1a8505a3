// The Settings side panel: every setting as a row with its control, filtered by
// text or narrowed to the changed ones, in collapsible sections reached by chips
// and a table of contents.

import { useEffect, useRef, useState, type ReactNode } from 'react';
import { isPanelShown } from '../app/panels';
import { highlightMatches } from '../app/ui/highlight';
import { appStore } from '../core/store';
import { DEFAULT_SETTINGS, type Settings } from '../settings';
import { applySettings } from './apply';
import { Choice, NumberField, RowResets, Switch, TextField } from './controls';
import {
  emptyText,
  matchesFilter,
  modifiedCount,
  normalFilter,
  ROWS,
  rowVisible,
  sameValue,
  SECTIONS,
  textOf,
  type Row,
  type Section,
  type SectionId,
} from './rows';
import {
  clearHistory,
  FolderPicker,
  fontHint,
  FontPicker,
  HistoryLimit,
  openSettingsFolder,
  resetAll,
  RestartServers,
  ServerRows,
  ShellChoice,
  shortcutCounts,
  ShortcutsSummary,
  shownServers,
  TrustedFolders,
  useShellHint,
} from './specialRows';
import { usePageScroll, useCollapsed } from './usePageLayout';

interface View {
  s: Settings;
  filter: string;
  modifiedOnly: boolean;
}

function Control({ row, s }: { row: Row; s: Settings }): ReactNode {
  const key = row.key;
  const set = (value: unknown) => key && applySettings({ [key]: value } as Partial<Settings>);
  const c = row.control;
  switch (c.kind) {
    case 'switch':
      return <Switch on={s[key as keyof Settings] === true} label={row.label} onChange={set} />;
    case 'choice':
      return <Choice value={String(s[key as keyof Settings])} options={c.options} label={row.label} onChange={set} />;
    case 'number':
      return <NumberField value={s[key as keyof Settings] as number} min={c.min} max={c.max} label={row.label} onChange={set} />;
    case 'text':
      return (
        <TextField
          value={s.terminalCustom}
          label={row.label}
          placeholder={'"C:\\msys64\\usr\\bin\\bash.exe" --login -i'}
          onCommit={(text) => set(text)}
        />
      );
    case 'font':
      return <FontPicker s={s} />;
    case 'folder':
      return <FolderPicker row={row} s={s} />;
    case 'shell':
      return <ShellChoice s={s} />;
    case 'history':
      return <HistoryLimit s={s} />;
    case 'action':
      switch (c.action) {
        case 'clearHistory':
          return (
            <button type="button" className="btn" onClick={() => void clearHistory()}>
              Clear…
            </button>
          );
        case 'restartServers':
          return <RestartServers />;
        case 'openFolder':
          return (
            <button type="button" className="btn" onClick={() => void openSettingsFolder()}>
              Open
            </button>
          );
        case 'resetAll':
          return (
            <button type="button" className="btn btn-danger" onClick={() => void resetAll()}>
              Reset all…
            </button>
          );
        default:
          return null;
      }
    default:
      return null;
  }
}

function Explanation({ label, text }: { label: string; text: string }) {
  const [open, setOpen] = useState(false);
  if (text === '') return null;
  return (
    <>
      <button type="button" className="icon-btn xs pref-info" aria-label={`About ${label}`} aria-expanded={open} onClick={() => setOpen(!open)}>
        i
      </button>
      {open && <span className="pref-explanation">{text}</span>}
    </>
  );
}

function SettingRow({ row, view }: { row: Row; view: View }) {
  const { s, filter } = view;
  const prevSettings = appStore((st) => st.prevSettings);
  const shell = useShellHint(s);
  let hint = textOf(row.hint, s);
  let explanation = textOf(row.explanation, s);
  if (row.control.kind === 'font') hint = fontHint(s.fontFamily) ?? hint;
  if (row.control.kind === 'shell') ({ hint, explanation } = shell);
  const key = row.key;
  const modified = key !== undefined && !sameValue(s[key], DEFAULT_SETTINGS[key]);
  const wide = row.control.kind === 'folder' || row.control.kind === 'font' || row.control.kind === 'text';
  return (
    <div className={`pref-row${modified ? ' modified' : ''}${wide ? ' wide' : ''}`} data-row={row.id}>
      <div className="pref-label-block">
        <span className="pref-label">
          {highlightMatches(row.label, filter)}
          <Explanation label={row.label} text={explanation} />
        </span>
        {hint !== '' && <span className="pref-hint">{highlightMatches(hint, filter)}</span>}
      </div>
      <div className="pref-control">
        <Control row={row} s={s} />
        {key !== undefined && row.control.kind !== 'action' && (
          <RowResets
            value={s[key]}
            previous={prevSettings[key]}
            hasPrevious={key in prevSettings}
            defaultValue={DEFAULT_SETTINGS[key]}
            same={sameValue}
            apply={(value) => applySettings({ [key]: structuredClone(value) } as Partial<Settings>)}
          />
        )}
      </div>
    </div>
  );
}

/** The rows of a section that show, as elements; empty when none does. */
function sectionRows(section: Section, view: View): ReactNode[] {
  const { s, filter, modifiedOnly } = view;
  const out: ReactNode[] = [];
  let group: string | undefined;
  const add = (row: Row, node: ReactNode) => {
    if (row.group !== group) {
      group = row.group;
      if (group) out.push(<div key={`g-${group}`} className="pref-group">{group}</div>);
    }
    out.push(node);
  };
  for (const row of ROWS) {
    if (row.section !== section.id) continue;
    if (row.control.kind === 'action' && row.control.action === 'trusted') {
      const folders = appStore.getState().trustedFolders;
      const matching = matchesFilter(row, s, filter) && !modifiedOnly;
      if (matching && (folders.length > 0 || !s.trustAllFolders)) add(row, <TrustedFolders key={row.id} s={s} filter={filter} />);
      continue;
    }
    if (row.control.kind === 'shortcuts') {
      const own = matchesFilter(row, s, filter);
      const { changed, matching } = shortcutCounts(filter);
      const shows = (own || matching > 0) && (!modifiedOnly || changed > 0);
      if (shows) {
        add(
          row,
          <div key={row.id} className={`pref-row${changed > 0 ? ' modified' : ''}`} data-row={row.id}>
            <div className="pref-label-block">
              <span className="pref-label">{highlightMatches(row.label, filter)}</span>
            </div>
            <div className="pref-control">
              <ShortcutsSummary filter={filter} ownMatch={own} />
            </div>
          </div>,
        );
      }
      continue;
    }
    if (rowVisible(row, s, view)) add(row, <SettingRow key={row.id} row={row} view={view} />);
    if (row.id === 'lspEnabled' && shownServers(s, filter, modifiedOnly).length > 0) {
      out.push(<ServerRows key="servers" s={s} filter={filter} modifiedOnly={modifiedOnly} />);
    }
  }
  return out;
}

export function SettingsPage() {
  const s = appStore((st) => st.settings);
  appStore((st) => st.trustedFolders);
  const shown = appStore((st) => isPanelShown(st, 'settings'));
  const [filter, setFilter] = useState('');
  const [modifiedOnly, setModifiedOnly] = useState(false);
  const { collapsed, toggle, expand } = useCollapsed();
  const filterRef = useRef<HTMLInputElement>(null);
  const view: View = { s, filter, modifiedOnly };
  const narrowing = normalFilter(filter) !== '' || modifiedOnly;
  const sections = SECTIONS.map((section) => ({ section, rows: sectionRows(section, view) })).filter((x) => x.rows.length > 0);
  const { listRef, barRef, current, scrollTo } = usePageScroll(sections.map((x) => x.section.id));
  const count = modifiedCount(s);

  useEffect(() => {
    if (!shown) return;
    listRef.current?.scrollTo({ top: 0 });
    filterRef.current?.focus();
  }, [shown, listRef]);

  const go = (id: SectionId) => {
    expand(id);
    requestAnimationFrame(() => scrollTo(id));
  };

  return (
    <div className="pref-page">
      <div className="sidebar-header">
        <span className="sidebar-title">Settings</span>
      </div>
      <div className="pref-bar" ref={barRef}>
        <div className="pref-filter">
          <input
            ref={filterRef}
            aria-label="Filter settings"
            placeholder="Filter settings"
            value={filter}
            spellCheck={false}
            onChange={(e) => setFilter(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Escape' && filter !== '') {
                e.stopPropagation();
                setFilter('');
              }
            }}
          />
          {filter !== '' && (
            <button type="button" className="icon-btn xs" aria-label="Clear filter" title="Clear filter" onClick={() => setFilter('')}>
              ×
            </button>
          )}
          <button
            type="button"
            className={`btn pref-modified${modifiedOnly ? ' btn-pressed' : ''}`}
            aria-pressed={modifiedOnly}
            title={modifiedOnly ? 'Show every setting' : 'Show only the settings you changed from their defaults'}
            onClick={() => setModifiedOnly(!modifiedOnly)}
          >
            {`Modified (${count})`}
          </button>
        </div>
        <div className="pref-chips" role="tablist">
          {sections.map(({ section }) => (
            <button
              key={section.id}
              type="button"
              role="tab"
              aria-selected={current === section.id}
              className={`pref-chip${current === section.id ? ' current' : ''}`}
              data-chip={section.id}
              onClick={() => go(section.id)}
            >
              {section.short}
            </button>
          ))}
        </div>
      </div>
      <div className="pref-body">
        <nav className="pref-contents" aria-label="Contents">
          {sections.map(({ section }) => (
            <button key={section.id} type="button" className={current === section.id ? 'current' : ''} onClick={() => go(section.id)}>
              {section.title}
            </button>
          ))}
        </nav>
        <div className="pref-list" ref={listRef}>
          {sections.length === 0 && <div className="pref-empty">{emptyText({ filter, modifiedOnly })}</div>}
          {sections.map(({ section, rows }) => {
            const closed = collapsed.has(section.id) && !narrowing;
            return (
              <section key={section.id} className="pref-section" data-section={section.id}>
                <button type="button" className="pref-section-head" aria-expanded={!closed} onClick={() => toggle(section.id)}>
                  <span className="pref-caret">{closed ? '▸' : '▾'}</span>
                  {section.title}
                </button>
                {!closed && rows}
              </section>
            );
          })}
        </div>
      </div>
    </div>
  );
}
