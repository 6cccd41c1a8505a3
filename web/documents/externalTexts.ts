// The texts of the external-change check: files that changed or went away on
// disk while their tabs were open. Git's guards use them for the files a git
// action rewrites, naming the action.

/** "a", "a and b", "a, b and c", or "a, b, c and 2 more" past `most` items. */
export function nameList(items: readonly string[], most = 3): string {
  if (items.length > most) return `${items.slice(0, most).join(', ')} and ${items.length - most} more`;
  if (items.length === 0) return '';
  if (items.length === 1) return items[0];
  return `${items.slice(0, -1).join(', ')} and ${items[items.length - 1]}`;
}

export function keptChangedText(names: readonly string[]): string {
  if (names.length === 1) {
    return `${names[0]} changed on disk; its tab keeps your unsaved text. Saving it overwrites the file.`;
  }
  return `${nameList(names)} changed on disk; their tabs keep your unsaved text. Saving one overwrites its file.`;
}

export function reloadedText(names: readonly string[]): string {
  if (names.length === 1) return `${names[0]} changed on disk and was reloaded.`;
  return `${names.length} open files changed on disk and were reloaded.`;
}

/** The files that are gone: `after` names the git action that removed them ("after the checkout"), null for the disk. */
export function missingFilesText(after: string | null, names: readonly string[]): string {
  const one = names.length === 1;
  if (after !== null) {
    return one
      ? `${names[0]} is not in the folder ${after}. Its tab stays open; saving it recreates the file.`
      : `${nameList(names)} are not in the folder ${after}. Their tabs stay open; saving one recreates the file.`;
  }
  return one
    ? `${names[0]} was deleted or moved on disk. Saving will recreate it.`
    : `${nameList(names)} were deleted or moved on disk. Their tabs stay open; saving one recreates the file.`;
}
