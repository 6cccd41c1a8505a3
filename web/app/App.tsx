// The root component: runs the start-up sequence once per page load, installs the
// page-wide handlers for as long as it is mounted, and lays out the frame.

import { useEffect, useState } from 'react';
import { appStore } from '../core/store';
import '../settings';
import { appIpc } from './api';
import { ChooserHost } from './chooser/FileChooser';
import { runCommand } from './commands';
import { Frame } from './Frame';
import { installPageHandlers } from './handlers';
import { installCommands } from './installCommands';
import { ActivityRail } from './layout/ActivityRail';
import { EditorArea } from './layout/EditorArea';
import { drawHiddenPanelsLater, PanelDock } from './layout/PanelDock';
import { StatusBar } from './layout/StatusBar';
import { TitleBar } from './layout/TitleBar';
import { MenuBar } from './menu/MenuBar';
import { CommandPalette } from './palette/CommandPalette';
import { provideViews, service, view, type FrameServices } from './services';
import { useStartFrameGone } from './startFrame';
import { runStartup, type StartupStep } from './startup';

export const CRASH_NOTICE_MS = 15_000;

provideViews({ MenuBar, CommandPalette });

// Once per page: React's strict mode mounts the root twice in development, and a
// reload is a new page. The ready flag outlives a mount, so a root mounted again
// draws the frame at once.
let started = false;
let ready = false;
const readyListeners = new Set<(ready: boolean) => void>();

function setReady(): void {
  ready = true;
  for (const listener of [...readyListeners]) listener(true);
}

function step(name: string, key: keyof FrameServices): StartupStep {
  return { name, run: () => (service(key) as (() => unknown) | undefined)?.() };
}

function startUp(): Promise<void> {
  const failures: string[] = [];
  return runStartup({
    prepare: [
      step('loading the settings', 'loadSettings'),
      step('restoring the panels', 'restoreLayout'),
      { name: 'registering the commands', run: installCommands },
      step('starting the language-server client', 'installLanguageClient'),
      step('installing the git triggers', 'installGit'),
      step('installing the macro recorder', 'installMacroHooks'),
    ],
    ready: setReady,
    withGate: (gate) => {
      if (!appStore.getState().settings.autoUpdateCheck) return;
      return import('./updater').then((m) => m.checkForUpdates(true, gate));
    },
    load: [step('loading the macros', 'loadMacros'), step('moving the legacy scripts', 'migrateLegacyScripts')],
    restore: step('restoring the session', 'restoreSession'),
    closeGuard: step('installing the close guard', 'installCloseGuard'),
    beforeGate: [
      {
        name: 'opening the pinned terminal',
        run: () => {
          if (appStore.getState().terminalPinned) void runCommand('terminal.new', { focus: false });
        },
      },
    ],
    afterGate: [
      {
        name: 'restoring the Replace in Files undo record',
        run: () => {
          const restore = service('restoreReplaceUndo');
          if (restore) {
            Promise.resolve(restore()).catch((error: unknown) =>
              appStore.getState().log(`Start-up: restoring the Replace in Files undo record failed: ${String(error)}`, 'error'),
            );
          }
        },
      },
      {
        name: 'reading the crash report',
        run: async () => {
          const path = await appIpc.takeCrashReport().catch(() => null);
          if (path) {
            appStore.getState().toast(`Ombrix closed unexpectedly last time. Details were saved to ${path}`, 'warning', CRASH_NOTICE_MS);
          }
        },
      },
      {
        name: 'reporting the start-up',
        run: () => {
          if (failures.length === 0) return;
          appStore
            .getState()
            .toast(`Part of the start-up failed (${failures.join('; ')}). The Console lists the errors.`, 'warning', 0);
        },
      },
    ],
    failed: (name, text) => {
      failures.push(name);
      appStore.getState().log(`Start-up: ${name} failed: ${text}`, 'error');
    },
  });
}

function FrameLayout() {
  useStartFrameGone();
  const menuPosition = appStore((s) => s.settings.menuPosition);
  const MenuBar = view('MenuBar');
  return (
    <div className="app">
      <header className="app-top">
        <TitleBar />
        {MenuBar && menuPosition === 'top' && <MenuBar />}
        {MenuBar && menuPosition === 'hidden' && <MenuBar overlay />}
      </header>
      <div className="app-main">
        <ActivityRail />
        <PanelDock />
        <EditorArea />
      </div>
      <StatusBar />
    </div>
  );
}

export function App() {
  const [isReady, setIsReady] = useState(ready);

  useEffect(() => {
    readyListeners.add(setIsReady);
    if (ready) setIsReady(true);
    const remove = installPageHandlers();
    if (!started) {
      started = true;
      void startUp().then(drawHiddenPanelsLater);
    }
    return () => {
      readyListeners.delete(setIsReady);
      remove();
    };
  }, []);

  const CommandPalette = view('CommandPalette');
  return (
    <Frame>
      <ChooserHost />
      {isReady ? <FrameLayout /> : <div className="app" />}
      {isReady && CommandPalette && <CommandPalette />}
    </Frame>
  );
}
