#!/usr/bin/env python3
"""Start-up of the application against a floor program, on a virtual desktop.

Starts the release build's application and startup_floor (a tray icon and a 20-line QML window)
in turns, each with a fresh HOME and XDG folders, on one Xvfb desktop with a D-Bus session,
openbox and trayer (as scripts/look sets it up), and prints the medians of

  - exec -> the tray icon mapped (a viewable window of at most 32 x 32 of the process),
  - exec -> "end load qml" in the program's output,
  - VmRSS, PSS and USS (private pages) of the process 10 s after the start,

for both programs and as ratios of the application's to the floor's. Reports only; asserts
nothing. Build first (no sanitizers):

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKOV_BENCHMARKS=ON
    cmake --build build/release --target ZorvaController kov_crash_handler startup_floor
    benchmarks/startup/run_startup.py --build build/release --rounds 5
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

MEMORY_AT = 10.0  # seconds after the start


def wait_until(check, seconds, interval=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(interval)
    return False


class Desktop:
    """Xvfb, a D-Bus session, openbox and trayer; every process ended by its pid."""

    def __init__(self, work):
        self.work = work
        self.procs = []
        self.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "QT_LOGGING_RULES", "SESSION_MANAGER"):
            self.env.pop(name, None)
        self.env.update(LANG="C.UTF-8", LC_ALL="")

    def spawn(self, name, args, env=None):
        out = open(self.work / f"{name}.log", "wb")
        proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, env=env or self.env)
        self.procs.append(proc)
        return proc

    def start(self):
        run = self.work / "run"
        run.mkdir(mode=0o700)
        display_file = self.work / "display"
        with open(display_file, "w") as fd:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(fd.fileno()), "-screen", "0", "1280x800x24",
                                     "-nolisten", "tcp"], pass_fds=[fd.fileno()],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        if not wait_until(lambda: display_file.read_text().strip() != "", 10):
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display_file.read_text().strip()
        bus = run / "bus"
        self.env["XDG_RUNTIME_DIR"] = str(run)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={bus}"])
        wait_until(bus.exists, 10)
        self.spawn("openbox", ["openbox", "--sm-disable"])
        self.spawn("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                              "--height", "28", "--transparent", "true", "--alpha", "0", "--tint", "0x202020",
                              "--SetDockType", "true", "--SetPartialStrut", "true", "--expand", "true",
                              "--margin", "160"])
        time.sleep(1)

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
        for proc in reversed(self.procs):
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def tray_icon_shown(self, pid):
        ids = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)],
                             env=self.env, capture_output=True, text=True).stdout.split()
        for wid in ids:
            shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=self.env,
                                   capture_output=True, text=True).stdout
            values = dict(line.split("=", 1) for line in shell.splitlines() if "=" in line)
            if values and int(values.get("WIDTH", 999)) <= 32 and int(values.get("HEIGHT", 999)) <= 32:
                return True
        return False


def memory(pid):
    """VmRSS, PSS and USS of the process in MiB."""
    rollup = {}
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()[1:]:
        key, _, rest = line.partition(":")
        rollup[key.strip()] = int(rest.split()[0])
    rss = 0
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            rss = int(line.split()[1])
    return {"rss": rss / 1024.0, "pss": rollup["Pss"] / 1024.0,
            "uss": (rollup["Private_Clean"] + rollup["Private_Dirty"]) / 1024.0}


def one_start(desktop, name, program, round_no):
    """Starts `program` with a fresh home; returns its figures or None when it did not start."""
    home = desktop.work / f"{name}-{round_no}"
    for sub in ("home", "data", "config", "cache", "tmp"):
        (home / sub).mkdir(parents=True)
    env = dict(desktop.env, HOME=str(home / "home"), XDG_DATA_HOME=str(home / "data"),
               XDG_CONFIG_HOME=str(home / "config"), XDG_CACHE_HOME=str(home / "cache"), TMPDIR=str(home / "tmp"))
    log = desktop.work / f"{name}-{round_no}.log"
    begin = time.monotonic()
    with open(log, "wb") as out:
        proc = subprocess.Popen([str(program)], stdout=out, stderr=subprocess.STDOUT, env=env)
    seen = {}

    def poll():
        now = time.monotonic() - begin
        if "loaded" not in seen and b"end load qml" in log.read_bytes():
            seen["loaded"] = now
        if "tray" not in seen and desktop.tray_icon_shown(proc.pid):
            seen["tray"] = now
        return len(seen) == 2 or proc.poll() is not None

    wait_until(poll, 60, interval=0.005)
    figures = None
    if len(seen) == 2:
        rest = MEMORY_AT - (time.monotonic() - begin)
        if rest > 0:
            time.sleep(rest)
        if proc.poll() is None:
            figures = dict(seen, **memory(proc.pid))
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    if figures is None:
        sys.stderr.write(f"{name} round {round_no}: no figures; see {log}\n")
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = Path(__file__).resolve().parents[2]
    parser.add_argument("--build", default=str(root / "build/release"), help="the release build folder")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--keep", action="store_true", help="keep the work folder (logs)")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    programs = {"application": build / "bin/ZorvaController", "floor": build / "bin/startup_floor"}
    for program in programs.values():
        if not os.access(program, os.X_OK):
            sys.exit(f"run_startup: {program} is missing (see --help)")

    work = Path(tempfile.mkdtemp(prefix="kovstartup-"))
    desktop = Desktop(work)
    results = {name: [] for name in programs}
    try:
        desktop.start()
        for round_no in range(1, args.rounds + 1):
            order = list(programs) if round_no % 2 else list(reversed(programs))
            for name in order:
                figures = one_start(desktop, name, programs[name], round_no)
                if figures:
                    results[name].append(figures)
    finally:
        desktop.stop()
        if args.keep:
            print(f"logs: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)

    rows = [("exec -> tray icon (s)", "tray"), ("exec -> end load qml (s)", "loaded"),
            ("VmRSS at 10 s (MiB)", "rss"), ("PSS at 10 s (MiB)", "pss"), ("USS at 10 s (MiB)", "uss")]
    print(f"medians of {len(results['application'])} application and {len(results['floor'])} floor starts")
    print(f"{'':28}{'application':>12}{'floor':>10}{'ratio':>8}")
    for label, key in rows:
        app = [r[key] for r in results["application"]]
        floor = [r[key] for r in results["floor"]]
        if not app or not floor:
            print(f"{label:28}{'-':>12}{'-':>10}{'-':>8}")
            continue
        a, f = statistics.median(app), statistics.median(floor)
        print(f"{label:28}{a:12.3f}{f:10.3f}{a / f:8.2f}")


if __name__ == "__main__":
    main()
