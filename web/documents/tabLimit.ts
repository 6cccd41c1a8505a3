// The tab limit: before files open, the least recently used tabs that hold
// nothing unsaved are offered for closing so that the open tabs stay within the
// setting `maxOpenTabs`.

import { ask, type Choice } from '../core/dialogs';
import { appStore } from '../core/store';
import { countText } from '../files';
import { tabKindHooks } from './hooks';
import { tabRecords } from './tabs';

/** What the plan knows of an open tab. */
export interface LimitTab {
  id: string;
  name: string;
  /** Unsaved changes, or a program still running. */
  busy: boolean;
  /** Activation number; 0 for never activated. */
  used: number;
}

export interface LimitPlan {
  fit: number;
  close: LimitTab[];
}

/** How many of `n` new files fit, and which tabs close to make room (least recently used first). */
export function planTabLimit(tabs: readonly LimitTab[], n: number, limit: number, protectedIds: ReadonlySet<string>): LimitPlan {
  const c = tabs.length;
  if (n <= 0) return { fit: 0, close: [] };
  if (c + n <= limit) return { fit: n, close: [] };
  // A stable sort keeps tab order among tabs used equally long ago.
  const candidates = tabs.filter((t) => !t.busy && !protectedIds.has(t.id)).sort((a, b) => a.used - b.used);
  const fit = Math.max(0, Math.min(n, limit - c + candidates.length));
  const count = Math.max(0, Math.min(candidates.length, c + fit - limit));
  return { fit, close: candidates.slice(0, count) };
}

/** Asks with the first choice as the default and every false choice as a cancel; dismissing answers false. */
export function limitQuestion(title: string, message: string, choices: Array<{ label: string; value: boolean }>): Promise<boolean> {
  const full: Choice<boolean>[] = choices.map((c, i) => ({
    label: c.label,
    value: c.value,
    ...(i === 0 ? { default: true, kind: 'primary' as const } : {}),
    ...(c.value === false ? { cancel: true } : {}),
  }));
  return ask<boolean, boolean>(title, message, full, false);
}

function limitTabs(): LimitTab[] {
  return appStore.getState().docs.map((d) => ({
    id: d.id,
    name: d.name,
    busy: d.dirty || (tabKindHooks(d.kind).running?.(d.id) ?? false),
    used: tabRecords.activated.get(d.id) ?? 0,
  }));
}

/** The bullet list of the tabs to close, at most 8 lines and a count of the others. */
export function closeListText(names: readonly string[]): string {
  const lines = names.slice(0, 8).map((n) => `\u2022 ${n}`);
  let text = lines.join('\n');
  if (names.length > 8) text += `\n\u2026 and ${names.length - 8} more`;
  return text;
}

/** How many of the files may open (0 to all), after closing tabs when the user agrees. */
export async function enforceTabLimit(
  files: readonly string[],
  close: (id: string) => Promise<boolean>,
  protectedIds: readonly string[] = [],
): Promise<number> {
  const limit = appStore.getState().settings.maxOpenTabs;
  const tabs = limitTabs();
  const n = files.length;
  const plan = planTabLimit(tabs, n, limit, new Set(protectedIds));
  if (plan.close.length === 0 && plan.fit === n) return n;
  const what = n === 1 ? `"${files[0]}"` : `${n} files`;
  const open = countText(tabs.length, 'tab');
  const limitText = countText(limit, 'tab');
  if (plan.fit === 0) {
    await limitQuestion(
      `You have ${open} open, your limit`,
      `Your limit is ${limitText}, and every open tab has unsaved changes or a program running, so Ombrix can't close one to open ${what}.\n\nSave or close a tab first, or raise the limit in Settings \u203A Tabs and panels.`,
      [{ label: 'OK', value: false }],
    );
    return 0;
  }
  const k = plan.close.length;
  const evenSo =
    plan.fit < n ? `\n\nEven so, only ${plan.fit} of the ${n} files fit within the limit; the first ${plan.fit} will open.` : '';
  const agreed = await limitQuestion(
    `Close ${countText(k, 'tab')} to stay within your limit?`,
    `Your limit is ${limitText}. To open ${what}, Ombrix will close the least recently used ${k === 1 ? 'tab' : 'tabs'} without unsaved changes:\n${closeListText(plan.close.map((t) => t.name))}${evenSo}\n\nChoose Cancel to close tabs yourself instead.`,
    [
      { label: k === 1 ? 'Close It and Open' : 'Close Them and Open', value: true },
      { label: 'Cancel', value: false },
    ],
  );
  if (!agreed) return 0;
  for (const tab of plan.close) await close(tab.id);
  return plan.fit;
}
