#!/usr/bin/env bash
# Smoke test of the native window under Xvfb with openbox: the real program, the real web
# view, the real window manager. The program runs with --test-hooks, which gives it a
# control channel on standard input (run JavaScript in the page, drop files, ask to close)
# and reports on standard output ("OMBRIX_TEST {json}").
#
#   OMBRIX_PROGRAM=build/ombrix tests/native/smoke.sh
set -euo pipefail

PROGRAM=${OMBRIX_PROGRAM:?set OMBRIX_PROGRAM to the ombrix program}
PROGRAM=$(readlink -f "$PROGRAM")
for tool in xvfb-run openbox xdotool jq xclip; do
  command -v "$tool" >/dev/null || { echo "smoke: $tool is not installed" >&2; exit 1; }
done

# Re-run inside a private X server.
if [ -z "${OMBRIX_SMOKE_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" env OMBRIX_SMOKE_DISPLAY=1 "$0" "$@"
fi

WORK=$(mktemp -d /tmp/ombrix-smoke-XXXXXX)
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data XDG_CACHE_HOME=$WORK/cache
export XDG_RUNTIME_DIR=$WORK/runtime TMPDIR=$WORK/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$WORK/files"
chmod 700 "$XDG_RUNTIME_DIR"
# Software rendering on the virtual screen; no accessibility bus to wait for.
export WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
# No session bus here: the file chooser keeps its settings in memory.
export GSETTINGS_BACKEND=memory
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

# The desktop's default handler for web addresses: records what it was asked to open.
OPENED=$WORK/opened-urls
mkdir -p "$XDG_DATA_HOME/applications"
printf '%s\n' "[Desktop Entry]" "Type=Application" "Name=Smoke browser" \
  "Exec=/bin/sh -c 'printf \"%%s\\\\n\" \"\$1\" >> $OPENED' sh %u" \
  "MimeType=x-scheme-handler/http;x-scheme-handler/https;" >"$XDG_DATA_HOME/applications/smoke-browser.desktop"
printf '%s\n' "[Default Applications]" "x-scheme-handler/https=smoke-browser.desktop" \
  "x-scheme-handler/http=smoke-browser.desktop" >"$XDG_CONFIG_HOME/mimeapps.list"
export XDG_DATA_DIRS=$XDG_DATA_HOME:/usr/share

STATE=$XDG_CONFIG_HOME/com.ombrix.app/.window-state.json
# No session restore: every start begins without documents, and unsaved work is asked about
# when the window closes (a restored session would keep it instead).
mkdir -p "$XDG_CONFIG_HOME/com.ombrix.app"
echo '{"restoreSession": false}' >"$XDG_CONFIG_HOME/com.ombrix.app/settings.json"
FILE_A=$WORK/files/a.txt
FILE_B=$WORK/files/b.json
echo "alpha" >"$FILE_A"
echo "{}" >"$FILE_B"

PID=""
WM_PID=""
RUN=0
echo 0 >"$WORK/req"

cleanup() {
  local code=$?
  { exec 3>&-; } 2>/dev/null || true
  [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  if [ "$code" -ne 0 ]; then
    echo "smoke: program output ($WORK/out$RUN):" >&2
    tail -n 40 "$WORK/out$RUN" >&2 2>/dev/null || true
    echo "smoke: program errors:" >&2
    tail -n 40 "$WORK/err$RUN" >&2 2>/dev/null || true
  fi
  rm -rf "$WORK"
  exit "$code"
}
trap cleanup EXIT

fail() {
  echo "smoke: FAIL: $*" >&2
  exit 1
}
pass() { echo "smoke: ok - $*"; }

expect_eq() {  # what, actual, expected
  [ "$2" == "$3" ] || fail "$1: expected $3, got $2"
  pass "$1"
}

openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1

# Reports of the current run, as JSON lines.
reports() { sed -n 's/^OMBRIX_TEST //p' "$WORK/out$RUN"; }

wait_report() {  # jq filter, seconds
  local filter=$1 limit=${2:-20} line
  local ended=""
  for _ in $(seq $((limit * 10))); do
    line=$(reports | jq -c "select($filter)" 2>/dev/null | head -n 1)
    [ -n "$line" ] && { echo "$line"; return 0; }
    # A program that has ended may have written its last report after the read above.
    [ -n "$ended" ] && break
    kill -0 "$PID" 2>/dev/null || ended=1
    [ -n "$ended" ] || sleep 0.1
  done
  return 1
}

start() {  # arguments for the program
  RUN=$((RUN + 1))
  rm -f "$WORK/ctl"
  mkfifo "$WORK/ctl"
  "$PROGRAM" --test-hooks "$@" <"$WORK/ctl" >"$WORK/out$RUN" 2>"$WORK/err$RUN" &
  PID=$!
  exec 3>"$WORK/ctl"
  LOADED=$(wait_report '.event == "loaded"' 30) || fail "the page did not load"
  WID=$(jq -r .window <<<"$LOADED")
  [ "$WID" != "0" ] || fail "the window has no X11 id"
  # The page's modules run after the load event has been reported.
  for _ in $(seq 100); do
    [ "$(js 'return typeof window.__ombrixReceive === "function"')" == "true" ] && return 0
    sleep 0.1
  done
  fail "the page's shell module did not start"
}

send() { echo "$1" >&3; }

# Request ids; kept in a file because most requests run in command substitutions.
next_id() {
  REQ=$(($(cat "$WORK/req") + 1))
  echo "$REQ" >"$WORK/req"
}

# Runs the body of an async function in the page; prints its JSON value or fails.
js() {
  next_id
  send "$(jq -cn --argjson id "$REQ" --arg body "$1" '{id: $id, hook: "eval", body: {script: $body}}')"
  local answer
  answer=$(wait_report ".id == $REQ" 30) || fail "no answer to: $1"
  [ "$(jq -r .ok <<<"$answer")" == "true" ] || fail "script failed: $(jq -r .error <<<"$answer") in: $1"
  # Member order of page objects is the engine's; compare them sorted.
  jq -S -c .value <<<"$answer"
}

fire() {  # runs a script without waiting for its end (the program may be gone by then)
  next_id
  send "$(jq -cn --argjson id "$REQ" --arg body "$1" '{id: $id, hook: "eval", body: {script: $body}}')"
}

hook() {  # a test hook without a script: its name and its JSON body
  local body=${2:-'{}'}
  next_id
  send "$(jq -cn --argjson id "$REQ" --arg hook "$1" --argjson body "$body" '{id: $id, hook: $hook, body: $body}')"
  wait_report ".id == $REQ" 10 >/dev/null || fail "no answer to the test hook $1"
}

# The page's own shell module, the instance the interface uses.
SHELL='const shell = await import(document.querySelector("link[rel=modulepreload][href*=\"/assets/shell-\"]").href);'

# A raw wire message on the page's channel; resolves with the shell's answer to it (and, on
# the web process's page channel, the answer's parts as `m.parts_`).
RAW='const raw = (message) => new Promise((resolve) => {
  const previous = window.__ombrixReceive;
  window.__ombrixReceive = (text, id, parts) => {
    const m = JSON.parse(text);
    if (m.id === message.id) { window.__ombrixReceive = previous; m.parts_ = (parts || []).map((p) => new TextDecoder().decode(p)); resolve(m); }
    else previous(text, id, parts);
  };
  window.webkit.messageHandlers.ombrix.postMessage(JSON.stringify(message));
});'

