// The commands last run from the palette, most recent first, kept in the web
// view's local storage across runs. Storage that fails to read or write leaves the
// list empty or as it was.

export const RECENT_COMMANDS_KEY = 'ombrix.recentCommands';
export const RECENT_COMMANDS_MAX = 20;

export function readRecentCommands(): string[] {
  try {
    const text = localStorage.getItem(RECENT_COMMANDS_KEY);
    if (text === null) return [];
    const list: unknown = JSON.parse(text);
    return Array.isArray(list) ? list.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

export function rememberCommand(id: string): void {
  const list = [id, ...readRecentCommands().filter((other) => other !== id)].slice(0, RECENT_COMMANDS_MAX);
  try {
    localStorage.setItem(RECENT_COMMANDS_KEY, JSON.stringify(list));
  } catch {
    // The list stays as it was.
  }
}
