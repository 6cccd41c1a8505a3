// The Scripts panel's state from the store and the folder: the resolved folder (looked up
// again whenever the panel is shown and the setting changes), the selected script with its
// header restriction, and why a run can't start now.

import { useEffect, useState } from 'react';
import { isPanelShown } from '../app/panels';
import { appStore } from '../core/store';
import { activeDoc } from '../files';
import { resolveFolder } from './folder';
import { fits, restrictionText, type ScriptWhen } from './header';
import { loadScript, macroBlock } from './run';

/** The scripts folder, or null while it is looked up (the error text when it failed). */
export function useScriptsFolder(): { folder: string | null; error: string | null } {
  const shown = appStore((s) => isPanelShown(s, 'scripts'));
  const setting = appStore((s) => s.settings.scriptsDir);
  const folder = appStore((s) => s.scriptsFolder);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!shown) return;
    let live = true;
    resolveFolder('Scripts').then(
      (path) => {
        if (!live) return;
        setError(null);
        const s = appStore.getState();
        const expanded = new Set(s.scriptsExpanded);
        expanded.add(path);
        s.set({ scriptsFolder: path, scriptsExpanded: expanded });
      },
      (e: unknown) => live && setError(e instanceof Error ? e.message : String(e)),
    );
    return () => {
      live = false;
    };
  }, [shown, setting]);
  return { folder, error };
}

/** The selected script's restriction, read from its text whenever the selection changes. */
export function useSelectedWhen(path: string | null): ScriptWhen | undefined {
  const [when, setWhen] = useState<{ path: string; when: ScriptWhen | undefined } | null>(null);
  useEffect(() => {
    if (path === null) return;
    let live = true;
    const read = () =>
      loadScript(path).then(
        (script) => live && setWhen({ path, when: script.when }),
        () => live && setWhen({ path, when: undefined }),
      );
    void read();
    window.addEventListener('focus', read);
    return () => {
      live = false;
      window.removeEventListener('focus', read);
    };
  }, [path]);
  return when && when.path === path ? when.when : undefined;
}

/** What the run bar shows and whether its run buttons work. */
export interface RunBarState {
  selected: string | null;
  running: string | null;
  docName: string | null;
  restriction: string | null;
  /** Why the run buttons are off, or null when they work. */
  blocked: string | null;
}

export function useRunBar(): RunBarState {
  const selected = appStore((s) => s.activeScriptId);
  const running = appStore((s) => s.scriptRun?.name ?? null);
  const doc = appStore((s) => activeDoc(s));
  appStore((s) => s.recording);
  appStore((s) => s.macroPlaying);
  const when = useSelectedWhen(selected);
  const textDoc = doc?.kind === 'text' ? doc : null;
  const isScript = textDoc !== null && textDoc.path === selected;
  let blocked: string | null = null;
  if (selected === null) blocked = 'Select a script';
  else if (textDoc === null) blocked = 'Open a text document to run scripts';
  else blocked = macroBlock();
  if (blocked === null && running !== null) blocked = 'A script is running';
  if (blocked === null && isScript) blocked = 'This tab is the script itself: go to the document it should change';
  if (blocked === null && when && !fits(when, textDoc)) blocked = `This script is for ${restrictionText(when)}`;
  return {
    selected,
    running,
    docName: textDoc && !isScript ? textDoc.name : null,
    restriction: when ? restrictionText(when) : null,
    blocked,
  };
}
