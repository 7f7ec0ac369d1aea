#!/usr/bin/env bash
# Check of the tray application on a desktop, run by scripts/look --check (see its variables):
# the green tray icon in the dark tray at the screen's corner, the dark rounded 320-px panel at it
# after the start (centred on the icon, clamped into the screen, kept out of the task bar and
# pager), a left click hiding and showing it, the panel hiding when another window is clicked, the
# dark tray menu on a right click (its highlight moved by the keys, closed by Escape), "exit.app"
# ending the application, and a log without a refused QML address or a failed shader. Screenshots of each step are kept next to KOV_LOOK_SHOT
# (<name>-menu.png, ...).
set -euo pipefail

shot_base="${KOV_LOOK_SHOT%.png}"
fail() { echo "check_desktop: $*" >&2; exit 1; }
log_has() { grep -qF -- "$1" "$KOV_LOOK_APP_OUTPUT"; }
shoot() { import -window root "$shot_base-$1.png"; echo "$shot_base-$1.png"; }
# "r g b" of one pixel of a screenshot.
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)] %[fx:int(255*p{$2,$3}.g)] %[fx:int(255*p{$2,$3}.b)]" info:; }
is_dark() { local r g b; read -r r g b <<<"$(pixel "$@")"; [ "$r" -lt 60 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; }
is_green() { local r g b; read -r r g b <<<"$(pixel "$@")"; [ "$g" -gt $((r + 60)) ] && [ "$g" -gt $((b + 40)) ]; }
wait_round=0.1
# shellcheck source=wait_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait_helpers.sh"

# Windows of the application with a given size, as "id x y w h".
app_windows() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$KOV_LOOK_APP_PID" 2>/dev/null); do
    # The update window opens beside the main window when a cloud offers a newer version.
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "Check for Updates" ] && continue
    eval "$(xdotool getwindowgeometry --shell "$id")"
    echo "$id $X $Y $WIDTH $HEIGHT"
  done
}
panel() { app_windows | awk '$4 == 320 && $5 >= 220'; }
panel_shown() { [ -n "$(panel)" ]; }
panel_hidden() { [ -z "$(panel)" ]; }
menu() { app_windows | awk '$4 > 60 && $4 < 320 && $5 > 100'; }
menu_shown() { [ -n "$(menu)" ]; }
menu_hidden() { [ -z "$(menu)" ]; }

# --- The tray icon: embedded in trayer, the green mark on dark ---
read -r _ icon_x icon_y icon_w icon_h <<<"$(app_windows | awk '$4 <= 32 && $5 <= 32' | head -n 1)" || true
[ -n "${icon_w:-}" ] || fail "no tray icon window"
icon_cx=$((icon_x + icon_w / 2)) icon_cy=$((icon_y + icon_h / 2))
[ "$icon_y" -lt 28 ] || fail "the tray icon is not in the top bar (y $icon_y)"
# The first frame of a sanitized build can take a few seconds: once the window is there, take
# screenshots until it is painted.
first="$shot_base-start.png"
panel_painted() {
  import -window root "$first"
  local id x y w h
  read -r id x y w h <<<"$(panel)" || return 1
  [ -n "${w:-}" ] && is_dark "$first" "$((x + w / 2))" "$((y + h / 2))"
}
wait_for 60 panel_shown || fail "no main window after the start"
wait_for 120 panel_painted || fail "no dark main window after the start"
is_green "$first" "$icon_cx" "$((icon_y + icon_h / 4))" ||
  fail "the tray icon is not green: $(pixel "$first" "$icon_cx" "$((icon_y + icon_h / 4))")"
is_dark "$first" "$((icon_x + 1))" "$((icon_y + 1))" || fail "the tray around the icon is not dark"

# --- The panel after the start: 320 px wide, 4 px under the icon, centred on it as far as the
# screen allows, dark, rounded, out of the task bar and pager ---
# An update window offered at the start (the first show is over once the main window painted)
# takes the focus, and the main window steps aside for it: the tray icon brings it back.
update_window() { [ -n "$(xdotool search --onlyvisible --pid "$KOV_LOOK_APP_PID" --name '^Check for Updates$' 2>/dev/null)" ]; }
if update_window; then
  wait_for 10 panel_hidden || true
  panel_shown || { xdotool mousemove "$icon_cx" "$icon_cy" click 1; wait_for 20 panel_shown || fail "the tray icon does not bring the main window back"; }
fi
read -r panel_id px py pw ph <<<"$(panel)" || true
[ -n "${pw:-}" ] || fail "no main window after the start"
[ "$pw" -eq 320 ] || fail "main window width $pw"
screen_w="$(xwininfo -root | awk '/Width:/ {print $2}')"
want_x=$((icon_cx - pw / 2))
[ "$want_x" -gt $((screen_w - pw)) ] && want_x=$((screen_w - pw))
[ "$want_x" -lt 0 ] && want_x=0
want_y=$((icon_y + icon_h + 4))
[ "$want_y" -lt 28 ] && want_y=28
[ "$((px - want_x))" -ge -2 ] && [ "$((px - want_x))" -le 2 ] && [ "$((py - want_y))" -ge -2 ] &&
  [ "$((py - want_y))" -le 2 ] || fail "main window at $px,$py; at the icon ($icon_x,$icon_y ${icon_w}x$icon_h) it is at $want_x,$want_y"
