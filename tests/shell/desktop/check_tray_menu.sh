#!/usr/bin/env bash
# Check of the tray menu against the other applications on a desktop, run by scripts/look --check
# (see its variables), as a table. Each row opens the menu (a right click on the tray icon, or the
# query hook as a status-notifier host asks for it while it holds the pointer), makes something
# happen, and then finds the menu as the row says (the query hook: none, open, holding; gone with
# the program) and another application's keyboard grab as the row says: "free" (its grab succeeds
# within a bounded wait), "refused" (one attempt fails while the menu holds; after Escape it
# succeeds) or "its own" (it held the keyboard as the menu opened and a key typed still reaches
# it). The other applications are two kov_x_probe windows (A takes the focus and grabs, B is
# where the focus was before). Every wait polls with a bound; a pause only spaces clicks or gets
# past the menu's opening grace. Two rows also bound how long the other application waits for the
# keyboard, as the probe measured it: after the window manager activated it within the menu's
# opening grace, and after a sign-in return that reached the program while the keyring does not
# answer (its daemon stopped for the row). The program's output (<name>-app.out) and the
# screenshot of a failure are kept next to KOV_LOOK_SHOT.
set -euo pipefail

shot_base="${KOV_LOOK_SHOT%.png}"
app="$(readlink -f "/proc/$KOV_LOOK_APP_PID/exe")"
bin="$(dirname "$app")"
work="$KOV_LOOK_WORK/check_tray_menu"
mkdir -p "$work"
started=$SECONDS
row_name=""
step() { echo "check_tray_menu: [$((SECONDS - started)) s] $*"; }
fail() {
  echo "check_tray_menu: [$((SECONDS - started)) s] ${row_name:+$row_name: }$*" >&2
  import -window root "$shot_base-failed.png" || true
  cp "$KOV_LOOK_APP_OUTPUT" "$shot_base-app.out" || true
  tail -n 30 "$KOV_LOOK_APP_OUTPUT" >&2 || true
  exit 1
}
wait_round=0.1
# shellcheck source=wait_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait_helpers.sh"
# The application's console output from a mark (a line count) on.
log_mark() { wc -l <"$KOV_LOOK_APP_OUTPUT"; }
log_since() { tail -n "+$(($1 + 1))" "$KOV_LOOK_APP_OUTPUT" | grep -qF -- "$2"; }

# Helper processes on pipes: the query hook's client and the two other applications.
helpers=()
keyring_stopped=""
trap 'for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done
      [ -z "$keyring_stopped" ] || kill -CONT "$keyring_stopped" 2>/dev/null || true' EXIT
# start_helper <name> <command...>: runs the command with its input and output on pipes, opened on
# this side first (read-write, so that neither side waits for the other); sets <name>_in and _out.
start_helper() {
  local name="$1"; shift
  mkfifo "$work/$name.in" "$work/$name.out"
  local in out
  exec {in}<>"$work/$name.in" {out}<>"$work/$name.out"
  "$@" <"$work/$name.in" >"$work/$name.out" 2>>"$work/$name.err" &
  helpers+=($!)
  printf -v "${name}_in" '%s' "$in"
  printf -v "${name}_out" '%s' "$out"
}
# The test build's query hook (see check_device_pages.sh); query puts the answer into $answer.
start_helper query python3 -u "$(dirname "${BASH_SOURCE[0]}")/query_client.py" "$XDG_RUNTIME_DIR/zorva-query"
query() { printf '%s\n' "$*" >&"$query_in"; IFS= read -r answer <&"$query_out"; }
start_helper probe_a "$bin/kov_x_probe"
start_helper probe_b "$bin/kov_x_probe"
# a <command> / b <command>: one command to that application; its answer goes into $reply.
a() { printf '%s\n' "$*" >&"$probe_a_in"; IFS= read -r -t 60 reply <&"$probe_a_out" || reply="no answer"; }
b() { printf '%s\n' "$*" >&"$probe_b_in"; IFS= read -r -t 60 reply <&"$probe_b_out" || reply="no answer"; }

