#!/bin/sh
# Runs a test program inside a private D-Bus session with its own unlocked GNOME keyring, so that
# the real credential store can be exercised without touching the user's keyring. The keyring
# files live below the test's own HOME / XDG_DATA_HOME that CTest sets.
# Usage: run_in_private_keyring.sh <test program> [arguments...]
set -u

if [ "${KOV_KEYRING_SESSION_STAGE:-}" = "inside" ]; then
  # Inside the private session bus: start the keyring daemon, wait for its name, run the test.
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    KOV_KEYRING_SKIP_REASON="dbus-run-session gave no session bus address" exec "$@"
  fi
  printf 'private-test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  daemon=$!
  tries=0
  while ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$daemon" 2>/dev/null; then
      kill "$daemon" 2>/dev/null
      KOV_KEYRING_SKIP_REASON="gnome-keyring-daemon did not come up on the private session bus" exec "$@"
    fi
    sleep 0.1
  done
  KOV_PRIVATE_KEYRING=1 "$@"
  status=$?
  kill "$daemon" 2>/dev/null
  wait "$daemon" 2>/dev/null
  exit $status
fi

# Never talk to a bus or keyring of the calling session.
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL
if ! command -v dbus-run-session >/dev/null 2>&1; then
  KOV_KEYRING_SKIP_REASON="dbus-run-session is not installed (Debian package dbus)" exec "$@"
fi
if ! command -v gnome-keyring-daemon >/dev/null 2>&1 || ! command -v dbus-send >/dev/null 2>&1; then
  KOV_KEYRING_SKIP_REASON="gnome-keyring-daemon or dbus-send is not installed (Debian packages gnome-keyring, dbus)" \
    exec "$@"
fi
KOV_KEYRING_SESSION_STAGE=inside exec dbus-run-session -- "$0" "$@"