geometry() {  # prints "WIDTH HEIGHT X Y" of the window
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  echo "$WIDTH $HEIGHT $X $Y"
}

wait_geometry() {  # expected "W H X Y" (or "W H" for the size only)
  local got=""
  for _ in $(seq 50); do
    got=$(geometry)
    [ "$got" == "$1" ] || [ "${got% * *}" == "$1" ] && { echo "$got"; return 0; }
    sleep 0.1
  done
  echo "$got"
}

wait_exit() {  # seconds; sets EXIT_CODE (not in a subshell: only this shell can wait for it)
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$PID" 2>/dev/null && fail "the program did not end"
  EXIT_CODE=0
  wait "$PID" || EXIT_CODE=$?
  PID=""
  exec 3>&-
}

visible_windows() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }

# ---------------------------------------------------------------------------------------
echo "smoke: first start, no saved state"
start "$FILE_A"

for _ in $(seq 50); do [ "$(xdotool getwindowname "$WID")" == "a.txt — Ombrix" ] && break; sleep 0.1; done
expect_eq "the window's title names the start-up path's document" "$(xdotool getwindowname "$WID")" "a.txt — Ombrix"
expect_eq "first start: 1280 x 820, centred on the 1920 x 1080 screen" "$(wait_geometry "1280 820 320 130")" "1280 820 320 130"
expect_eq "the page is served from the app's origin" "$(js 'return location.href')" '"ombrix://localhost/index.html"'

expect_eq "a command round trip through the native channel" \
  "$(js "$SHELL return await shell.invoke('startup_paths')")" "[\"$FILE_A\"]"
expect_eq "an unknown command is rejected with its text" \
  "$(js "$SHELL try { await shell.invoke('no_such_command'); return 'resolved'; } catch (e) { return e; }")" \
  '"Command no_such_command not found"'
expect_eq "a byte answer arrives as raw bytes" \
  "$(js "$SHELL const b = await shell.invoke('__test_bytes', {text: 'h\u00e9llo\u0000bytes'});
         return [b instanceof Uint8Array, b.length, new TextDecoder().decode(b)]")" \
  '[true,12,"héllo\u0000bytes"]'
expect_eq "a large byte answer keeps every byte" \
  "$(js "$SHELL const b = await shell.invoke('__test_bytes', {size: 3145728});
         let bad = 0; for (let i = 0; i < b.length; i++) if (b[i] !== i % 251) bad++;
         return [b.length, bad]")" '[3145728,0]'
expect_eq "the web process's page channel is open, fixed in place and hidden" \
  "$(js 'const d = Object.getOwnPropertyDescriptor(window, "__ombrixNative");
         return [typeof window.__ombrixNative.send, d.writable, d.enumerable, d.configurable,
                 Object.keys(window).includes("__ombrixNative")]')" '["function",false,false,false,false]'
expect_eq "the bytes of an answer come with it on that channel, and nothing waits to be fetched" \
  "$(js "$RAW const header = await raw({t: 'call', id: 900010, cmd: '__test_bytes', args: {text: 'once'}});
         return [header.t, header.parts_, (await fetch('/__ipc/part/900010/0')).status]")" '["bytes",["once"],404]'
grep -q "the page talks to the program over the script channel only" "$WORK/err$RUN" &&
  fail "the page channel module was not loaded: $(grep 'script channel only' "$WORK/err$RUN")"
LARGE_TEXT='const text = ("abc \u2713 \u00e9 \u6771\u4eac \ud83d\ude00 \n").repeat(12000);'
expect_eq "a text argument and an answer above the threshold cross byte for byte" \
  "$(js "$SHELL $LARGE_TEXT
         await shell.invoke('fs_write_text', {path: '$WORK/files/large.txt', content: text});
         const echoed = await shell.invoke('__test_echo', {text, count: 1});
         const packed = await shell.invoke('fs_read_text', {path: '$WORK/files/large.txt'});
         const n = new DataView(packed.buffer, packed.byteOffset).getUint32(0, true);
         const read = new TextDecoder().decode(packed.subarray(4 + n));
         return [echoed.text === text, read === text, text.length]")" '[true,true,180000]'
