#!/usr/bin/env bash
# Installs the launcher entry into a temporary prefix (with a blank in its path) and checks that it
# starts <prefix>/bin/ZorvaController with the URL and handles the sign-in scheme.
# Use: check_launcher_entry.sh <build folder>
set -euo pipefail
build="$1"
prefix="$(mktemp -d /tmp/kovprefix-XXXXXX)/Zorva Controller"
trap 'rm -rf "$(dirname "$prefix")"' EXIT
cmake --install "$build" --prefix "$prefix" --component desktop_entry >/dev/null
entry="$prefix/share/applications/com.corvane.Zorvacontroller.desktop"
[ -f "$entry" ] || { echo "no launcher entry at $entry" >&2; exit 1; }
[ -f "$prefix/share/icons/hicolor/scalable/apps/com.corvane.Zorvacontroller.svg" ] || { echo "no icon" >&2; exit 1; }
expected_exec="Exec=\"$prefix/bin/ZorvaController\" %u"
grep -qxF -- "$expected_exec" "$entry" || { echo "wrong Exec line:" >&2; grep '^Exec=' "$entry" >&2; exit 1; }
grep -qxF 'MimeType=x-scheme-handler/corvane-zorva;' "$entry" || { echo "no scheme handler" >&2; exit 1; }
grep -qxF 'Icon=com.corvane.Zorvacontroller' "$entry" || { echo "wrong icon" >&2; exit 1; }
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi
echo "launcher entry ok"
