// The client's code (the protocol library, its Markdown for hovers, the transport and the
// diagnostics reading) is not part of the page's start: it is fetched the first time a tab
// shows a file whose language has a server, when a command needs it, or in idle time once
// the first frame is painted, whichever comes first. What the start carries is this
// trigger, the commands, the status item and the Problems list, which read the client's
// store and reach the client through the calls below.

import { failureText } from '../app/ui/lazyView';
import { afterFirstFrame, whenIdle } from '../core/firstFrame';
import { connectionState } from '../core/shell';
import { appStore, type AppState } from '../core/store';
import { lsp } from './api';
import { catalogEntryFor } from './catalog';
import { installDocumentationLinks } from './links';
import { useLspServers } from './state';

type ClientCode = typeof import('./loaded');

let code: ClientCode | null = null;
let fetching: Promise<ClientCode> | null = null;
let starting: Promise<ClientCode> | null = null;

/** The client's code, once it has arrived; null before. */
export function loadedClient(): ClientCode | null {
  return code;
}

function fetchClient(): Promise<ClientCode> {
  // A failed fetch is not kept: the next need tries again.
  fetching ??= import('./loaded').then(
    (loaded) => (code = loaded),
    (error: unknown) => {
      fetching = null;
      throw error;
    },
  );
  return fetching;
}

/** Fetches the client's code and installs it (once). */
function startClient(): Promise<ClientCode> {
  starting ??= fetchClient().then(
    async (loaded) => {
      await loaded.installLanguageClient();
      return loaded;
    },
    (error: unknown) => {
      starting = null;
      throw error;
    },
  );
  return starting;
}

/** Whether a text tab shows a file that the settings give a language server. */
export function needsServer(s: Pick<AppState, 'settings' | 'docs'>): boolean {
  const { lspEnabled, lspDisabled } = s.settings;
  if (!lspEnabled) return false;
  return s.docs.some((d) => d.kind === 'text' && !!d.path && catalogEntryFor(d.path, lspDisabled ?? []) !== null);
}

let failureLogged = false;

function startForNeed(): void {
  startClient().catch((error: unknown) => {
    // Every later change of the tabs tries again; the Console says it once.
    if (failureLogged) return;
    failureLogged = true;
    appStore.getState().log(`Could not load the language-server client: ${failureText(error)}. Reload the window to try again.`, 'error');
  });
}

let installed = false;

/** The start-up's step: documentation links are handled from now on, the client's code comes on first need. */
export function installLanguageClient(): void {
  if (installed) return;
  installed = true;
  installDocumentationLinks();
  const stop = appStore.subscribe((s, old) => {
    if (code !== null) {
      stop();
      return;
    }
    if ((s.docs !== old.docs || s.settings !== old.settings) && needsServer(s)) startForNeed();
  });
  if (needsServer(appStore.getState())) startForNeed();
  // Fetched ahead in idle time, so that the first file in a served language waits for no
  // download; a failure here stays quiet and the first need tries again. Without the
  // program there is nothing to fetch from: the first need asks then.
  const ahead = () => {
    if (connectionState() === 'open') void startClient().catch(() => undefined);
  };
  void afterFirstFrame().then(() => whenIdle(ahead));
}

/** The client's code when it has arrived or is arriving; null when nothing asked for it yet. */
async function clientIfAsked(): Promise<ClientCode | null> {
  if (starting === null) return code;
  return starting.catch(() => null);
}

/** Stops every language server; with the client not loaded, no server of this page runs. */
export async function stopAllLanguageServers(): Promise<void> {
  const client = await clientIfAsked();
  if (client) return client.stopAllLanguageServers();
  await lsp.stopAll().catch(() => {});
  useLspServers.setState({ servers: {} });
}

/** Stops every server and connects the open files again (the client's code is fetched for it). */
export async function restartLanguageServers(): Promise<void> {
  const client = await clientIfAsked();
  if (client) return client.restartLanguageServers();
  // Nothing of this page is attached yet: the client's start attaches every tab.
  await stopAllLanguageServers();
  await startClient();
}

/** Whether the tab's server runs and is ready (never before the client's code is in). */
export function isReady(tabId: string): boolean {
  return code?.isReady(tabId) ?? false;
}

/** The test seam of the page: what the client holds right now (nothing before its code is in). */
export function clientSnapshot(): { servers: string[]; processes: number[]; tabs: Record<string, string> } {
  return code?.clientSnapshot() ?? { servers: [], processes: [], tabs: {} };
}