JSON_ROWS='const rows = Array.from({length: 2000}, (_, i) => ({i, text: "\"q\\" + i + "\"\n\t\u2713 \u00e9 \u6771\u4eac \ud83d\ude00", list: [i, true, null]}));
           const pretty = JSON.stringify(rows, null, 2);'
expect_eq "a long output beside its record crosses byte for byte" \
  "$(js "$SHELL $JSON_ROWS
         const f = await shell.invoke('json_format', {text: JSON.stringify(rows), indent: 2});
         const m = await shell.invoke('json_minify', {text: pretty});
         return [pretty.length > 131072, f.ok, f.output === pretty, m.output === JSON.stringify(rows), m.stripped]")" \
  '[true,true,true,true,false]'
expect_eq "the file holds exactly the text" "$(sha256sum <"$WORK/files/large.txt" | cut -d' ' -f1)" \
  "$(js "$LARGE_TEXT const d = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
         return [...new Uint8Array(d)].map((b) => b.toString(16).padStart(2, '0')).join('')" | tr -d '"')"
expect_eq "calls are answered in order" \
  "$(js "$SHELL const order = []; await Promise.all([1,2,3,4,5].map((n) =>
           shell.invoke('startup_paths').then(() => order.push(n)))); return order")" '[1,2,3,4,5]'

js "$SHELL await shell.appWindow.setTitle('a.txt \u2014 Ombrix'); return null" >/dev/null
sleep 0.3
expect_eq "the page sets the window title" "$(xdotool getwindowname "$WID")" "a.txt — Ombrix"

# What the page may not do, and what may not reach it.
expect_eq "a shell operation outside the page API is refused" \
  "$(js "$RAW return (await raw({t: 'shell', id: 900001, op: 'window.show', args: {}})).e")" \
  '"shell operation window.show is not allowed"'
expect_eq "open_url with a scheme outside the patterns is refused" \
  "$(js "$SHELL try { await shell.openUrl('file:///etc/passwd'); return 'opened'; } catch (e) { return e; }")" \
  '"opening file:///etc/passwd is not allowed"'
js 'location.href = "https://example.com/"; return null' >/dev/null
js 'const a = document.createElement("a"); a.href = "file:///etc/passwd"; document.body.append(a); a.click(); return null' >/dev/null
sleep 1
expect_eq "navigation to a foreign origin is refused" "$(js 'return location.href')" '"ombrix://localhost/index.html"'
grep -q "refused to navigate to https://example.com/" "$WORK/err$RUN" || fail "the refused navigation was not noted"
expect_eq "no new window opens" "$(js 'return window.open("https://example.com/") === null')" "true"
expect_eq "the program still has one window" "$(visible_windows "$PID")" "1"
js 'const f = document.createElement("iframe"); f.srcdoc = "<p>frame</p>"; document.body.append(f);
    await new Promise((r) => f.addEventListener("load", r, {once: true}));
    f.contentWindow.webkit.messageHandlers.ombrix.postMessage(JSON.stringify({t: "call", id: 900002, cmd: "startup_paths", args: {}}));
    return null' >/dev/null
sleep 0.5
grep -q "refused a script message from outside the app's top frame" "$WORK/err$RUN" ||
  fail "a subframe's script message was not refused"
pass "a script message from another frame is refused"
expect_eq "the channel still works after the refusals" \
  "$(js "$SHELL return (await shell.invoke('startup_paths')).length")" "1"

# User scripts run in a frame the program serves with a policy of its own, sandboxed to
# scripts: a Blob worker started there answers, and has no network (not even the app's own
# scheme, where the bridge's long answers wait), no bridge and no storage.
SCRIPT_FRAME='const f = document.createElement("iframe");
  f.setAttribute("sandbox", "allow-scripts");
  f.src = "script-host.html";
  const from = (type) => new Promise((resolve) => addEventListener("message", function on(e) {
    if (e.source === f.contentWindow && e.data && e.data.type === type) { removeEventListener("message", on); resolve(e.data); }
  }));
  const ready = from("ready");
  document.body.append(f);
  await ready;
  const answer = from("answer");
  const code = `(async () => {
    const out = {};
    const t = async (n, fn) => { try { out[n] = "open: " + (await fn()); } catch (e) { out[n] = "blocked"; } };
    await t("fetch", () => fetch("ombrix://localhost/index.html").then((r) => r.status));
    await t("ipc", () => fetch("ombrix://localhost/__ipc/box/1").then((r) => r.status));
    await t("import", () => { importScripts("ombrix://localhost/index.html"); return "ran"; });
    await t("indexedDB", () => new Promise((res, rej) => { const q = indexedDB.open("p"); q.onsuccess = () => res("db"); q.onerror = () => rej(q.error); }));
    out.webkit = typeof webkit;
    out.document = typeof document;
    postMessage(out);
  })();`;
  f.contentWindow.postMessage({type: "start", serial: 1, code, run: {}}, "*");
  const got = await answer;
  f.remove();
  return got.data;'
expect_eq "a script's worker in the sandboxed frame has no network, bridge or storage" "$(js "$SCRIPT_FRAME")" \
  '{"document":"undefined","fetch":"blocked","import":"blocked","indexedDB":"blocked","ipc":"blocked","webkit":"undefined"}'

