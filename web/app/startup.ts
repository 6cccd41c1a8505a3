// The interface's start-up sequence, run once per page load by the root.
//
// Every step runs on its own: a step that fails is logged to the Console with its
// text and the sequence goes on, so a broken macros folder or an unreadable session
// never leaves the window without its close guard (unsaved work would then be lost
// at the next close) nor the frame undrawn. The silent update check waits for the
// gate, which opens once the session and the start-up paths are restored, so its
// question never shows before the user's tabs are back.

export interface StartupStep {
  /** Named in the Console line when it fails. */
  name: string;
  run: () => unknown;
}

export interface StartupPlan {
  /** Steps 1 to 5: settings, commands, the language client, git, the macro hooks. */
  prepare: StartupStep[];
  /** Sets the ready flag: the frame draws from then on, with the loaded settings. */
  ready: () => void;
  /** Step 7: started with the gate, not awaited (the silent update check). */
  withGate?: (gate: Promise<void>) => unknown;
  /** Step 8: started together, all awaited. */
  load: StartupStep[];
  /** Step 9: the session, then the start-up paths. */
  restore: StartupStep;
  /** Step 10: the close guard. */
  closeGuard: StartupStep;
  /** Step 11: what follows the restore before the gate opens (the pinned terminal). */
  beforeGate: StartupStep[];
  /** Steps 13 and 14, after the gate: the Replace in Files undo record, the crash report. */
  afterGate: StartupStep[];
  /** Logs one failed step; `text` is the error's own text. */
  failed: (step: string, text: string) => void;
}

/** The text of whatever was thrown. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

async function attempt(step: StartupStep, failed: StartupPlan['failed']): Promise<void> {
  try {
    await step.run();
  } catch (error) {
    failed(step.name, errorText(error));
  }
}

/** Runs the sequence; resolves when every step has ended. */
export async function runStartup(plan: StartupPlan): Promise<void> {
  for (const step of plan.prepare) await attempt(step, plan.failed);
  plan.ready();

  let openGate!: () => void;
  const gate = new Promise<void>((resolve) => (openGate = resolve));
  if (plan.withGate) {
    try {
      Promise.resolve(plan.withGate(gate)).catch((error) => plan.failed('update check', errorText(error)));
    } catch (error) {
      plan.failed('update check', errorText(error));
    }
  }

  try {
    await Promise.all(plan.load.map((step) => attempt(step, plan.failed)));
    await attempt(plan.restore, plan.failed);
  } finally {
    // Whatever happened above, closing the window must ask about unsaved work.
    await attempt(plan.closeGuard, plan.failed);
  }
  try {
    for (const step of plan.beforeGate) await attempt(step, plan.failed);
  } finally {
    openGate();
  }
  for (const step of plan.afterGate) await attempt(step, plan.failed);
}
