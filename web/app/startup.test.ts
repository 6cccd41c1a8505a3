import { describe, expect, it } from 'vitest';
import { runStartup, type StartupPlan, type StartupStep } from './startup';

function plan(order: string[], failing: Set<string>, extra: Partial<StartupPlan> = {}): StartupPlan {
  const step = (name: string): StartupStep => ({
    name,
    run: async () => {
      await Promise.resolve();
      order.push(name);
      if (failing.has(name)) throw new Error(`${name} broke`);
    },
  });
  return {
    prepare: ['settings', 'commands'].map(step),
    ready: () => order.push('ready'),
    load: ['macros', 'scripts'].map(step),
    restore: step('session'),
    closeGuard: step('guard'),
    beforeGate: [step('terminal')],
    afterGate: [step('undo'), step('crash')],
    failed: (name, text) => order.push(`failed ${name}: ${text}`),
    ...extra,
  };
}

describe('runStartup', () => {
  it('runs the steps in order and opens the gate after the restore', async () => {
    const order: string[] = [];
    let gateOpenedAfter: string | undefined;
    await runStartup(
      plan(order, new Set(), {
        withGate: (gate) => gate.then(() => (gateOpenedAfter = order[order.length - 1])),
      }),
    );
    expect(order).toEqual(['settings', 'commands', 'ready', 'macros', 'scripts', 'session', 'guard', 'terminal', 'undo', 'crash']);
    expect(gateOpenedAfter).toBe('terminal');
  });

  it('a failing step is logged and the rest still runs: the close guard is always installed', async () => {
    const order: string[] = [];
    let gateOpened = false;
    await runStartup(
      plan(order, new Set(['settings', 'macros', 'session']), {
        withGate: (gate) => gate.then(() => (gateOpened = true)),
      }),
    );
    expect(order).toEqual([
      'settings',
      'failed settings: settings broke',
      'commands',
      'ready',
      'macros',
      'scripts',
      'failed macros: macros broke',
      'session',
      'failed session: session broke',
      'guard',
      'terminal',
      'undo',
      'crash',
    ]);
    expect(gateOpened).toBe(true);
  });

  it('a step that throws a plain text is logged with that text', async () => {
    const order: string[] = [];
    const p = plan(order, new Set());
    p.restore = { name: 'session', run: () => Promise.reject('session.json: permission denied') };
    await runStartup(p);
    expect(order).toContain('failed session: session.json: permission denied');
    expect(order).toContain('guard');
  });
});