# Links leave the page only through the opener.
wait_opened() {  # expected line count
  for _ in $(seq 50); do
    [ -f "$OPENED" ] && [ "$(wc -l <"$OPENED")" -ge "$1" ] && return 0
    sleep 0.1
  done
}
js "$SHELL await shell.openUrl('https://example.com/opened'); return null" >/dev/null
wait_opened 1
expect_eq "open_url hands an https address to the default handler" "$(tail -n 1 "$OPENED" 2>/dev/null)" \
  "https://example.com/opened"
js 'const place = (el, top) => { el.style.cssText = `position:fixed;left:300px;top:${top}px;width:100px;height:30px;display:block;z-index:9999`; document.body.append(el); };
    const a = document.createElement("a"); a.id = "smoke-link"; a.href = "https://example.com/blank"; a.target = "_blank";
    a.textContent = "link"; place(a, 300);
    const b = document.createElement("button"); b.id = "smoke-open"; b.textContent = "open";
    b.onclick = () => { window.open("https://example.com/window"); }; place(b, 400);
    return null' >/dev/null
read -r _ _ WX WY <<<"$(geometry)"
xdotool mousemove $((WX + 350)) $((WY + 315)) click 1
wait_opened 2
expect_eq "a target=_blank link opens in the default handler, the page stays" \
  "$(tail -n 1 "$OPENED" 2>/dev/null) $(js 'return location.href')" 'https://example.com/blank "ombrix://localhost/index.html"'
xdotool mousemove $((WX + 350)) $((WY + 415)) click 1
wait_opened 3
expect_eq "a new window asked for by a click goes to the default handler instead" \
  "$(tail -n 1 "$OPENED" 2>/dev/null) $(visible_windows "$PID")" "https://example.com/window 1"
js 'document.getElementById("smoke-link").remove(); document.getElementById("smoke-open").remove(); return null' >/dev/null

# What the web view must do for the interface.
CSP_CHECKS='
  const violations = [];
  document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
  const header = (await fetch("/")).headers.get("content-security-policy") || "";
  const inline = document.createElement("script");
  inline.textContent = "window.__inlineRan = true";
  document.head.append(inline);
  let evalBlocked = false;
  try { (0, eval)("1"); } catch (e) { evalBlocked = e instanceof EvalError; }
  let foreignFetchBlocked = false;
  try { await fetch("https://example.com/"); } catch { foreignFetchBlocked = true; }
  await new Promise((r) => setTimeout(r, 200));
  return {
    header: header.startsWith("default-src") && header.includes("script-src '"'"'self'"'"' '"'"'wasm-unsafe-eval'"'"' '"'"'sha256-"),
    inlineBlocked: window.__inlineRan !== true,
    evalBlocked,
    foreignFetchBlocked,
    violations: [...new Set(violations)].sort(),
  };'
expect_eq "the Content-Security-Policy header is enforced" "$(js "$CSP_CHECKS")" \
  '{"evalBlocked":true,"foreignFetchBlocked":true,"header":true,"inlineBlocked":true,"violations":["connect-src","script-src","script-src-elem"]}'
expect_eq "WebAssembly compiles under the policy" \
  "$(js 'const bytes = new Uint8Array([0,97,115,109,1,0,0,0,1,5,1,96,0,1,127,3,2,1,0,7,7,1,3,102,111,111,0,0,10,6,1,4,0,65,42,11]);
         const { instance } = await WebAssembly.instantiate(bytes); return instance.exports.foo()')" "42"
expect_eq "workers start from blob: addresses (classic and module)" \
  "$(js 'const run = (type) => new Promise((resolve, reject) => {
           const w = new Worker(URL.createObjectURL(new Blob(["postMessage(6 * 7)"], {type: "text/javascript"})), {type});
           w.onmessage = (e) => resolve(e.data); w.onerror = (e) => reject(String(e.message));
         });
         return [await run("classic"), await run("module")]')" "[42,42]"
js 'localStorage.setItem("ombrix.smoke", "kept between runs"); return null' >/dev/null

# Clipboard text, dialogs and the page's own boxes.
expect_eq "reading an empty clipboard fails with its text" \
  "$(js "$SHELL try { return await shell.readText(); } catch (e) { return e; }")" '"the clipboard holds no text"'
expect_eq "clipboard text round trip" \
  "$(js "$SHELL await shell.writeText('copied \u2713 text'); return await shell.readText()")" '"copied ✓ text"'

# File lists on the desktop clipboard, in the forms file managers read and write.
ODD="$WORK/files/odd name é%.txt"
echo odd >"$ODD"
PAIR=$(jq -cn --arg a "$FILE_A" --arg b "$ODD" '[$a, $b]')
expect_eq "cut files go on the desktop clipboard and come back" \
  "$(js "$SHELL await shell.invoke('files_to_clipboard', {paths: $PAIR, cut: true});
         return await shell.invoke('files_from_clipboard')")" "$(jq -cn --argjson p "$PAIR" '{cut: true, paths: $p}')"
expect_eq "another program sees them as a file manager's cut list" \
  "$(xclip -o -selection clipboard -t x-special/gnome-copied-files)" \
  "$(printf 'cut\nfile://%s\nfile://%s' "$FILE_A" "$WORK/files/odd%20name%20%C3%A9%25.txt")"
expect_eq "and as an address list" \
  "$(xclip -o -selection clipboard -t text/uri-list | tr -d '\r')" \
  "$(printf 'file://%s\nfile://%s' "$FILE_A" "$WORK/files/odd%20name%20%C3%A9%25.txt")"
printf 'copy\nfile://%s' "$FILE_B" | xclip -i -selection clipboard -t x-special/gnome-copied-files
expect_eq "files another program copied are read" \
  "$(js "$SHELL return await shell.invoke('files_from_clipboard')")" "$(jq -cn --arg b "$FILE_B" '{cut: false, paths: [$b]}')"
