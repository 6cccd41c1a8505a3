// The side panel "JSON": the structure of the active document as a tree, with the
// JSON commands in its header. Text documents show the tree of the tolerant parse;
// large JSON files the tree read lazily from the saved file.

import { CheckCheck, Minimize2, Wand2 } from 'lucide-react';
import { useCallback, useState, type ReactElement } from 'react';
import { getCommand, isEnabled, runCommand } from '../app/commands';
import { isPanelShown } from '../app/panels';
import { appStore } from '../core/store';
import { activeDoc, type DocumentRecord } from '../files';
import { editor } from '../editor';
import { isLargeJson } from './commands';
import { LargeJsonTree } from './LargeJsonTree';
import { TextTree, type TextTreeStatus } from './TextTree';
import './json.css';

function HeaderButton({ id, title, icon, language }: { id: string; title: string; icon: ReactElement; language?: string }) {
  const record = getCommand(id);
  const enabled = record ? isEnabled(record) : false;
  const suffix = language !== undefined && language !== 'JSON' ? ' (set the language to JSON first)' : '';
  return (
    <button
      type="button"
      className="icon-btn xs"
      title={title + suffix}
      aria-label={title + suffix}
      disabled={!enabled}
      onClick={() => void runCommand(id)}
    >
      {icon}
    </button>
  );
}

function Header({ doc, large }: { doc: DocumentRecord | undefined; large: boolean }) {
  // The buttons' enabled state follows the active document and its language.
  appStore((s) => [s.activeId, activeDoc(s)?.language, activeDoc(s)?.dirty].join('|'));
  const language = doc?.kind === 'text' ? doc.language : undefined;
  if (!large && doc?.kind !== 'text')
    return (
      <div className="sidebar-header json-header">
        <span className="sidebar-title">JSON</span>
      </div>
    );
  return (
    <div className="sidebar-header json-header">
      <span className="sidebar-title">JSON</span>
      {!large && (
        <>
          <HeaderButton id="json.format" title="Format / pretty-print (Ctrl+Alt+F)" icon={<Wand2 size={13} aria-hidden />} language={language} />
          <HeaderButton id="json.minify" title="Minify (Ctrl+Alt+M)" icon={<Minimize2 size={13} aria-hidden />} language={language} />
        </>
      )}
      <HeaderButton
        id="json.validate"
        title="Validate (Ctrl+Alt+V)"
        icon={<CheckCheck size={13} aria-hidden />}
        language={large ? undefined : language}
      />
    </div>
  );
}

function StatusChip({ doc, status }: { doc: DocumentRecord; status: TextTreeStatus | null }) {
  const outcome = status?.outcome ?? null;
  const empty = editor.textOf(doc.id).length === 0;
  if (outcome?.error && !empty)
    return (
      <span className="json-chip error" title={outcome.error.message}>
        Invalid
      </span>
    );
  if (outcome?.tooLarge)
    return (
      <span
        className="json-chip"
        title="Over 64 million characters or 2,000,000 values: no tree is built. Validate and Format still work."
      >
        Too large
      </span>
    );
  if (outcome?.root && outcome.lenient) {
    const text = editor.textOf(doc.id);
    const line = text.slice(0, outcome.lenient.offset).split('\n').length;
    return (
      <span
        className="json-chip warning"
        title={`Parsed leniently: ${outcome.lenient.reason} at line ${line}. Validate and Format need strict JSON.`}
      >
        Lenient
      </span>
    );
  }
  if (outcome?.root) return <span className="json-chip success">Parsed</span>;
  if (empty) return <span className="json-chip">Empty document</span>;
  if (doc.language === 'JSON' || status?.shownStale) return <span className="json-chip">Parsing…</span>;
  return <span className="json-chip">Not JSON</span>;
}

function TextDocumentTree({ doc }: { doc: DocumentRecord }) {
  const [status, setStatus] = useState<TextTreeStatus | null>(null);
  const onStatus = useCallback((s: TextTreeStatus) => setStatus(s), []);
  return (
    <>
      <div className="json-status">
        <StatusChip doc={doc} status={status} />
      </div>
      <TextTree key={doc.id} doc={doc} onStatus={onStatus} />
    </>
  );
}

export function JsonToolsPanel() {
  const doc = appStore((s) => activeDoc(s));
  const shown = appStore((s) => isPanelShown(s, 'json'));
  const large = isLargeJson(doc);
  let body: ReactElement | null;
  // A large tab gets its document id once the file is open.
  if (large) body = !shown ? null : doc!.bigId === undefined ? <div className="json-note">Reading…</div> : <LargeJsonTree key={doc!.id} doc={doc!} />;
  else if (!doc || doc.kind !== 'text')
    body = (
      <div className="json-note">
        {doc?.kind === 'big'
          ? "This file is open in large-file mode and isn't a .json file, so there's no JSON tree for it."
          : 'Open a JSON document to see its structure here.'}
      </div>
    );
  else body = shown ? <TextDocumentTree key={doc.id} doc={doc} /> : null;
  return (
    <div className="json-panel">
      <Header doc={doc} large={large} />
      {body}
    </div>
  );
}
