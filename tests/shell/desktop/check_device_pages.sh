#!/usr/bin/env bash
# Check of the main window's pages on a desktop with the simulated device and the local cloud, run
# by scripts/look --device --cloud --check (see its variables): the sign-in page with its green
# button and the device's lines; a sign-in through a second launch given the browser's return
# address; the binding page with the device's name and the bind button; after binding, the device
# page with the microphone unmuted; a microphone muted on the device turning the microphone icon
# red, and back. Screenshots of each step are kept next to KOV_LOOK_SHOT (<name>-signin.png, ...).
#
# Each step first waits for the application's own state (its query hook, its log), which costs
# little however busy the machine is: one query process answers every question, and the waits
# between rounds start no process. Only then are screenshots taken, until the screen shows what the
# application has (a sanitized build and the compositor paint late under load), and the window's
# size is taken from the X server. Every wait is bounded in seconds, not in rounds.
set -euo pipefail

shot_base="${KOV_LOOK_SHOT%.png}"
app="$(readlink -f "/proc/$KOV_LOOK_APP_PID/exe")"
bin="$(dirname "$app")"
started=$SECONDS
sim() { "$bin/kovsimctl" --socket "$KOV_LOOK_WORK/kovsim.sock" "$@"; }
step() { echo "check_device_pages: [$((SECONDS - started)) s] $*"; }
fail() {
  echo "check_device_pages: [$((SECONDS - started)) s] $*" >&2
  import -window root "$shot_base-failed.png" || true
  cp "$KOV_LOOK_APP_OUTPUT" "$shot_base-app.out" || true
  tail -n 30 "$KOV_LOOK_APP_OUTPUT" >&2 || true
  exit 1
}
wait_round=0.2
# shellcheck source=wait_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait_helpers.sh"
log_has() { grep -qF -- "$1" "$KOV_LOOK_APP_OUTPUT"; }
# One line of "x,y: (r,g,b)" per pixel of a w x h box at x,y of a screenshot.
pixels() { convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- | tail -n +2; }
# Red pixels (the muted microphone's icon) and light grey ones (the unmuted icon) in a box.
red_pixels() { pixels "$@" | awk -F'[(,:)]+' '$4 > 150 && $5 < 80 && $6 < 80 { n++ } END { print n + 0 }'; }
light_pixels() { pixels "$@" | awk -F'[(,:)]+' '$4 > 150 && $5 > 150 && $6 > 150 { n++ } END { print n + 0 }'; }

# The test build's query hook: "rect <objectName>" answers "x y w h" on the screen for an item or
# window the application shows now (in its scene, which is what a click is delivered to), "prop
# <objectName> <property>" the property's value, "none" otherwise; "busy" when the application did
# not answer in time (its main thread can be held up for many seconds on a busy machine). One
# process asks for every request (a new connection each); query puts the answer into $answer.
coproc QUERY { python3 -u "$(dirname "${BASH_SOURCE[0]}")/query_client.py" "$XDG_RUNTIME_DIR/zorva-query"; }
exec {query_in}>&"${QUERY[1]}" {query_out}<&"${QUERY[0]}"
query() { printf '%s\n' "$*" >&"$query_in"; IFS= read -r answer <&"$query_out"; }
shown() { query rect "$1"; [ "$answer" != none ] && [ "$answer" != busy ]; }
# The main window (its rectangle "x y w h" on the screen in $answer) as the application shows it.
main_window() { shown mainWin; }
main_window_height_is() { main_window && [ "${answer##* }" -eq "$1" ]; }
main_window_height_below() { main_window && [ "${answer##* }" -lt "$1" ]; }

# The main window as the X server has it: the application's 320-px window, as "x y w h".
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
# The height of the window on the X server as it shows one page: the top bar (48) and the page.
panel_height_is() { local x y w h; read -r x y w h <<<"$(panel)" && [ -n "$h" ] && [ "$h" -eq "$1" ]; }
panel_height_below() { local x y w h; read -r x y w h <<<"$(panel)" && [ -n "$h" ] && [ "$h" -lt "$1" ]; }
# The main window on the screen; the tray icon brings it back when another window (the update
# window offered at the start) took the focus and it stepped aside. The icon is clicked only when
# the application has answered that the window is hidden: a click toggles it.
show_panel() {
  main_window && return 0
  [ "$answer" = none ] || return 1
  local icon
  icon="$(xdotool search --all --onlyvisible --pid "$KOV_LOOK_APP_PID" 2>/dev/null | while read -r id; do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -le 32 ] && [ "$HEIGHT" -le 32 ] && { echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"; break; }
  done)"
  [ -n "$icon" ] || return 1
  xdotool mousemove $icon click 1
  # Longer than the double-click interval: the next click on the icon is a click of its own.
  wait_for 10 main_window
}
# green_row <screenshot> <the main window's "x y w h">: the top row of the first hint button (16
# rows of its green in a row: the device picture's green ring is thinner) in the window's middle
# column; fails when there is none. awk reads the whole column: leaving early would end convert
# with SIGPIPE whenever it had not written everything yet, and pipefail would report no row.
green_row() {
  local shot="$1" x y w h
  read -r x y w h <<<"$2" || return 1
  # One line per pixel of the column: "0,<row>: (r,g,b)".
  convert "$shot" -crop "1x$((h - 64))+$((x + w / 2))+$((y + 60))" +repage -depth 8 txt:- |
    awk -v top=$((y + 60)) -F'[(,:)]+' 'NR > 1 {
      r = $4; g = $5; b = $6
      if (g > 70 && g > r + 30 && g > b + 10) { if (run++ == 0) first = $2 } else run = 0
      if (run == 16 && !found) { print top + first; found = 1 }
    } END { exit !found }'
}
# The screenshot <name> shows the green of the hint button <objectName> where the application has
# it (the screen can still show the page before for a while on a busy machine).
# What it saw last goes into $seen for the failure's message.
green_button_on_screen() {
  local bx by bw bh row
  query rect "$2"
  seen="$2 at ($answer) in the application"
  read -r bx by bw bh <<<"$answer" && [ "$bx" != none ] && [ "$bx" != busy ] || return 1
  main_window || return 1
  local window="$answer"
  row="$(green_row "$(shoot "$1")" "$window")" || row=none
  seen="$seen, the main window at ($window), a green button's top row on the screen: $row"
  [ "$row" != none ] && [ "$row" -ge "$by" ] && [ "$row" -lt $((by + bh)) ]
}