printf 'file://%s\r\n' "$FILE_A" | xclip -i -selection clipboard -t text/uri-list
expect_eq "an address list alone reads as copied files" \
  "$(js "$SHELL return await shell.invoke('files_from_clipboard')")" "$(jq -cn --arg a "$FILE_A" '{cut: false, paths: [$a]}')"
expect_eq "text on the clipboard is no file list" \
  "$(js "$SHELL await shell.writeText('just text'); return await shell.invoke('files_from_clipboard')")" '{"cut":false,"paths":[]}'
expect_eq "a pasted cut list is used up" \
  "$(js "$SHELL await shell.invoke('files_to_clipboard', {paths: ['$ODD'], cut: true});
         const r = await shell.invoke('files_paste', {sources: ['$ODD'], dest: '$WORK/files/..', mv: true});
         return [r[0].error, (await shell.invoke('files_from_clipboard')).paths.length]")" '[null,0]'

wait_window() {  # window name; prints its id
  local w=""
  for _ in $(seq 50); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
answer_box() {  # window name, key
  local box
  box=$(wait_window "$1") || fail "no window \"$1\" appeared"
  # Keys through XTEST to the focused window: GTK ignores keys sent to a window directly.
  xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
  sleep 0.2
  xdotool key --clearmodifiers "$2"
}

fire "$SHELL window.__box = 'open'; shell.confirm('Keep going?', {title: 'Smoke question'}).then((v) => window.__box = v); return null"
wait_window "Smoke question" >/dev/null || fail "the message box did not appear"
expect_eq "commands are answered while a message box is open (no nested loop)" \
  "$(js "$SHELL return [window.__box, (await shell.invoke('startup_paths')).length]")" '["open",1]'
answer_box "Smoke question" Escape
expect_eq "a message box closed with Escape answers false" \
  "$(js 'for (let i = 0; i < 50 && window.__box === "open"; i++) await new Promise((r) => setTimeout(r, 100)); return window.__box')" "false"
fire "$SHELL window.__box = 'open'; shell.confirm('Again?', {title: 'Smoke question'}).then((v) => window.__box = v); return null"
answer_box "Smoke question" Return
expect_eq "a message box confirmed with Enter answers true" \
  "$(js 'for (let i = 0; i < 50 && window.__box === "open"; i++) await new Promise((r) => setTimeout(r, 100)); return window.__box')" "true"

fire 'window.__confirmed = confirm("Native confirm?"); return null'
answer_box "Ombrix" Return
expect_eq "the page's confirm() is a native box answering true for OK" "$(js 'return window.__confirmed')" "true"
fire 'alert("Native alert"); window.__alerted = true; return null'
answer_box "Ombrix" Return
expect_eq "the page's alert() is a native box" "$(js 'return window.__alerted === true')" "true"

fire "$SHELL window.__picked = 'open'; shell.openDialog({title: 'Smoke open', defaultPath: '$WORK/files'}).then((v) => window.__picked = v); return null"
CHOOSER=$(wait_window "Smoke open") || fail "the open dialog did not appear"
xdotool windowactivate --sync "$CHOOSER" 2>/dev/null || xdotool windowfocus --sync "$CHOOSER"
sleep 0.5
xdotool key --clearmodifiers ctrl+l
sleep 0.3
xdotool type --delay 5 "$FILE_A"
sleep 0.3
xdotool key Return
expect_eq "the open dialog answers the chosen path" \
  "$(js 'for (let i = 0; i < 50 && window.__picked === "open"; i++) await new Promise((r) => setTimeout(r, 100)); return window.__picked')" "\"$FILE_A\""
fire "$SHELL window.__saved = 'open'; shell.saveDialog({title: 'Smoke save', defaultPath: '$WORK/files/new.txt'}).then((v) => window.__saved = v); return null"
answer_box "Smoke save" Escape
expect_eq "a cancelled save dialog answers null" \
  "$(js 'for (let i = 0; i < 50 && window.__saved === "open"; i++) await new Promise((r) => setTimeout(r, 100)); return window.__saved')" "null"

# The interface follows the system's scheme by default and answers a change by setting the
# window's theme back to the system's, so the test watches the change itself.
expect_eq "the window's theme reaches the page's colour scheme" \
  "$(js "$SHELL const mq = matchMedia('(prefers-color-scheme: dark)'); const seen = [];
         mq.addEventListener('change', (e) => seen.push(e.matches));
         await shell.appWindow.setTheme('dark'); await new Promise((r) => setTimeout(r, 400));
         await shell.appWindow.setTheme(null); await new Promise((r) => setTimeout(r, 400));
         return [seen.includes(true), mq.matches]")" "[true,false]"
expect_eq "a build without an update channel says so" \
  "$(js "$SHELL try { await shell.checkForUpdate(); return 'checked'; } catch (e) { return e; }")" '"this build has no update address"'

# Window operations and events.
js "$SHELL window.__resized = 0; await shell.appWindow.onResized(() => window.__resized++);
    window.__drops = []; await shell.onDragDropEvent((e) => window.__drops.push(e.payload));
    window.__opened = []; await shell.listen('open-paths', (e) => window.__opened.push(e.payload));
    return null" >/dev/null
hook drop "{\"paths\": [\"$FILE_B\", \"$FILE_A\"], \"position\": {\"x\": 40, \"y\": 60}}"
expect_eq "dropped files reach the page as drop events" \
  "$(js 'await new Promise((r) => setTimeout(r, 200)); return window.__drops')" \
  "[{\"paths\":[\"$FILE_B\",\"$FILE_A\"],\"position\":{\"x\":40,\"y\":60},\"type\":\"drop\"}]"

js "$SHELL await shell.appWindow.toggleMaximize(); return null" >/dev/null
expect_eq "toggle maximize fills the screen" "$(wait_geometry "1920 1080")" "1920 1080 0 0"
expect_eq "the window reports itself maximized, with a resized event" \
  "$(js "$SHELL return [await shell.appWindow.isMaximized(), window.__resized > 0]")" "[true,true]"
js "$SHELL await shell.appWindow.toggleMaximize(); return null" >/dev/null
expect_eq "toggle maximize again restores the size and place" "$(wait_geometry "1280 820 320 130")" "1280 820 320 130"
expect_eq "the window is no longer maximized" "$(js "$SHELL return await shell.appWindow.isMaximized()")" "false"

xdotool windowsize "$WID" 300 200
sleep 0.5
read -r W H _ _ <<<"$(geometry)"
[ "$W" -ge 720 ] && [ "$H" -ge 400 ] || fail "the window shrank to $W x $H, below 720 x 400"
pass "the window cannot be made smaller than 720 x 400"
xdotool windowsize "$WID" 1100 700
expect_eq "the window manager resizes the window" "$(wait_geometry "1100 700")" "1100 700 320 130"

# The undecorated window's own drags: its edges resize it, the page's drag regions move it.
xdotool mousemove 1418 480 && sleep 0.3 && xdotool mousedown 1 && sleep 0.3 &&
  xdotool mousemove 1518 480 && sleep 0.3 && xdotool mousemove 1519 480 && sleep 0.2 && xdotool mouseup 1
expect_eq "dragging the right edge resizes the window" "$(wait_geometry "1201 700")" "1201 700 320 130"
js 'const bar = document.createElement("div"); bar.id = "smoke-drag-bar";
    bar.setAttribute("data-ombrix-drag-region", "");
    bar.style.cssText = "position:fixed;left:0;top:0;width:100%;height:40px;z-index:9999";
    document.body.append(bar); window.__pressed = 0;
    document.addEventListener("mouseup", () => window.__pressed++); return null' >/dev/null
xdotool mousemove 700 150 && sleep 0.3 && xdotool mousedown 1 && sleep 0.5 &&
  xdotool mousemove 650 120 && sleep 0.3 && xdotool mousemove 600 100 && sleep 0.3 && xdotool mouseup 1
expect_eq "pressing a drag region moves the window with the pointer" "$(wait_geometry "1201 700 220 80")" "1201 700 220 80"
expect_eq "the page sees the press end after the move" "$(js 'return window.__pressed')" "1"
js 'document.getElementById("smoke-drag-bar").remove(); return null' >/dev/null
xdotool windowmove "$WID" 320 130
xdotool windowsize "$WID" 1100 700
wait_geometry "1100 700 320 130" >/dev/null

# A second start while this one runs.
js "$SHELL await shell.appWindow.minimize(); return null" >/dev/null
for _ in $(seq 50); do [ "$(visible_windows "$PID")" == "0" ] && break; sleep 0.1; done
expect_eq "the window minimizes" "$(visible_windows "$PID")" "0"
SECOND_CODE=0
timeout 20 "$PROGRAM" "$FILE_B" "$WORK/files/missing.txt" >"$WORK/second.out" 2>&1 || SECOND_CODE=$?
expect_eq "a second start exits 0" "$SECOND_CODE" "0"
expect_eq "the running instance gets open-paths with the existing paths" \
  "$(js 'for (let i = 0; i < 50 && window.__opened.length === 0; i++) await new Promise((r) => setTimeout(r, 100));
         return window.__opened')" "[[\"$FILE_B\"]]"
for _ in $(seq 50); do [ "$(visible_windows "$PID")" == "1" ] && break; sleep 0.1; done
expect_eq "the second start raises the first window" "$(visible_windows "$PID")" "1"
expect_eq "the second start opens no window" "$(xdotool search --onlyvisible --name 'Ombrix' | wc -l)" "1"

# Closing goes through the page's guard, which keeps the window while it asks about unsaved work.
read -r _ _ WX WY <<<"$(geometry)"
xdotool windowactivate --sync "$WID" 2>/dev/null || true
xdotool mousemove $((WX + 600)) $((WY + 300)) click 1
sleep 0.3
xdotool type --delay 20 "unsaved "
for _ in $(seq 50); do [ "$(js 'return !!document.querySelector(".tab.dirty")')" == "true" ] && break; sleep 0.1; done
expect_eq "typing into the editor leaves unsaved work" "$(js 'return !!document.querySelector(".tab.dirty")')" "true"
# A listener of its own counts the requests and leaves the decision to the page's guard.
js "$SHELL window.__closeAsked = 0;
    await shell.appWindow.onCloseRequested((e) => { window.__closeAsked++; e.preventDefault(); }); return null" >/dev/null
hook close
for _ in $(seq 50); do [ "$(js 'return !!document.querySelector(".dialog")')" == "true" ] && break; sleep 0.1; done
expect_eq "a close request reaches the page's guard, which asks and keeps the window" \
  "$(js 'return [window.__closeAsked, /^Save changes to .+ before closing\?$/.test(document.getElementById("dialog-title")?.textContent)]')" "[1,true]"
expect_eq "the window is still there" "$(visible_windows "$PID")" "1"
xdotool windowactivate --sync "$WID" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 30); do [ "$(js 'return window.__closeAsked')" == "2" ] && break; sleep 0.1; done
expect_eq "the window manager's close (Alt+F4) asks the guard too" "$(js 'return window.__closeAsked')" "2"
fire 'for (let i = 0; i < 50; i++) {
      const button = [...document.querySelectorAll(".dialog .actions button")].find((b) => b.textContent === "Don\u2019t Save" || b.textContent === "Don'"'"'t Save");
      if (button) button.click();
      await new Promise((r) => setTimeout(r, 100));
    } return null'
