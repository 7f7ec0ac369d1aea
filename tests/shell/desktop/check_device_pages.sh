#!/usr/bin/env bash
# Check of the main window's pages on a desktop with the simulated device and the local cloud, run
# by scripts/look --device --cloud --check (see its variables): the sign-in page with its green
# button and the device's lines; a sign-in through a second launch given the browser's return
# address; the binding page with the device's name and the bind button; after binding, the device
# page; a microphone muted on the device turning the microphone icon red, and back. Screenshots of
# each step are kept next to KOV_LOOK_SHOT (<name>-signin.png, ...).
set -euo pipefail

shot_base="${KOV_LOOK_SHOT%.png}"
app="$(readlink -f "/proc/$KOV_LOOK_APP_PID/exe")"
bin="$(dirname "$app")"
sim() { "$bin/kovsimctl" --socket "$KOV_LOOK_WORK/kovsim.sock" "$@"; }
fail() {
  echo "check_device_pages: $*" >&2
  import -window root "$shot_base-failed.png" || true
  cp "$KOV_LOOK_APP_OUTPUT" "$shot_base-app.out" || true
  tail -n 30 "$KOV_LOOK_APP_OUTPUT" >&2 || true
  exit 1
}
log_count() { grep -cF -- "$1" "$KOV_LOOK_APP_OUTPUT" || true; }
until_true() {  # until_true <tenths of a second> <command...>
  local n="$1"; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
rgb() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
# The green of a hint button (sign-in, bind).
is_button_green() { local r g b; read -r r g b <<<"$(rgb "$@")"; [ "$g" -gt 70 ] && [ "$g" -gt $((r + 30)) ] && [ "$g" -gt $((b + 10)) ]; }
# Red pixels (the muted microphone's icon) in a w x h box at x,y.
red_pixels() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- |
    awk -F'[(,:)]+' 'NR > 1 && $4 > 150 && $5 < 80 && $6 < 80 { n++ } END { print n + 0 }'
}

# The main window: the application's 320-px window.
panel() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$KOV_LOOK_APP_PID" 2>/dev/null); do
    # The update window (as wide as the panel) opens beside it when the cloud offers a newer version.
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Check for Updates" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -eq 320 ] && [ "$HEIGHT" -ge 200 ] && { echo "$X $Y $WIDTH $HEIGHT"; return 0; }
  done
  return 1
}
shoot() { import -window root "$shot_base-$1.png"; echo "$shot_base-$1.png"; }
# The test build's query hook: "rect <objectName>" answers "x y w h" on the screen for an item the
# application shows now (in its scene, which is what a click is delivered to), "none" otherwise.
query() {
  python3 - "$XDG_RUNTIME_DIR/zorva-query" "$*" <<'PY'
import socket, sys
try:
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(5)
        s.connect(sys.argv[1])
        s.sendall(sys.argv[2].encode() + b"\n")
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    print(data.decode(errors="replace").strip() or "none")
except OSError:
    print("none")
PY
}
# The height of the window as it shows one page: the top bar (48) and the page.
panel_height_is() { local x y w h; read -r x y w h <<<"$(panel)" || return 1; [ "$h" -eq "$1" ]; }
panel_height_below() { local x y w h; read -r x y w h <<<"$(panel)" || return 1; [ "$h" -lt "$1" ]; }
show_panel() {
  panel >/dev/null && return 0
  local icon
  icon="$(xdotool search --all --onlyvisible --pid "$KOV_LOOK_APP_PID" 2>/dev/null | while read -r id; do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -le 32 ] && [ "$HEIGHT" -le 32 ] && { echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"; break; }
  done)"
  [ -n "$icon" ] || return 1
  xdotool mousemove $icon click 1
  until_true 50 panel >/dev/null
}
# The top row of the first hint button (16 rows of its green in a row: the device picture's green
# ring is thinner) in the window's middle column; fails when there is none.
green_row() {
  local shot="$1" x y w h
  read -r x y w h <<<"$(panel)" || return 1
  # One line per pixel of the column: "0,<row>: (r,g,b)".
  convert "$shot" -crop "1x$((h - 64))+$((x + w / 2))+$((y + 60))" +repage -depth 8 txt:- |
    awk -v top=$((y + 60)) -F'[(,:)]+' 'NR > 1 {
      r = $4; g = $5; b = $6
      if (g > 70 && g > r + 30 && g > b + 10) { if (run++ == 0) first = $2 } else run = 0
      if (run == 16) { print top + first; found = 1; exit }
    } END { exit !found }'
}

