// The encodings a tab may be read or saved in: exactly those of the back end's
// label table (the WHATWG Encoding Standard's labels, generated with the back
// end's tables). A name outside it would be saved as UTF-8 while the tab says
// otherwise, so it is refused instead.

import LABELS from './encoding-labels.json';

const table = LABELS as Readonly<Record<string, string>>;

/**
 * The encoding's name as the standard spells it ("ISO-8859-1" gives
 * "windows-1252"), or null for an unknown label and for the "replacement"
 * encoding, which would read a whole file as one replacement character.
 */
export function encodingForLabel(label: string): string | null {
  // The standard's label matching: ASCII white space around the label is ignored
  // and ASCII letters match without regard to case.
  const key = label.replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, '').replace(/[A-Z]/g, (c) => c.toLowerCase());
  if (!Object.hasOwn(table, key)) return null;
  const name = table[key];
  return name === 'replacement' ? null : name;
}

/** The notice for a name that no encoding answers to. */
export function unknownEncodingText(label: string): string {
  return `Unknown encoding ${label}`;
}