wait_report '.event == "destroyed"' 10 >/dev/null || fail "the guard's destroy did not close the window"
wait_exit 10
expect_eq "the program ends with 0 once the guard lets the window go" "$EXIT_CODE" "0"

[ -f "$STATE" ] || fail "no $STATE was written"
expect_eq ".window-state.json holds main with the ten members in order" \
  "$(jq -c '[keys_unsorted, (.main | keys_unsorted)]' "$STATE")" \
  '[["main"],["width","height","x","y","prev_x","prev_y","maximized","visible","decorated","fullscreen"]]'
expect_eq "the saved state is the window's last normal state" \
  "$(jq -c '.main | [.width, .height, .x, .y, .prev_x, .prev_y, .maximized, .visible, .decorated, .fullscreen]' "$STATE")" \
  '[1100,700,320,130,320,130,false,true,false,false]'
grep -q '^    "width": 1100,$' "$STATE" || fail "the state file is not indented"

# ---------------------------------------------------------------------------------------
echo "smoke: second start, restoring the saved state, on the script channel alone"
jq '.main.x = 200 | .main.y = 90 | .main.prev_x = 200 | .main.prev_y = 90' "$STATE" >"$STATE.new" && mv "$STATE.new" "$STATE"
OMBRIX_TEST_SCRIPT_CHANNEL=1 start
expect_eq "the saved size and place are restored" "$(wait_geometry "1100 700 200 90")" "1100 700 200 90"
expect_eq "without the web process's module the page uses the script channel" \
  "$(js 'return typeof window.__ombrixNative')" '"undefined"'
