# Waiting helpers shared by the desktop checks (sourced). Set wait_round (seconds between rounds of
# wait_for) before sourcing, or take 0.2.
: "${wait_round:=0.2}"
# A pause without starting a process: a read that times out on a pipe nobody writes to.
exec {pause_fd}<> <(:)
pause() { read -r -t "$1" -u "$pause_fd" _ || true; }
# wait_for <seconds> <command...>: runs the command until it succeeds; fails once it has not
# within that time (a slow round on a busy machine counts with its real length).
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    pause "$wait_round"
  done
}
