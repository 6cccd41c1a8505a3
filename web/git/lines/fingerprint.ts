// The proof of which texts a line action was picked on: the back end computes the
// same value over what it reads and refuses the action when the two differ.

/** "{length}:{FNV-1a 32}:{djb2}" over the text's UTF-16 code units, in lower-case hexadecimal. */
export function textFingerprint(text: string): string {
  let fnv = 0x811c9dc5;
  let djb = 5381;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    fnv = Math.imul(fnv ^ unit, 16777619) >>> 0;
    djb = (Math.imul(djb, 33) + unit) >>> 0;
  }
  return `${text.length}:${(fnv >>> 0).toString(16)}:${(djb >>> 0).toString(16)}`;
}
