// The argument of the branch and tag commands, as it comes from the palette, a picker row, a
// menu, a macro or a script: a name, or an object of the fields below.

/** A branch or tag command's argument after normalising. */
export interface RefArg {
  name?: string;
  root?: string;
  /** The new name of a rename. */
  to?: string;
  /** The remote branch to track; null means: stop tracking. */
  upstream?: string | null;
}

const TEXT_FIELDS = ['name', 'root', 'to', 'upstream'] as const;

/**
 * A text becomes {name: the text trimmed} unless blank; in an object each non-blank text field
 * is kept trimmed and every other value dropped, except `upstream: null`; anything else is {}.
 */
export function normaliseRefArg(arg: unknown): RefArg {
  if (typeof arg === 'string') {
    const name = arg.trim();
    return name === '' ? {} : { name };
  }
  if (arg === null || typeof arg !== 'object' || Array.isArray(arg)) return {};
  const source = arg as Record<string, unknown>;
  const out: RefArg = {};
  for (const field of TEXT_FIELDS) {
    const value = source[field];
    if (typeof value === 'string' && value.trim() !== '') out[field] = value.trim();
  }
  if (source.upstream === null) out.upstream = null;
  return out;
}