expect_eq "the bytes of an answer are fetched once from the app's origin" \
  "$(js "$RAW const header = await raw({t: 'call', id: 900010, cmd: '__test_bytes', args: {text: 'once'}});
         const first = await fetch('/__ipc/part/900010/0');
         const second = await fetch('/__ipc/part/900010/0');
         return [header.t, first.status, await first.text(), second.status]")" '["bytes",200,"once",404]'
expect_eq "a text argument and an answer above the threshold cross byte for byte on it too" \
  "$(js "$SHELL $LARGE_TEXT
         const echoed = await shell.invoke('__test_echo', {text, count: 1});
         return [echoed.text === text, (await shell.invoke('__test_text', {size: 200000})).length]")" '[true,200000]'
expect_eq "a long output beside its record crosses byte for byte on it too" \
  "$(js "$SHELL $JSON_ROWS
         const f = await shell.invoke('json_format', {text: JSON.stringify(rows), indent: 2});
         return [f.ok, f.output === pretty]")" '[true,true]'

expect_eq "local storage persists between runs" "$(js 'return localStorage.getItem("ombrix.smoke")')" '"kept between runs"'
js "$SHELL await shell.appWindow.maximize(); return null" >/dev/null
wait_geometry "1920 1080" >/dev/null
hook close
wait_exit 10
expect_eq "without a guard a close request ends the program with 0" "$EXIT_CODE" "0"
expect_eq "a maximized window keeps its normal size and place in the state" \
  "$(jq -c '.main | [.width, .height, .prev_x, .prev_y, .maximized]' "$STATE")" '[1100,700,200,90,true]'

# ---------------------------------------------------------------------------------------
echo "smoke: third start, restoring the maximized state"
start
expect_eq "the window starts maximized" \
  "$(js "$SHELL for (let i = 0; i < 50 && !(await shell.appWindow.isMaximized()); i++)
           await new Promise((r) => setTimeout(r, 100));
         return await shell.appWindow.isMaximized()")" "true"
js "$SHELL await shell.appWindow.unmaximize(); return null" >/dev/null
expect_eq "unmaximizing returns to the saved normal size and place" "$(wait_geometry "1100 700 200 90")" "1100 700 200 90"
fire "$SHELL await shell.appWindow.destroy(); return null"
wait_exit 10
expect_eq "destroy from the page ends the program with 0" "$EXIT_CODE" "0"

# ---------------------------------------------------------------------------------------
# The application frame in the real window: drawn by the page, moved by its title bar,
# minimized, maximized, restored and closed by its own buttons.
echo "smoke: the frame in the real window"
start
read -r W H WX WY <<<"$(wait_geometry "1100 700 200 90")"
for _ in $(seq 50); do
  [ "$(js 'return !!document.querySelector(".app .titlebar .win-controls .win-btn.close")')" == "true" ] && break
  sleep 0.1
done
expect_eq "the frame is drawn: title bar, rail, welcome page, status bar" \
  "$(js 'return [!!document.querySelector(".app .titlebar .brand"), document.querySelectorAll(".sidebar-rail .rail-btn").length,
                document.querySelector(".welcome h1")?.textContent, !!document.querySelector(".app > .statusbar")]')" \
  '[true,10,"Ombrix",true]'
for _ in $(seq 30); do [ "$(xdotool getwindowname "$WID")" == "Ombrix" ] && break; sleep 0.1; done
expect_eq "the frame titles the window" "$(xdotool getwindowname "$WID")" "Ombrix"
expect_eq "the shell names its toolkit and web engine for the About box" \
  "$(js "$SHELL const i = await shell.getAppInfo();
         return [/^GTK 3\.\d+\.\d+$/.test(i.shell), /^WebKitGTK 2\.\d+$/.test(i.engine), i.system.includes('Linux'),
                 i.logDir.endsWith('/com.ombrix.app/logs')]")" '[true,true,true,true]'