# --- Signed out: the sign-in page, then the device's lines once the device is there ---
until_true 300 bash -c "grep -qF 'main window visible: true' '$KOV_LOOK_APP_OUTPUT'" || fail "no main window"
# The device with the simulator's full device model (binding, meetings, audio) in place of the
# link-level one.
sim unplug KOVA12345 >/dev/null || fail "the simulator has no device KOVA12345"
sim plug KOVA12345 default >/dev/null || fail "the simulator did not plug the device model"
# An update window offered at the start takes the focus and the main window steps aside for it:
# the tray icon brings the main window back.
signin_with_device() {
  local shot
  show_panel || return 1
  shot="$(shoot signin)"
  panel_height_is 276 && green_row "$shot" >/dev/null
}
until_true 300 signin_with_device || fail "no sign-in page with its green button"
read -r px py pw ph <<<"$(panel)"

# --- A sign-in through the browser's return address, given to a second launch ---
query="token=tok-user&region=eu&endpoint=$(printf '%s' 'https%253A%252F%252Feu.example%252Fp')"
"$app" "corvane-zorva://login?secret=$(printf '%s' "$query" | base64 -w0)" >"$KOV_LOOK_WORK/second.out" 2>&1 ||
  fail "the second launch failed: $(cat "$KOV_LOOK_WORK/second.out")"
until_true 300 bash -c "grep -qF 'Login succeeded' '$KOV_LOOK_APP_OUTPUT'" || fail "no sign-in"
show_panel || fail "the main window does not show after the sign-in"

# --- The binding page: the device's picture and name and the bind button ---
# The sign-in page is as high and has a green button too, and the screen can still show it for a
# while after the sign-in on a busy machine; the binding page before the device is free to bind
# shows a spinner. So the button is taken from the application (shown in its scene: a click goes
# to it), and the screenshot must show the green button where the application has it.
binding_page() {
  local shot
  read -r bx by bw bh <<<"$(query rect bindButton)" && [ "$bx" != none ] || return 1
  shot="$(shoot binding)"
  panel_height_is 276 && row="$(green_row "$shot")" && [ "$row" -ge "$by" ] && [ "$row" -lt $((by + bh)) ]
}
until_true 300 binding_page || fail "no binding page with its bind button"

# --- Binding: the device page takes the binding page's place (a lower window) ---
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
until_true 600 panel_height_below 276 || fail "the device page did not show after binding"
sleep 1
device_shot="$(shoot device)"
read -r px py pw ph <<<"$(panel)"
# The microphone button: 16 + 192 + 16 px from the left, 16 px wide to its centre; the audio line
# is 49 + 8 + 32 + 16 px down.
mic_x=$((px + 16 + 192 + 16 + 16 - 10)) mic_y=$((py + 49 + 8 + 32 + 16 + 16 - 10))
[ "$(red_pixels "$device_shot" "$mic_x" "$mic_y" 20 20)" -eq 0 ] || fail "the microphone shows muted before muting"

# --- A mute on the device turns the microphone icon red; unmuting brings it back ---
muted() { [ "$(red_pixels "$(shoot muted)" "$mic_x" "$mic_y" 20 20)" -gt 4 ]; }
unmuted() { [ "$(red_pixels "$(shoot unmuted)" "$mic_x" "$mic_y" 20 20)" -eq 0 ]; }
sim set KOVA12345 audio_source_mic_mute 1 >/dev/null || fail "the simulator took no mute"
until_true 100 muted || fail "the microphone icon did not turn red"
sim set KOVA12345 audio_source_mic_mute 0 >/dev/null || fail "the simulator took no unmute"
until_true 100 unmuted || fail "the microphone icon did not turn back"
echo "check_device_pages: all checks passed"
