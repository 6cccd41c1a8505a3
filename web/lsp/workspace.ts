// The documents one language server knows: the open tabs attached to it, each with the
// text last sent and its version. Changes are sent as the editor's own change sets when
// those lead exactly from the last sent text to the current one, else as one whole-text
// replacement. Documents the server points at that are not open are read from disk.

import { LSPPlugin, Workspace, type LSPClient, type WorkspaceFile } from '@codemirror/lsp-client';
import { ChangeSet, Text, type TransactionSpec } from '@codemirror/state';

type WorkspaceFileUpdate = ReturnType<Workspace['syncFiles']>[number];
import type { EditorView } from '@codemirror/view';
import { appStore } from '../core/store';
import { fs } from '../files';
import { openPath } from '../documents';
import { editor } from '../editor';
import { languageIdOf } from './catalog';
import { uriPath } from './uri';

export const NAVIGATION_WAIT_STEPS = 120;
export const NAVIGATION_WAIT_MS = 25;

class TrackedFile implements WorkspaceFile {
  constructor(
    public uri: string,
    public languageId: string,
    public version: number,
    public doc: Text,
    public tabId: string | null,
  ) {}

  getView(main?: EditorView): EditorView | null {
    if (this.tabId === null) return null;
    const views = editor.viewsOf(this.tabId);
    if (main && views.includes(main)) return main;
    return views[0] ?? null;
  }
}

export class OmbrixWorkspace extends Workspace {
  files: TrackedFile[] = [];

  constructor(
    client: LSPClient,
    /** Called after any change is sent, to schedule a diagnostics pull. */
    private readonly changed: () => void,
  ) {
    super(client);
  }

  /** Starts tracking a tab's document and tells the server. */
  open(tabId: string, uri: string, languageId: string): void {
    if (this.files.some((f) => f.tabId === tabId)) return;
    const doc = editor.docOf(tabId) ?? Text.empty;
    const file = new TrackedFile(uri, languageId, 1, doc, tabId);
    this.files.push(file);
    for (const view of editor.viewsOf(tabId)) LSPPlugin.get(view)?.clear();
    this.client.didOpen(file);
    this.changed();
  }

  /** Stops tracking a tab's document and tells the server. */
  close(tabId: string): void {
    const file = this.files.find((f) => f.tabId === tabId);
    if (!file) return;
    this.files = this.files.filter((f) => f !== file);
    if (this.client.connected) this.client.didClose(file.uri);
  }

  tabOf(uri: string): string | null {
    return this.getFile(uri)?.tabId ?? null;
  }

  override getFile(uri: string): TrackedFile | null {
    const path = uriPath(uri);
    return this.files.find((f) => f.uri === uri || (path !== null && uriPath(f.uri) === path)) ?? null;
  }

  syncFiles(): readonly WorkspaceFileUpdate[] {
    const out: WorkspaceFileUpdate[] = [];
    for (const file of this.files) {
      if (file.tabId === null) continue;
      const doc = editor.docOf(file.tabId);
      if (!doc || doc === file.doc) continue;
      const views = editor.viewsOf(file.tabId);
      const plugin = views.map((v) => LSPPlugin.get(v)).find((p) => p && p.syncedDoc === file.doc && p.view.state.doc === doc);
      const changes =
        plugin && !plugin.unsyncedChanges.empty
          ? plugin.unsyncedChanges
          : ChangeSet.of({ from: 0, to: file.doc.length, insert: doc }, file.doc.length);
      out.push({ file, prevDoc: file.doc, changes });
      file.doc = doc;
      file.version += 1;
      for (const view of views) LSPPlugin.get(view)?.clear();
    }
    if (out.length) this.changed();
    return out;
  }

  // Views come and go as tabs are shown; the documents are opened and closed with the tabs.
  openFile(): void {}
  closeFile(): void {}

  override connected(): void {}

  override async requestFile(uri: string): Promise<WorkspaceFile | null> {
    const open = this.getFile(uri);
    if (open) return open;
    const path = uriPath(uri);
    if (path === null) return null;
    try {
      const read = await fs.readText(path);
      return new TrackedFile(uri, languageIdOf(path), 0, Text.of(read.content.split(/\r\n?|\n/)), null);
    } catch {
      return null;
    }
  }

  override updateFile(uri: string, update: TransactionSpec): void {
    const file = this.getFile(uri);
    if (file?.tabId) editor.dispatchTo(file.tabId, update);
  }

  override async displayFile(uri: string): Promise<EditorView | null> {
    const path = uriPath(uri);
    if (path === null) return null;
    const tab = await openPath(path);
    if (!tab) return null;
    if (tab.kind === 'big') {
      appStore
        .getState()
        .toast(`${tab.name} opened in large-file mode, which has no code navigation; use Go to Line to reach the definition.`, 'info', 6000);
      return null;
    }
    for (let i = 0; i < NAVIGATION_WAIT_STEPS; i++) {
      const view = editor.viewOf(tab.id);
      if (view && editor.currentDocId === tab.id) return view;
      await new Promise((r) => setTimeout(r, NAVIGATION_WAIT_MS));
    }
    appStore.getState().toast(`Opened ${tab.name}, but couldn't move to the definition in time.`, 'info', 4000);
    return null;
  }
}
