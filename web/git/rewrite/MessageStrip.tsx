// The band above the commit graph in which a reword's or a squash's message is typed.
// Ctrl+Enter submits and Escape closes; neither reaches the graph or the application.

import { X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { appStore } from '../../core/store';
import { rewordCommit, squashCommit } from './flows';
import { boxLines } from './historyList';
import { stripBoxLabel, stripButton, stripLabel, stripTextReady, type MessageStripState } from './messageStrip';
import './history.css';

export interface MessageStripProps {
  root: string;
  strip: MessageStripState;
  onClose: () => void;
}

export function MessageStrip({ root, strip, onClose }: MessageStripProps) {
  const [text, setText] = useState(strip.initial);
  const [submitting, setSubmitting] = useState(false);
  const busy = appStore((s) => s.git.busy);
  const box = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    setText(strip.initial);
    box.current?.focus();
    box.current?.select();
  }, [strip]);

  const ready = stripTextReady(strip, text) && busy === null && !submitting;
  const button = stripButton(strip.kind);
  const submit = async () => {
    if (!ready) return;
    setSubmitting(true);
    try {
      const flow = strip.kind === 'reword' ? rewordCommit : squashCommit;
      if (await flow(root, strip.commit.sha, text)) onClose();
    } finally {
      setSubmitting(false);
    }
  };
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      e.stopPropagation();
      void submit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    }
  };

  return (
    <div className="graph-strip history-message-strip" data-history-keys="">
      <label htmlFor="history-message-box">{stripLabel(strip)}</label>
      <textarea
        id="history-message-box"
        ref={box}
        className="history-box mono"
        value={text}
        rows={boxLines(text, 3, 8)}
        spellCheck={false}
        aria-label={stripBoxLabel(strip.kind)}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKey}
      />
      <button type="button" className="graph-btn primary" disabled={!ready} title={button.tip} onClick={() => void submit()}>
        {button.label}
      </button>
      <button type="button" className="graph-icon-btn" title="Cancel (Escape)" aria-label="Cancel (Escape)" onClick={onClose}>
        <X size={14} />
      </button>
    </div>
  );
}