# --- Signed out: the sign-in page, then the device's lines once the device is there ---
wait_for 120 log_has "main window visible: true" || fail "no main window"
signin_page_with_device() {
  show_panel && main_window_height_is 276 && shown loginButton && shown connectedText && shown afterLoginText
}
wait_for 120 signin_page_with_device || fail "no sign-in page with the device's lines"
wait_for 30 panel_height_is 276 || fail "the main window on the screen is not as high as the sign-in page"
step "sign-in page with the device's lines"
wait_for 60 green_button_on_screen signin loginButton || fail "no sign-in page with its green button on the screen: $seen"

# --- A sign-in through the browser's return address, given to a second launch ---
# The program takes only the return of a sign-in it started: the sign-in button opens the page.
query rect loginButton
read -r bx by bw bh <<<"$answer"
[ "$bx" != none ] && [ "$bx" != busy ] || fail "the sign-in button went away before the click"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
signin_page_opened() { grep -qE "outside action recorded: open url https://[^ ]*/grant" "$KOV_LOOK_APP_OUTPUT"; }
wait_for 30 signin_page_opened || fail "the sign-in button opened no sign-in page"
query="token=tok-user&region=eu&endpoint=$(printf '%s' 'https%253A%252F%252Feu.example%252Fp')"
"$app" "corvane-zorva://login?secret=$(printf '%s' "$query" | base64 -w0)" >"$KOV_LOOK_WORK/second.out" 2>&1 ||
  fail "the second launch failed: $(cat "$KOV_LOOK_WORK/second.out")"
wait_for 60 log_has "Login succeeded" || fail "no sign-in"
step "signed in"

# --- The binding page: the device's picture and name and the bind button ---
# The sign-in page is as high and has a green button too, and the binding page before the device
# is free to bind shows a spinner: the button is taken from the application (shown in its scene:
# a click goes to it), and the screenshot must show the green button where the application has it.
binding_page() { show_panel && main_window_height_is 276 && shown bindButton && shown deviceName; }
wait_for 60 binding_page || fail "no binding page with the device's name and its bind button"
wait_for 30 panel_height_is 276 || fail "the main window on the screen is not as high as the binding page"
wait_for 60 green_button_on_screen binding bindButton || fail "no binding page with its bind button on the screen: $seen"
step "binding page"

# --- Binding: the device page takes the binding page's place (a lower window) ---
query rect bindButton
read -r bx by bw bh <<<"$answer"
[ "$bx" != none ] && [ "$bx" != busy ] || fail "the bind button went away before the click"
xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
device_page() { shown devicePage && shown micButton && main_window_height_below 276; }
wait_for 90 device_page || fail "the device page did not show after binding"
wait_for 30 panel_height_below 276 || fail "the main window on the screen is not as low as the device page"
step "device page"
query rect micButton
read -r mx my mw mh <<<"$answer"
[ "$mx" != none ] && [ "$mx" != busy ] || fail "no microphone button"
# The microphone's icon, unmuted: light grey, no red. A screen still showing the binding page has
# no icon there: the screenshots go on until the page is painted.
mic_icon_unmuted() {
  local shot
  shot="$(shoot "$1")"
  [ "$(light_pixels "$shot" "$mx" "$my" "$mw" "$mh")" -gt 4 ] && [ "$(red_pixels "$shot" "$mx" "$my" "$mw" "$mh")" -eq 0 ]
}
mic_icon_muted() { [ "$(red_pixels "$(shoot "$1")" "$mx" "$my" "$mw" "$mh")" -gt 4 ]; }
query prop micButton iconText
[ "$answer" != none ] && [ "$answer" != busy ] || fail "the microphone button has no icon"
unmuted_icon="$answer"
wait_for 60 mic_icon_unmuted device || fail "the device page shows no unmuted microphone"

# --- A mute on the device turns the microphone icon red; unmuting brings it back ---
icon_is() { query prop micButton iconText; [ "$answer" = "$1" ]; }
icon_is_not() { query prop micButton iconText; [ "$answer" != "$1" ] && [ "$answer" != none ] && [ "$answer" != busy ]; }
sim set KOVA12345 audio_source_mic_mute 1 >/dev/null || fail "the simulator took no mute"
wait_for 30 icon_is_not "$unmuted_icon" || fail "the microphone button did not take the mute"
wait_for 30 mic_icon_muted muted || fail "the microphone icon did not turn red"
step "muted"
sim set KOVA12345 audio_source_mic_mute 0 >/dev/null || fail "the simulator took no unmute"
wait_for 30 icon_is "$unmuted_icon" || fail "the microphone button did not take the unmute"
wait_for 30 mic_icon_unmuted unmuted || fail "the microphone icon did not turn back"
step "unmuted"
echo "check_device_pages: all checks passed"
