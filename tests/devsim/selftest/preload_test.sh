#!/usr/bin/env bash
# The preloaded simulator under a program linked against the real hidapi, driven through the
# control socket by the command-line client.
#   preload_test.sh <probe> <libkov_devsim_preload.so> <kovsimctl> <scenario.json> <work dir>
set -euo pipefail
probe="$1"; lib="$2"; ctl="$3"; scenario="$4"; work="$5"
mkdir -p "$work"
sock="$work/kovsim.sock"
out="$work/probe.out"
volume="$work/volume"
rm -rf "$sock" "$out" "$volume"
# The device with a USB-mode volume keeps its fake sysfs tree and mount table in the work folder.
sed "s|@VOLUME_ROOT@|$volume|" "$scenario" >"$work/scenario.json"
scenario="$work/scenario.json"

libs="$(ldd "$probe")"
if ! grep -q 'libhidapi-hidraw.so.0' <<<"$libs"; then
  echo "the probe does not link libhidapi-hidraw dynamically" >&2
  exit 1
fi

KOVSIM_SCENARIO="$scenario" KOVSIM_SOCKET="$sock" LD_PRELOAD="$lib" "$probe" KOVSIM0001 >"$out" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  if grep -q ready "$out" 2>/dev/null && [ -S "$sock" ]; then break; fi
  sleep 0.05
done
if ! grep -q ready "$out"; then
  kill "$pid" 2>/dev/null || true
  cat "$out" >&2
  echo "the probe did not get ready" >&2
  exit 1
fi

# Outputs are captured before grep reads them: with pipefail, "grep -q" closing the pipe early
# would fail the client with SIGPIPE.
listing="$("$ctl" --socket "$sock" list)"
grep -q "KOVSIM0001 plugged" <<<"$listing"
"$ctl" --socket "$sock" set KOVSIM0001 battery_level 12 >/dev/null
events="$("$ctl" --socket "$sock" events KOVSIM0001)"
grep -q "type=4" <<<"$events"
"$ctl" --socket "$sock" plug KOVSIM0002 golden >/dev/null
"$ctl" --socket "$sock" set KOVSIM0002 battery_level 33 >/dev/null
state="$("$ctl" --socket "$sock" state KOVSIM0002)"
grep -q '"battery_level": 33' <<<"$state"
"$ctl" --socket "$sock" action KOVSIM0002 confirm password >/dev/null
if "$ctl" --socket "$sock" frobnicate KOVSIM0001 >/dev/null; then
  echo "an unknown command was accepted" >&2
  exit 1
fi

# The volume in the preloaded form: the sysfs tree and the mount table appear in the scenario's
# folder, the block device under the folder's own device number, and go again.
mounted="$("$ctl" --socket "$sock" volume KOVSIM0003 mount)"
grep -q "$volume/media/ZORVA" <<<"$mounted"
grep -q " $volume/media/ZORVA " "$volume/mountinfo"
[ "$(cat "$volume/sys/bus/usb/devices/2-1/serial")" = "KOVDISK_0042" ]
dev="$(stat -c '%Hd:%Ld' "$volume")"
[ -e "$volume/sys/dev/block/$dev/partition" ]
[ -d "$volume/media/ZORVA/misc/data/controlsystemfile" ]
"$ctl" --socket "$sock" volume KOVSIM0003 unmount >/dev/null
if grep -q "$volume/media/ZORVA" "$volume/mountinfo"; then
  echo "the volume stayed in the mount table" >&2
  exit 1
fi
[ ! -e "$volume/sys/dev/block/$dev" ]

"$ctl" --socket "$sock" unplug KOVSIM0001 hidraw >/dev/null

status=0
wait "$pid" || status=$?
cat "$out"
if [ "$status" -ne 0 ]; then
  echo "the probe failed with status $status" >&2
  exit 1
fi
grep -q unplugged "$out"
