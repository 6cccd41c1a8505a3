// The band above the commit list in which a new branch or tag name, or a branch's new name, is
// typed. Enter submits and Escape closes; neither reaches the list.

import { X } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { runCommand } from '../../app/commands';
import { git, type GraphCommit } from '../api';
import { run, toast } from '../store';
import type { NamingAction } from './menus';

export interface Naming {
  action: NamingAction;
  row: GraphCommit;
  /** The branch being renamed. */
  branch?: string;
}

const BUSY: Readonly<Record<Exclude<NamingAction, 'rename'>, string>> = {
  branch: 'Creating branch…',
  'branch-switch': 'Creating branch…',
  tag: 'Creating tag…',
};

const DONE: Readonly<Record<Exclude<NamingAction, 'rename'>, (name: string) => string>> = {
  branch: (name) => `Created branch ${name}`,
  'branch-switch': (name) => `On new branch ${name}`,
  tag: (name) => `Created tag ${name}`,
};

/** Starts a branch or a tag at a commit; true when git made it. */
export async function nameAtCommit(root: string, action: Exclude<NamingAction, 'rename'>, sha: string, name: string): Promise<boolean> {
  const answered = await run(BUSY[action], async () => {
    await git.commitAction(root, action, sha, name);
    return true;
  });
  if (!answered) return false;
  toast(DONE[action](name), 'success', 3000);
  return true;
}

/** Whether the strip's button may submit `text`. */
export function namingReady(naming: Pick<Naming, 'action' | 'branch'>, text: string): boolean {
  const name = text.trim();
  if (name === '') return false;
  return naming.action !== 'rename' || name !== naming.branch;
}

export interface NamingStripProps {
  root: string;
  naming: Naming;
  onClose: () => void;
  /** After a branch or a tag was made: the graph reloads. */
  onCreated: () => void;
}

export function NamingStrip({ root, naming, onClose, onCreated }: NamingStripProps) {
  const [text, setText] = useState(naming.branch ?? '');
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    setText(naming.branch ?? '');
    input.current?.focus();
    input.current?.select();
  }, [naming]);
  const tag = naming.action === 'tag';
  const ready = namingReady(naming, text);

  const submit = () => {
    const name = text.trim();
    if (naming.action === 'rename') {
      if (!ready) return;
      onClose();
      setText('');
      void runCommand('git.renameBranch', { name: naming.branch, to: name, root });
      return;
    }
    const action = naming.action;
    onClose();
    setText('');
    if (name === '') return;
    void nameAtCommit(root, action, naming.row.sha, name).then((made) => {
      if (made) onCreated();
    });
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      e.stopPropagation();
      submit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onClose();
    }
  };

  const button = naming.action === 'rename' ? 'Rename' : naming.action === 'branch-switch' ? 'Create and Switch' : 'Create';
  return (
    <div className="graph-strip graph-naming">
      <label htmlFor="graph-naming-input">
        {naming.action === 'rename' ? (
          <>
            Rename branch <code>{naming.branch}</code> to:
          </>
        ) : (
          <>
            {tag ? 'New tag' : 'New branch'} at <code>{naming.row.short}</code>:
          </>
        )}
      </label>
      <input
        id="graph-naming-input"
        ref={input}
        className="graph-find"
        value={text}
        spellCheck={false}
        placeholder={tag ? 'v1.0.0' : 'branch-name'}
        aria-label={tag ? 'Tag name' : 'Branch name'}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKey}
      />
      <button type="button" className="graph-btn primary" disabled={!ready} onClick={submit}>
        {button}
      </button>
      <button type="button" className="graph-icon-btn" title="Cancel" aria-label="Cancel" onClick={onClose}>
        <X size={14} />
      </button>
    </div>
  );
}
