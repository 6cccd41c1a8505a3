// The fixture language servers of the browser suite and the benches: small Python programs
// that speak the protocol's framing (Content-Length headers) over their standard streams.
// `lspFixture(body)` answers a whole server: the framing, `raw(bytes)` and `send(obj)` to
// write one message, and `messages()`, which yields each message read until the input ends;
// `body` is the server's own part (its helpers, then `for msg in messages():` and the
// answers).

const FRAMING = String.raw`
import sys, json
inp, out = sys.stdin.buffer, sys.stdout.buffer
def raw(body):
    out.write(b'Content-Length: %d\r\n\r\n' % len(body) + body); out.flush()
def send(obj):
    raw(json.dumps(obj).encode())
def messages():
    while True:
        length = None
        while True:
            line = inp.readline()
            if not line: return
            line = line.strip()
            if not line: break
            k, _, v = line.partition(b':')
            if k.strip().lower() == b'content-length': length = int(v.strip())
        yield json.loads(inp.read(length))
`;

/** A whole fixture server: the framing, then `body`. */
export const lspFixture = (body) => FRAMING + body;