# --- The desktop: the tray icon, the two other applications' windows ---
app_windows() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$KOV_LOOK_APP_PID" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    echo "$id $X $Y $WIDTH $HEIGHT"
  done
}
read -r _ icon_x icon_y icon_w icon_h <<<"$(app_windows | awk '$4 <= 32 && $5 <= 32' | head -n 1)" || true
[ -n "${icon_w:-}" ] || fail "no tray icon window"
icon_cx=$((icon_x + icon_w / 2)) icon_cy=$((icon_y + icon_h / 2))
a map 100 520; [[ "$reply" == mapped* ]] || fail "application A: $reply"; window_a="${reply#mapped }"
b map 400 520; [[ "$reply" == mapped* ]] || fail "application B: $reply"; window_b="${reply#mapped }"
# A spot of the desktop without any window.
desktop_x=900 desktop_y=700

# Two clicks on the icon close together are a double click: each click waits past that interval.
click_icon() { pause 0.7; xdotool mousemove "$icon_cx" "$icon_cy" click "$1"; }
menu_is() { query popup; [ "$answer" = "$1" ]; }
main_shown() { query rect mainWin; [ "$answer" != none ] && [ "$answer" != busy ]; }
main_hidden() { query rect mainWin; [ "$answer" = none ]; }
# The X server's input focus (a window id, as the probe reports it).
x_focus() { a focus; echo "${reply%% *}"; }
# The focus has settled on B: the X server has it there and the program has taken its loss.
settled_on_b() { query focus; [ "$answer" = none ] && [ "$(x_focus)" = "$window_b" ]; }
# The focus has settled on the program's window that the X server gave it to.
settled_on_ours() { query focus; [ "$answer" != none ] && [ "$answer" != busy ] && [ "$(x_focus)" = "$answer" ]; }

# --- Preparations: where the focus is as the menu opens ---
# Another application (B) has the focus; none of the program's windows has it.
elsewhere() {
  b activate; [ "$reply" = focused ] || fail "B did not take the focus: $reply"
  wait_for 20 settled_on_b || fail "the focus did not settle on B"
}
# The main window shows and has the focus (B had it before; the main window hides as it loses it).
program_active() {
  elsewhere
  wait_for 20 main_hidden || fail "the main window does not hide as it loses the focus"
  click_icon 1
  wait_for 20 main_shown || fail "the tray icon does not show the main window"
  wait_for 20 settled_on_ours || fail "the main window did not take the focus"
}
open_holding() {
  click_icon 3
  wait_for 20 menu_is holding || fail "the menu did not open holding the keyboard and the pointer ($answer)"
}