# The window manager takes the states a moment after the window maps: wait for them.
out_of_task_bar() {
  states="$(xprop -id "$panel_id" _NET_WM_STATE)"
  [[ "$states" == *_NET_WM_STATE_SKIP_TASKBAR* && "$states" == *_NET_WM_STATE_SKIP_PAGER* ]]
}
wait_for 10 out_of_task_bar || true
[[ "$states" == *_NET_WM_STATE_SKIP_TASKBAR* && "$states" == *_NET_WM_STATE_SKIP_PAGER* ]] ||
  fail "the main window is listed in the task bar or pager: $states"
is_dark "$first" "$((px + pw / 2))" "$((py + ph / 2))" || fail "the main window is not dark"
is_dark "$first" "$((px + 1))" "$((py + 1))" && fail "the main window's corner is not rounded"

# --- Left clicks on the icon hide and show it ---
xdotool mousemove "$icon_cx" "$icon_cy" click 1
wait_for 20 panel_hidden || fail "a left click did not hide the main window"
shoot hidden >/dev/null
# Past the double-click interval: two clicks close together are a double click, which the icon
# does not toggle on (the X server times the clicks when it takes them, late on a busy machine).
sleep 0.6
xdotool mousemove "$icon_cx" "$icon_cy" click 1
wait_for 20 panel_shown || fail "a second left click did not show the main window"
shoot shown >/dev/null

# --- A click into another application hides it ---
xmessage -geometry +60+500 "Another application" &
other=$!
trap 'kill $other 2>/dev/null || true' EXIT
other_shown() { [ -n "$(xdotool search --onlyvisible --class Xmessage 2>/dev/null)" ]; }
wait_for 30 other_shown || fail "no other window"
sleep 0.5
xdotool mousemove "$icon_cx" "$icon_cy" click 1  # hidden by the new window's focus, or shown again
wait_for 20 panel_shown || { xdotool mousemove "$icon_cx" "$icon_cy" click 1; wait_for 20 panel_shown; } || fail "no main window"
sleep 0.5
xdotool mousemove 100 520 click 1
wait_for 20 panel_hidden || fail "a click into another window did not hide the main window"
shoot clicked-away >/dev/null

# --- A right click opens the dark menu, which takes the keyboard ---
# The main window first, holding the focus: the application is the active one when the menu opens.
sleep 0.6
xdotool mousemove "$icon_cx" "$icon_cy" click 1
wait_for 20 panel_shown || fail "the tray icon does not show the main window"
read -r panel_id _ <<<"$(panel)"
panel_focused() { [ "$(xdotool getwindowfocus)" = "$panel_id" ]; }
wait_for 20 panel_focused || fail "the main window did not take the focus"
xdotool mousemove "$icon_cx" "$icon_cy" click 3
wait_for 20 menu_shown || fail "a right click did not open the menu"
sleep 0.5
menu_shot="$(shoot menu)"
read -r _ mx my mw mh <<<"$(menu)"
is_dark "$menu_shot" "$((mx + mw / 2))" "$((my + 4 + mh / 10))" || fail "the menu is not dark"
log_has "SystemTrayIcon right-clicked - Context" || fail "no right-click line in the log"
# The keyboard moves the highlight: the first entry gets the green outline (the menu against other
# applications is check_tray_menu.sh's table).
xdotool key Down
outlined() { is_green "$(shoot menu-highlight)" "$((mx + 9))" "$((my + 9 + (mh - 18) / 10))"; }
wait_for 20 outlined || fail "Down does not outline the first entry in green"
xdotool key Escape
wait_for 20 menu_hidden || fail "Escape did not close the menu"
kill "$other" 2>/dev/null || true

# --- "exit.app", the last of the five entries, ends the application ---
xdotool mousemove "$icon_cx" "$icon_cy" click 3
wait_for 20 menu_shown || fail "the menu did not open again"
read -r _ mx my mw mh <<<"$(menu)"
sleep 0.5
xdotool mousemove "$((mx + mw / 2))" "$((my + mh - 8 - (mh - 16) / 10))" click 1
app_ended() { ! kill -0 "$KOV_LOOK_APP_PID" 2>/dev/null; }
wait_for 30 app_ended || fail "\"exit.app\" did not end the application"
log_has "Quit toggled! APP is closing!" || fail "the quit line is missing"

# --- The launch's log file ---
logfile="$(find "$KOV_LOOK_DATA/log" -name '*.log' | head -n 1)"
[ -n "$logfile" ] || fail "no log file"
for line in "version: v1.1.0_build7" "-----------------Info-----------------" "begin load qml" "end load qml"; do
  grep -qF -- "$line" "$logfile" || fail "the log file lacks \"$line\""
done

# --- The windows have their shadows: the QML engine refused no address (the shaders that the
# blur builds at run time included) and every shader effect was prepared ---
for line in "QML address refused" "shader preparation failed"; do
  if grep -qF -- "$line" "$logfile" "$KOV_LOOK_APP_OUTPUT"; then
    fail "the start logged \"$line\": $(grep -hF -- "$line" "$logfile" "$KOV_LOOK_APP_OUTPUT" | head -n 2)"
  fi
done
echo "check_desktop: all checks passed"
