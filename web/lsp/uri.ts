// Document addresses: "file://" followed by the absolute POSIX path with every segment
// percent-encoded, and back.

export function fileUri(path: string): string {
  const segments = path.split('/').map((s) => encodeURIComponent(s));
  const joined = segments.join('/');
  return 'file://' + (joined.startsWith('/') ? joined : '/' + joined);
}

/** The path of a "file:" address; other addresses answer null. */
export function uriPath(uri: string): string | null {
  if (!/^file:/i.test(uri)) return null;
  let rest = uri.slice(5);
  // "file:///a" and "file://localhost/a" name the local "/a".
  if (rest.startsWith('//')) {
    const slash = rest.indexOf('/', 2);
    const host = slash < 0 ? rest.slice(2) : rest.slice(2, slash);
    if (host !== '' && host.toLowerCase() !== 'localhost') return null;
    rest = slash < 0 ? '/' : rest.slice(slash);
  }
  try {
    return decodeURIComponent(rest);
  } catch {
    return null;
  }
}

/** Whether two addresses name the same file (paths compare exactly on Linux). */
export function sameFile(a: string, b: string): boolean {
  const pa = uriPath(a);
  const pb = uriPath(b);
  return pa !== null && pa === pb;
}
