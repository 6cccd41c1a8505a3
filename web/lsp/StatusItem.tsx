// The status-bar item of the active text tab: the server's state, the problem counts, and
// the way on from a restricted, missing or stopped server.

import { AlertTriangle, CircleX, Loader2, Lock } from 'lucide-react';
import { runCommand } from '../app/commands';
import { homeFolder } from '../core/shell';
import { appStore } from '../core/store';
import { askTrust } from '../workspace';
import { type DocumentRecord } from '../files';
import { openCommandTab } from '../terminal';
import { lsp } from './api';
import { catalogEntry, typescriptInstall, type CatalogEntry } from './catalog';
import { restartLanguageServers } from './loader';
import { useLspServers, type ServerState } from './state';
import './lsp.css';

const KEYS_LINE = 'F12 definition · Shift+F12 references · F2 rename · Ctrl+Space suggestions';

async function installCommand(entry: CatalogEntry, root: string): Promise<string> {
  if (entry.id !== 'typescript') return entry.install;
  const present = await lsp.typescriptFound(root).catch(() => null);
  return typescriptInstall(present);
}

/** Runs the install command in a terminal tab, in the home folder (never in the project). */
export async function installServer(entry: CatalogEntry, root: string): Promise<void> {
  const command = await installCommand(entry, root);
  const folder = await homeFolder().catch(() => '/');
  const failed = () => {
    const needs = entry.needs ? ` (it needs ${entry.needs})` : '';
    appStore.getState().toast(`Installing ${entry.name} support failed${needs}. See the terminal tab for details.`, 'error', 8000);
  };
  try {
    openCommandTab(`Install · ${entry.name}`, command, folder, (code) => {
      if (code === 0) {
        appStore.getState().toast(`${entry.name} support is installed`, 'success', 4000);
        void restartLanguageServers();
      } else failed();
    });
  } catch {
    failed();
  }
}

function trust(root: string): void {
  void Promise.resolve(runCommand('file.trustFolder', root)).then((ran) => {
    if (ran === false) void askTrust(root);
  });
}

function ProblemCounts({ tabId }: { tabId: string }) {
  const problems = useLspServers((s) => s.problems[tabId]);
  const errors = problems?.filter((p) => p.severity === 'error').length ?? 0;
  const warnings = problems?.filter((p) => p.severity === 'warning').length ?? 0;
  return (
    <button
      type="button"
      className="status-item clickable lsp-counts"
      title="Problems in this file (F8 next, Shift+F8 previous). Click to list all problems"
      onClick={() => void runCommand('view.problems')}
    >
      <CircleX size={12} aria-hidden="true" className="lsp-error-icon" />
      <span className="lsp-count-errors">{errors}</span>
      <AlertTriangle size={12} aria-hidden="true" className="lsp-warning-icon" />
      <span className="lsp-count-warnings">{warnings}</span>
    </button>
  );
}

function ServerItem({ tabId, server, entry }: { tabId: string; server: ServerState; entry: CatalogEntry }) {
  const override = appStore((s) => s.settings.lspCommands?.[entry.id]?.trim() ?? '');
  switch (server.status) {
    case 'starting':
      return (
        <span className="status-item lsp-status" title={`Starting the ${entry.name} language server in ${server.root}`}>
          <Loader2 size={12} aria-hidden="true" className="lsp-spin" />
          {entry.short}
        </span>
      );
    case 'ready':
      return (
        <>
          <ProblemCounts tabId={tabId} />
          <span className="status-item lsp-status" title={`${entry.name} language server · project ${server.root}\n${KEYS_LINE}`}>
            {server.progress !== undefined && <Loader2 size={12} aria-hidden="true" className="lsp-spin" />}
            {server.progress !== undefined ? `${entry.short}: ${server.progress}` : entry.short}
          </span>
        </>
      );
    case 'missing':
      if (override)
        return (
          <button
            type="button"
            className="status-item clickable lsp-status lsp-problem"
            title={`The command set in Settings for ${entry.name} wasn't found:\n${override}\nClick to open Settings`}
            onClick={() => void runCommand('view.settings')}
          >
            {`${entry.short} command not found`}
          </button>
        );
      return <InstallItem entry={entry} root={server.root} />;
    default:
      return (
        <button
          type="button"
          className="status-item clickable lsp-status lsp-problem"
          title={`${server.error || 'The language server stopped'}\nClick to restart`}
          onClick={() => void restartLanguageServers()}
        >
          {`${entry.short} stopped`}
        </button>
      );
  }
}

function InstallItem({ entry, root }: { entry: CatalogEntry; root: string }) {
  return (
    <button
      type="button"
      className="status-item clickable lsp-status lsp-problem"
      title={`The ${entry.name} language server isn't installed. Click to install it (${entry.id === 'typescript' ? typescriptInstall(null) : entry.install})`}
      onClick={() => void installServer(entry, root)}
    >
      {`Install ${entry.short} support`}
    </button>
  );
}

export function LanguageServerStatusItem({ doc }: { doc: DocumentRecord }) {
  const restricted = useLspServers((s) => s.restricted[doc.id]);
  const key = useLspServers((s) => s.docServer[doc.id]);
  const server = useLspServers((s) => (key ? s.servers[key] : undefined));
  if (restricted !== undefined) {
    return (
      <button
        type="button"
        className="status-item clickable lsp-status lsp-restricted"
        title={`Code intelligence is off for this file, because its project folder is not trusted:\n${restricted}\nA language server runs the project's own tools. Click to trust the folder`}
        onClick={() => trust(restricted)}
      >
        <Lock size={12} aria-hidden="true" />
        Restricted
      </button>
    );
  }
  const entry = server ? catalogEntry(server.def) : null;
  if (!server || !entry) return null;
  return <ServerItem tabId={doc.id} server={server} entry={entry} />;
}