# --- The rows' actions ---
focus_after_grace_active() {
  program_active
  open_holding
  pause 1  # past the opening grace
  a activate; [ "$reply" = focused ] || fail "A did not take the focus: $reply"
}
focus_after_grace_elsewhere() {
  elsewhere
  open_holding
  pause 1
  a activate; [ "$reply" = focused ] || fail "A did not take the focus: $reply"
}
# The main window closes (Escape) and the menu opens at once; the window manager gives the focus to
# B, and A takes it the moment the menu maps (as a window manager late on a busy machine does):
# the program takes the focus moving as part of the menu's opening, also once the grace is over.
refocus_within_grace() {
  program_active
  local mark; mark="$(log_mark)"
  a watch-maps
  xdotool key Escape mousemove "$icon_cx" "$icon_cy" click 3
  a take-focus-on-map 20; [[ "$reply" == "focused on map"* ]] || fail "A saw no menu map: $reply"
  reacted() { log_since "$mark" "right after the menu opened" || menu_is none; }
  wait_for 20 reacted || fail "the program did not notice the focus moving"
  focus_elsewhere() { local focus; focus="$(x_focus)"; [ "$focus" = "$window_a" ] || [ "$focus" = "$window_b" ]; }
  wait_for 20 focus_elsewhere || fail "the focus did not settle on another application"
  looked_again() { log_since "$mark" "as the menu's opening grace ends" || menu_is none; }
  wait_for 20 looked_again || fail "the menu did not look again as its opening grace ended"
}
host_holds_pointer_briefly() {
  elsewhere
  a grab-pointer 0; [[ "$reply" == "pointer ok"* ]] || fail "A could not take the pointer: $reply"
  a release-pointer-in 150
  query traymenu; [ "$answer" = ok ] || fail "the query hook did not open the tray menu: $answer"
}
host_holds_pointer() {
  elsewhere
  a grab-pointer 0; [[ "$reply" == "pointer ok"* ]] || fail "A could not take the pointer: $reply"
  query traymenu; [ "$answer" = ok ] || fail "the query hook did not open the tray menu: $answer"
}
other_holds_keyboard() {
  elsewhere
  a grab-keyboard 0; [[ "$reply" == "keyboard ok"* ]] || fail "A could not take the keyboard: $reply"
  local mark; mark="$(log_mark)"
  click_icon 3
  alone() { log_since "$mark" "the menu takes the pointer alone"; }
  wait_for 20 alone || fail "the menu did not settle for the pointer"
}
# After a second launch the main window shows at once and asks for the focus a moment later: the
# row ends once it has it.
main_comes_forward() {
  local mark="$1"
  wait_for 20 main_shown || fail "the main window does not show"
  activated() { log_since "$mark" "the main window asks for the focus"; }
  wait_for 20 activated || fail "the main window did not ask for the focus"
  wait_for 20 settled_on_ours || fail "the main window did not take the focus"
}
second_launch() {
  program_active
  open_holding
  local mark; mark="$(log_mark)"
  "$app" >"$work/second.out" 2>&1 || fail "the second launch failed: $(tail -n 3 "$work/second.out")"
  main_comes_forward "$mark"
}
sign_in_return_url() {
  local query_text
  query_text="token=tok-user&region=eu&endpoint=$(printf '%s' 'https%253A%252F%252Feu.example%252Fp')"
  echo "corvane-zorva://login?secret=$(printf '%s' "$query_text" | base64 -w0)"
}
sign_in_return() {
  elsewhere
  open_holding
  local mark; mark="$(log_mark)"
  "$app" "$(sign_in_return_url)" >"$work/return.out" 2>&1 ||
    fail "the launch with the sign-in return failed: $(tail -n 3 "$work/return.out")"
  main_comes_forward "$mark"
}
# The sign-in page's button starts a sign-in (the test build records the page it opens), so that
# the program takes the return that follows and writes its token to the keyring, whose daemon is
# stopped meanwhile: the write waits until it gives up. The menu gives the keyboard back first:
# once the second launch has handed the return over, another application's grab succeeds within
# 0.5 s (the program may be waiting for the keyring all that time).
sign_in_return_keyring_stopped() {
  program_active
  local mark; mark="$(log_mark)"
  query rect loginButton
  local bx by bw bh; read -r bx by bw bh <<<"$answer"
  [ -n "${bh:-}" ] || fail "no sign-in button: $answer"
  xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) click 1
  signin_page_opened() { log_since "$mark" "outside action recorded: open url"; }
  wait_for 20 signin_page_opened || fail "the sign-in button opened no sign-in page"
  elsewhere
  open_holding
  local keyring
  keyring="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk '/uint32/ { print $2 }')"
  [ -n "$keyring" ] || fail "no keyring daemon on the session bus"
  kill -STOP "$keyring"; keyring_stopped="$keyring"
  mark="$(log_mark)"
  "$app" "$(sign_in_return_url)" >"$work/return.out" 2>&1 ||
    fail "the launch with the sign-in return failed: $(tail -n 3 "$work/return.out")"
  a grab-keyboard 0.5; [[ "$reply" == "keyboard ok"* ]] || fail "A could not take the keyboard within 0.5 s: $reply"
  step "A took the keyboard: $reply"
  a ungrab
  # The write gives up (the program tells the user), then the keyring goes on.
  write_given_up() { log_since "$mark" "failed to store the account token"; }
  wait_for 60 write_given_up || fail "the token write did not give up"
  kill -CONT "$keyring"; keyring_stopped=""
  main_comes_forward "$mark"
}
# Another application asks the window manager for the focus <ms> milliseconds after the menu
# mapped (a password prompt opening as the user opens the menu). The menu may let the opening
# grace end first, then gives the keyboard back: the other application's grab succeeds by 0.6 s
# after the menu mapped, and a key typed reaches it.
activated_within_grace() {
  a watch-maps
  click_icon 3
  a activate-on-map "$1" 20; [[ "$reply" == "asked map+"* ]] || fail "A saw no menu map: $reply"
  a grab-keyboard 10; [[ "$reply" == "keyboard ok"*" map+"* ]] || fail "A could not take the keyboard: $reply"
  local after="${reply##*map+}"
  [ "$after" -le 600 ] || fail "A took the keyboard only $after ms after the menu mapped"
  step "A took the keyboard $after ms after the menu mapped"
  xdotool key x
  a await-key 10; [[ "$reply" == key* ]] || fail "a key typed did not reach A: $reply"
}
activated_0_1_s_active() { program_active; activated_within_grace 100; }
activated_0_1_s_elsewhere() { elsewhere; activated_within_grace 100; }
activated_0_3_s_elsewhere() { elsewhere; activated_within_grace 300; }
escape() { elsewhere; open_holding; xdotool key Escape; }
desktop_click() { elsewhere; open_holding; xdotool mousemove "$desktop_x" "$desktop_y" click 1; }
killed() {
  elsewhere
  open_holding
  kill -KILL "$KOV_LOOK_APP_PID"
  app_gone() { ! kill -0 "$KOV_LOOK_APP_PID" 2>/dev/null; }
  wait_for 20 app_gone || fail "the program is still running"
}

