// The API Requests side panel: the saved-request picker, the request form (method,
// address, header rows with secret values, body), the send line with its status, and the
// Save section.

import { Braces, ChevronDown, Eye, EyeOff, KeyRound, Pencil, Plus, RefreshCw, Send, Square, Trash2, X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { appStore } from '../core/store';
import {
  cancelRequest,
  deleteSavedRequest,
  formModified,
  jsonResponseTab,
  jsonToolsTip,
  newRequest,
  renameSavedRequest,
  saveRequest,
  selectSavedRequest,
  sendRequest,
  loadSavedRequests,
  showResponseInJson,
} from './actions';
import { emptyRow, isBodyMethod, METHODS, renameRow, retypeRow, statusClass, toggleSecret, ACCOUNT_WORDS } from './request';
import { apiState, updateRow, useApiRequests } from './store';
import './http.css';

const BODY_PLACEHOLDER = '{\n  "name": "Ada",\n  "active": true\n}';

export function ApiPanel() {
  const running = useApiRequests((s) => s.running);
  const onKeyDown = (e: KeyboardEvent<HTMLElement>) => {
    if (e.key === 'Enter' && e.ctrlKey && !e.altKey && !e.shiftKey) {
      e.preventDefault();
      e.stopPropagation();
      if (running === null) void sendRequest();
    }
  };
  return (
    <div className="api-panel" data-api-keys onKeyDown={onKeyDown}>
      <div className="sidebar-header">
        <span className="sidebar-title">API Requests</span>
        <span className="api-header-gap" />
        <button type="button" className="icon-btn xs" title="New request" aria-label="New request" onClick={() => void newRequest()}>
          <Plus size={15} aria-hidden="true" />
        </button>
        <button
          type="button"
          className="icon-btn xs"
          title="Reload saved requests"
          aria-label="Reload saved requests"
          onClick={() => void loadSavedRequests()}
        >
          <RefreshCw size={14} aria-hidden="true" />
        </button>
      </div>
      <div className="api-body">
        <SavedPicker />
        <RequestForm />
        <SendLine />
        <SaveSection />
      </div>
    </div>
  );
}

function SavedPicker() {
  // The whole state: the modified mark follows every edit of the form.
  const { saved, selected } = useApiRequests();
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [newName, setNewName] = useState('');
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const found = saved.find((r) => r.path === selected) ?? null;
  const modified = formModified();
  const label = found ? `${found.draft.method} ${found.name}` : selected ? 'Saved request' : 'New request';
  const mark = modified && (found || !selected) ? ' •' : '';
  const tip = found ? `${found.name}\n${found.description}` : 'Saved requests: load, rename or delete one';
  const rows: Array<string | null> = [null, ...saved.map((r) => r.path)];

  // The list takes the keys once it opens (and again after a rename ends).
  useEffect(() => {
    if (open && renaming === null) list.current?.focus();
  }, [open, renaming]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', onDown);
    return () => document.removeEventListener('pointerdown', onDown);
  }, [open]);

  const openList = () => {
    setActive(Math.max(0, rows.indexOf(selected)));
    setOpen(true);
  };
  const choose = (path: string | null) => {
    setOpen(false);
    void selectSavedRequest(path);
  };
  const onButtonKey = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (!open && (e.key === 'ArrowDown' || e.key === 'Enter' || e.key === ' ')) {
      e.preventDefault();
      openList();
    }
  };
  const onListKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (renaming) return;
    const path = rows[active];
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const step = e.key === 'ArrowDown' ? 1 : -1;
      setActive((active + step + rows.length) % rows.length);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      choose(path ?? null);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
    } else if (e.key === 'F2' && path) {
      e.preventDefault();
      startRename(path);
    } else if (e.key === 'Delete' && path) {
      e.preventDefault();
      void deleteSavedRequest(path);
    }
  };
  const startRename = (path: string) => {
    setRenaming(path);
    setNewName(saved.find((r) => r.path === path)?.name ?? '');
  };
  const finishRename = (keep: boolean) => {
    const path = renaming;
    setRenaming(null);
    if (!keep && path) void renameSavedRequest(path, newName);
  };
  return (
    <div className="api-picker" ref={root}>
      <button
        type="button"
        className="api-picker-button"
        title={tip}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => (open ? setOpen(false) : openList())}
        onKeyDown={onButtonKey}
      >
        <span className="api-picker-label">
          {label}
          {mark}
        </span>
        <span className="api-picker-count">{saved.length}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <div className="api-picker-list" role="listbox" aria-label="Saved requests" tabIndex={-1} onKeyDown={onListKey} ref={list}>
          <div
            role="option"
            aria-selected={selected === null}
            className={`api-picker-row${active === 0 ? ' active' : ''}`}
            onMouseEnter={() => setActive(0)}
            onClick={() => choose(null)}
          >
            <Plus size={13} aria-hidden="true" />
            <span className="api-row-name">New request</span>
          </div>
          {saved.length === 0 && (
            <div className="api-picker-empty">No saved requests yet. Fill in a request, give it a name below and click Save.</div>
          )}
          {saved.map((r, i) => (
            <div
              key={r.path}
              role="option"
              aria-selected={selected === r.path}
              className={`api-picker-row${active === i + 1 ? ' active' : ''}`}
              onMouseEnter={() => setActive(i + 1)}
              onClick={() => renaming !== r.path && choose(r.path)}
            >
              <span className="api-row-method">{r.draft.method}</span>
              {renaming === r.path ? (
                <span className="api-rename" onClick={(e) => e.stopPropagation()}>
                  <input
                    className="input"
                    aria-label={`New name for ${r.name}`}
                    value={newName}
                    autoFocus
                    onChange={(e) => setNewName(e.target.value)}
                    onKeyDown={(e) => {
                      if (e.key === 'Enter') {
                        e.preventDefault();
                        finishRename(false);
                      } else if (e.key === 'Escape') {
                        e.preventDefault();
                        e.stopPropagation();
                        finishRename(true);
                      }
                    }}
                  />
                  <button type="button" className="icon-btn xs" title="Rename (Enter)" onClick={() => finishRename(false)}>
                    <Pencil size={13} aria-hidden="true" />
                  </button>
                  <button type="button" className="icon-btn xs" title="Keep the old name (Escape)" onClick={() => finishRename(true)}>
                    <X size={13} aria-hidden="true" />
                  </button>
                </span>
              ) : (
                <>
                  <span className="api-row-text">
                    <span className="api-row-name">{r.name}</span>
                    {r.description && <span className="api-row-description">{r.description}</span>}
                  </span>
                  <button
                    type="button"
                    className="icon-btn xs"
                    title={`Rename "${r.name}" (F2)`}
                    onClick={(e) => {
                      e.stopPropagation();
                      startRename(r.path);
                    }}
                  >
                    <Pencil size={13} aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    className="icon-btn xs"
                    title={`Delete "${r.name}" (Delete): moves it to the Trash`}
                    onClick={(e) => {
                      e.stopPropagation();
                      void deleteSavedRequest(r.path);
                    }}
                  >
                    <Trash2 size={13} aria-hidden="true" />
                  </button>
                </>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function RequestForm() {
  const draft = useApiRequests((s) => s.draft);
  const revealed = useApiRequests((s) => s.revealed);
  const running = useApiRequests((s) => s.running);
  const set = (patch: Partial<typeof draft>) => apiState().set({ draft: { ...apiState().draft, ...patch } });
  const removeRow = (index: number) => {
    const rows = draft.headers.filter((_, i) => i !== index);
    // Removing a row hides every revealed value again.
    apiState().set({ draft: { ...draft, headers: rows.length ? rows : [emptyRow()] }, revealed: [] });
  };
  const toggleReveal = (index: number) => {
    const shown = revealed.includes(index);
    apiState().set({ revealed: shown ? revealed.filter((i) => i !== index) : [...revealed, index] });
  };
  return (
    <section className="api-section" aria-label="Request">
      <div className="api-address">
        <select className="input api-method" title="Method" value={draft.method} onChange={(e) => set({ method: e.target.value })}>
          {METHODS.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </select>
        <input
          className="input api-url"
          aria-label="URL"
          placeholder="https://api.example.com/v1/items"
          spellCheck={false}
          value={draft.url}
          onChange={(e) => set({ url: e.target.value })}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.ctrlKey && !e.altKey && !e.shiftKey) {
              e.preventDefault();
              if (running === null) void sendRequest();
            }
          }}
        />
      </div>
      <div className="api-subtitle">
        <span>Headers</span>
        <button
          type="button"
          className="icon-btn xs"
          title="Add a header"
          aria-label="Add a header"
          onClick={() => set({ headers: [...draft.headers, emptyRow()] })}
        >
          <Plus size={14} aria-hidden="true" />
        </button>
      </div>
      {draft.headers.map((row, i) => (
        <div className="api-header-block" key={i}>
          <div className="api-header-row">
            <input
              className="input api-header-name"
              placeholder="Name"
              aria-label={`Header ${i + 1} name`}
              spellCheck={false}
              value={row.name}
              onChange={(e) => updateRow(i, (r) => renameRow(r, e.target.value))}
            />
            <input
              className="input api-header-value"
              placeholder={row.lost ? 'Type it again' : 'Value'}
              aria-label={`Header ${i + 1} value`}
              type={row.secret && !revealed.includes(i) ? 'password' : 'text'}
              autoComplete="off"
              spellCheck={false}
              value={row.value}
              onChange={(e) => updateRow(i, (r) => retypeRow(r, e.target.value))}
            />
            {row.secret && (
              <button
                type="button"
                className="icon-btn xs"
                title={revealed.includes(i) ? 'Hide the value' : 'Show the value'}
                aria-label={revealed.includes(i) ? 'Hide the value' : 'Show the value'}
                onClick={() => toggleReveal(i)}
              >
                {revealed.includes(i) ? <EyeOff size={13} aria-hidden="true" /> : <Eye size={13} aria-hidden="true" />}
              </button>
            )}
            <button
              type="button"
              className={`icon-btn xs api-secret${row.secret ? ' on' : ''}`}
              aria-pressed={row.secret}
              title={
                row.secret
                  ? 'Secret: saved encrypted for your user account and hidden here. Click to make it a plain value.'
                  : 'Plain value: saved as typed. Click to keep it secret.'
              }
              onClick={() => updateRow(i, toggleSecret)}
            >
              <KeyRound size={13} aria-hidden="true" />
            </button>
            <button type="button" className="icon-btn xs" title="Remove this header" aria-label="Remove this header" onClick={() => removeRow(i)}>
              <X size={13} aria-hidden="true" />
            </button>
          </div>
          {row.lost && <div className="api-lost">Saved by {ACCOUNT_WORDS}: type the value again.</div>}
        </div>
      ))}
      {isBodyMethod(draft.method) && (
        <>
          <div className="api-subtitle">
            <span>Body</span>
          </div>
          <textarea
            className="input api-request-body"
            aria-label="Body"
            rows={8}
            spellCheck={false}
            placeholder={BODY_PLACEHOLDER}
            value={draft.body}
            onChange={(e) => set({ body: e.target.value })}
          />
        </>
      )}
    </section>
  );
}

function SendLine() {
  const running = useApiRequests((s) => s.running);
  const result = useApiRequests((s) => s.result);
  useApiRequests((s) => s.responseDocId);
  appStore((s) => s.docs);
  const canShowJson = jsonResponseTab() !== undefined;
  const text = running !== null ? 'Sending…' : result?.text ?? '';
  const cls = running !== null ? '' : result ? (result.kind === 'error' ? 'error' : statusClass(result.status)) : '';
  return (
    <div className="api-send-line">
      {running === null ? (
        <button
          type="button"
          className="btn btn-primary api-send"
          title="Send the request (Ctrl+Enter); the response opens in a new tab"
          onClick={() => void sendRequest()}
        >
          <Send size={13} aria-hidden="true" /> Send
        </button>
      ) : (
        <button type="button" className="btn api-send" title="Stop the request" onClick={() => void cancelRequest()}>
          <Square size={12} aria-hidden="true" /> Cancel
        </button>
      )}
      <span className={`api-status ${cls}`} role="status" title={text}>
        {text}
      </span>
      <button
        type="button"
        className="icon-btn xs"
        title={jsonToolsTip()}
        aria-label="Show the response in JSON Tools"
        disabled={!canShowJson}
        onClick={showResponseInJson}
      >
        <Braces size={14} aria-hidden="true" />
      </button>
    </div>
  );
}

function SaveSection() {
  const name = useApiRequests((s) => s.name);
  const description = useApiRequests((s) => s.description);
  const selected = useApiRequests((s) => s.selected);
  const found = useApiRequests((s) => s.saved.some((r) => r.path === s.selected));
  useApiRequests((s) => s.draft);
  const modified = formModified();
  const unchanged = found && !modified;
  return (
    <section className="api-section api-save" aria-label="Save request">
      <div className="api-subtitle">
        <span>Save request</span>
      </div>
      <input
        className="input"
        placeholder="Name"
        aria-label="Request name"
        value={name}
        onChange={(e) => apiState().set({ name: e.target.value })}
      />
      <textarea
        className="input api-description"
        rows={2}
        placeholder="Description (optional)"
        aria-label="Description"
        value={description}
        onChange={(e) => apiState().set({ description: e.target.value })}
      />
      <div className="api-save-buttons">
        <button
          type="button"
          className={`btn${modified ? ' btn-primary' : ''}`}
          disabled={unchanged}
          title={unchanged ? 'Saved' : 'Save to your requests folder; secret header values are encrypted for your user account'}
          onClick={() => void saveRequest(false)}
        >
          Save
        </button>
        {selected && (
          <button
            type="button"
            className="btn"
            title="Save the form as a new request and leave the original as it was (a name in use gets a number added)"
            onClick={() => void saveRequest(true)}
          >
            Save as New
          </button>
        )}
      </div>
      <p className="api-note">The URL and body are saved as typed: keep keys in a secret header rather than in the URL.</p>
    </section>
  );
}