# A press on the empty part of the title bar moves the window with the pointer. The filler
# is found where the page draws it (its start moves with the menus the bar shows).
FILL=$(js 'const r = document.querySelector(".titlebar-fill").getBoundingClientRect(); return Math.round(r.left + r.width / 2)')
FILL_X=$((WX + FILL)) FILL_Y=$((WY + 20))
expect_eq "the title bar's filler is a drag region" \
  "$(js "return document.elementFromPoint($FILL, 20)?.className + ' ' + document.elementFromPoint($FILL, 20)?.hasAttribute('data-ombrix-drag-region')")" \
  '"titlebar-fill true"'
xdotool mousemove "$FILL_X" "$FILL_Y" && sleep 0.3 && xdotool mousedown 1 && sleep 0.5 &&
  xdotool mousemove $((FILL_X - 50)) $((FILL_Y - 30)) && sleep 0.3 && xdotool mousemove $((FILL_X - 100)) $((FILL_Y - 50)) &&
  sleep 0.3 && xdotool mouseup 1
expect_eq "dragging the title bar moves the window" "$(wait_geometry "1100 700 100 40")" "1100 700 100 40"
WX=100 WY=40

# A double click there maximizes once; the frame's Restore button brings the window back.
xdotool mousemove $((WX + FILL)) $((WY + 20)) && sleep 0.3 && xdotool click --repeat 2 --delay 80 1
expect_eq "a double click on the title bar maximizes" "$(wait_geometry "1920 1080")" "1920 1080 0 0"
for _ in $(seq 30); do [ "$(js 'return document.querySelectorAll(".win-btn")[1].title')" == '"Restore"' ] && break; sleep 0.1; done
expect_eq "the maximize button then reads Restore" "$(js 'return document.querySelectorAll(".win-btn")[1].title')" '"Restore"'
xdotool mousemove $((1920 - 69)) 20 && sleep 0.2 && xdotool click 1
expect_eq "the Restore button restores the window" "$(wait_geometry "1100 700 100 40")" "1100 700 100 40"
xdotool mousemove $((WX + 1100 - 69)) $((WY + 20)) && sleep 0.2 && xdotool click 1
expect_eq "the Maximize button maximizes" "$(wait_geometry "1920 1080")" "1920 1080 0 0"
xdotool mousemove $((1920 - 69)) 20 && sleep 0.2 && xdotool click 1
wait_geometry "1100 700 100 40" >/dev/null

# Minimize, then back.
xdotool mousemove $((WX + 1100 - 115)) $((WY + 20)) && sleep 0.2 && xdotool click 1
for _ in $(seq 50); do [ "$(visible_windows "$PID")" == "0" ] && break; sleep 0.1; done
expect_eq "the Minimize button minimizes the window" "$(visible_windows "$PID")" "0"
xdotool windowmap "$WID" 2>/dev/null; xdotool windowactivate "$WID" 2>/dev/null || true
for _ in $(seq 50); do [ "$(visible_windows "$PID")" == "1" ] && break; sleep 0.1; done

# A document handed over by a later start, with unsaved work in it.
timeout 20 "$PROGRAM" "$FILE_A" >/dev/null 2>&1 || fail "the second start did not hand over"
for _ in $(seq 50); do [ "$(xdotool getwindowname "$WID")" == "a.txt — Ombrix" ] && break; sleep 0.1; done
expect_eq "the handed-over document opens in a tab and titles the window" \
  "$(xdotool getwindowname "$WID") $(js 'return document.querySelectorAll(".tabbar .tab").length')" "a.txt — Ombrix 1"
read -r W H WX WY <<<"$(geometry)"
xdotool windowactivate --sync "$WID" 2>/dev/null || true
xdotool mousemove $((WX + 600)) $((WY + 300)) click 1
sleep 0.3
xdotool type --delay 20 "more "
for _ in $(seq 50); do [ "$(xdotool getwindowname "$WID")" == "● a.txt — Ombrix" ] && break; sleep 0.1; done
expect_eq "an unsaved document is marked in the title" "$(xdotool getwindowname "$WID")" "● a.txt — Ombrix"

# The Close button asks the page's close guard, which keeps the window while it asks.
xdotool mousemove $((WX + W - 23)) $((WY + 20)) && sleep 0.2 && xdotool click 1
for _ in $(seq 50); do [ "$(js 'return !!document.querySelector(".dialog")')" == "true" ] && break; sleep 0.1; done
expect_eq "the Close button asks about the unsaved document and keeps the window" \
  "$(js 'return document.getElementById("dialog-title")?.textContent') $(visible_windows "$PID")" '"Save changes to a.txt before closing?" 1'
fire '[...document.querySelectorAll(".dialog .actions button")].find((b) => b.textContent === "Cancel").click(); return null'
sleep 0.5
expect_eq "Cancel leaves the window open" "$(js 'return !!document.querySelector(".dialog")') $(visible_windows "$PID")" "false 1"
xdotool mousemove $((WX + W - 23)) $((WY + 20)) && sleep 0.2 && xdotool click 1
for _ in $(seq 50); do [ "$(js 'return !!document.querySelector(".dialog")')" == "true" ] && break; sleep 0.1; done
fire '[...document.querySelectorAll(".dialog .actions button")].find((b) => b.textContent === "Don'"'"'t Save").click(); return null'
wait_report '.event == "destroyed"' 10 >/dev/null || fail "the guard did not close the window after Don't Save"
wait_exit 10
expect_eq "Don't Save closes the window; the program ends with 0" "$EXIT_CODE" "0"
expect_eq "the file on disk is as it was" "$(cat "$FILE_A")" "alpha"

echo "smoke: all checks passed"