# --- What follows: the menu, then the other application's keyboard ---
expect_menu() {
  case "$1" in
    gone) [ -z "$(xdotool search --all --onlyvisible --pid "$KOV_LOOK_APP_PID" 2>/dev/null)" ] ||
            fail "windows of the killed program remain" ;;
    *) wait_for 20 menu_is "$1" || fail "the menu is \"$answer\", not \"$1\"" ;;
  esac
}
expect_keyboard() {
  case "$1" in
    free)
      a grab-keyboard 10; [[ "$reply" == "keyboard ok"* ]] || fail "A could not take the keyboard: $reply" ;;
    refused)
      a grab-keyboard 0; [[ "$reply" == "keyboard refused"* ]] || fail "A took the keyboard from the open menu: $reply"
      xdotool key Escape
      wait_for 20 menu_is none || fail "Escape did not close the menu"
      a grab-keyboard 10; [[ "$reply" == "keyboard ok"* ]] || fail "A could not take the keyboard after Escape: $reply" ;;
    "its own")
      xdotool key x
      a await-key 10; [[ "$reply" == key* ]] || fail "a key typed did not reach A, which holds the keyboard: $reply"
      xdotool mousemove "$desktop_x" "$desktop_y" click 1
      wait_for 20 menu_is none || fail "a click on the desktop did not close the menu" ;;
  esac
  a ungrab
}

# name | action | the menu afterwards | the other application's keyboard
rows=(
  "another window takes the focus after the grace, the program active|focus_after_grace_active|none|free"
  "another window takes the focus after the grace, none of the program's had it|focus_after_grace_elsewhere|none|free"
  "the window manager refocuses within the grace after the program's window closed|refocus_within_grace|holding|refused"
  "another application activated 0.1 s after the opening, the program active|activated_0_1_s_active|none|free"
  "another application activated 0.1 s after the opening, another one active|activated_0_1_s_elsewhere|none|free"
  "another application activated 0.3 s after the opening, another one active|activated_0_3_s_elsewhere|none|free"
  "a tray host holds the pointer as the menu opens and lets go at once|host_holds_pointer_briefly|holding|refused"
  "a tray host holds the pointer past the grace|host_holds_pointer|none|free"
  "another application holds the keyboard as the menu opens|other_holds_keyboard|open|its own"
  "a second launch while the main window shows|second_launch|none|free"
  "a sign-in return while the main window is hidden|sign_in_return|none|free"
  "a sign-in return while the keyring does not answer|sign_in_return_keyring_stopped|none|free"
  "Escape|escape|none|free"
  "a click on the desktop|desktop_click|none|free"
  "the program killed|killed|gone|free"
)
for row in "${rows[@]}"; do
  IFS='|' read -r row_name action menu keyboard <<<"$row"
  step "$row_name"
  "$action"
  expect_menu "$menu"
  expect_keyboard "$keyboard"
  b ungrab
done
row_name=""
cp "$KOV_LOOK_APP_OUTPUT" "$shot_base-app.out"
echo "check_tray_menu: all rows passed"
