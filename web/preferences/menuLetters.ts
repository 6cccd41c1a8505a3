// The menus' names and their Alt letters, handed in at start from the menu model, for
// the shortcut check (a chord that is a menu's Alt letter is taken).

let letters: Readonly<Record<string, string>> = {};

export function setMenuLetters(next: Readonly<Record<string, string>>): void {
  letters = next;
}

export function menuLetters(): Readonly<Record<string, string>> {
  return letters;
}
