#!/bin/sh
# Runs a test program inside a session bus of its own, in a temporary HOME, so that the
# tests never see or touch the user's keyring:
#   keyring_session.sh PROGRAM ARGS...             with an unlocked GNOME keyring on the bus
#   keyring_session.sh --no-keyring PROGRAM ARGS...  with a bus that offers no Secret Service
set -eu
if [ "${1:-}" != "--inside" ]; then
  mode=keyring
  if [ "${1:-}" = "--no-keyring" ]; then mode=none; shift; fi
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/home/.local/share" "$tmp/home/.config" "$tmp/run"
  chmod 700 "$tmp/run"
  config=
  if [ "$mode" = none ]; then
    # A session bus without service folders: nothing can be started for the Secret Service.
    config="$tmp/bus.conf"
    cat >"$config" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$tmp/run</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  fi
  status=0
  env HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_RUNTIME_DIR="$tmp/run" OMBRIX_TEST_KEYRING_HOME="$tmp/home" \
    dbus-run-session ${config:+--config-file="$config"} -- "$0" --inside "$mode" "$@" || status=$?
  exit $status
fi
mode=$2
shift 2
# Under AddressSanitizer: libsecret's own small leaks are suppressed, which needs whole stacks
# through GLib (built without frame pointers).
if [ -n "${ASAN_OPTIONS+set}" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0:suppressions=$(cd "$(dirname "$0")" && pwd)/libsecret.supp"
fi
if [ "$mode" = keyring ]; then
  # A login keyring created and unlocked with a password of the test's own.
  printf 'ombrix-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  OMBRIX_TEST_KEYRING=1 exec "$@"
fi
OMBRIX_TEST_BUS_WITHOUT_KEYRING=1 exec "$@"
