"""Performance figures of the running application, read from /proc and the X server: start-up
time to the tray icon and to the end of QML loading, CPU use at idle (the simulator's named
threads apart) and resident memory. Figures are reported, never asserted."""

import os
import statistics
import time
from pathlib import Path

from stage import LogFile, wait_until

TICKS = os.sysconf("SC_CLK_TCK")
SIM_THREAD_PREFIX = "kovsim-"


def tray_icon(stage, pid):
    """The tray icon's window of process `pid` (a viewable window of at most 64 x 64: an icon at
    scale 2 takes twice its width), or None."""
    ids = stage.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)], check=False).split()
    for wid in ids:
        geometry = stage.run(["xdotool", "getwindowgeometry", "--shell", wid], check=False)
        values = dict(line.split("=", 1) for line in geometry.splitlines() if "=" in line)
        if values and int(values.get("WIDTH", 999)) <= 64 and int(values.get("HEIGHT", 999)) <= 64:
            return values
    return None


def startup_times(stage, runs):
    """Starts the application `runs` times on the desktop; for each start, the seconds from the
    launch to the tray icon being mapped and to "end load qml" in its log."""
    tray, loaded = [], []
    for i in range(runs):
        name = f"startup-{i + 1}"
        log = LogFile(stage.logs / f"{name}.log")
        begin = time.monotonic()
        proc = stage.start_app(name)
        seen = {}

        def poll():
            now = time.monotonic() - begin
            if "loaded" not in seen and "end load qml" in log.text():
                seen["loaded"] = now
            if "tray" not in seen and tray_icon(stage, proc.pid):
                seen["tray"] = now
            return len(seen) == 2

        wait_until(poll, 60, interval=0.01)
        proc.kill()
        proc.wait(10)
        if "tray" in seen:
            tray.append(seen["tray"])
        if "loaded" in seen:
            loaded.append(seen["loaded"])
    return tray, loaded


def _cpu_ticks(pid):
    """(process ticks, {thread name: ticks}) of utime + stime."""
    def ticks(stat_path):
        text = Path(stat_path).read_text()
        fields = text[text.rindex(")") + 2:].split()
        return int(fields[11]) + int(fields[12])

    threads = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            threads[name] = threads.get(name, 0) + ticks(task / "stat")
        except (OSError, ValueError):
            continue
    return ticks(f"/proc/{pid}/stat"), threads


def memory(pid):
    values = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        key, _, rest = line.partition(":")
        if key in ("VmRSS", "VmHWM"):
            values[key] = int(rest.split()[0]) / 1024.0  # MiB
    return values


def idle_cpu(pid, seconds):
    """CPU use of `pid` over `seconds`, in percent of one core: the whole process and the
    simulator's threads (named "kovsim-...")."""
    total0, threads0 = _cpu_ticks(pid)
    start = time.monotonic()
    time.sleep(seconds)
    total1, threads1 = _cpu_ticks(pid)
    elapsed = time.monotonic() - start

    def percent(ticks):
        return 100.0 * ticks / TICKS / elapsed

    sim = sum(threads1[name] - threads0.get(name, 0) for name in threads1 if name.startswith(SIM_THREAD_PREFIX))
    app = sum(threads1[name] - threads0.get(name, 0) for name in threads1 if not name.startswith(SIM_THREAD_PREFIX))
    busiest = sorted(((threads1[n] - threads0.get(n, 0), n) for n in threads1), reverse=True)[:5]
    return {
        "seconds": elapsed,
        "process": percent(total1 - total0),
        "simulator": percent(sim),
        "application": percent(max(app, 0)),
        "threads": [(n, percent(t)) for t, n in busiest if t > 0],
    }


def median(values):
    return statistics.median(values) if values else None
