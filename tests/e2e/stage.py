"""The stage of the desktop walk: a virtual desktop, the local cloud, the device simulator and the
application, every process started here tracked by its pid and ended by it.

Everything runs in one fresh folder tree (HOME, the XDG folders, TMPDIR); the runtime folder has
mode 0700. Nothing here reaches an address other than 127.0.0.1.
"""

import json
import os
import re
import signal
import socket
import subprocess
import time
from pathlib import Path


class StageError(Exception):
    pass


def wait_until(predicate, timeout, interval=0.05):
    """Polls `predicate` until it returns a true value (returned) or `timeout` seconds pass (None)."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(interval)


class LogFile:
    """A growing text file read from a mark: checks look only at lines written after an action."""

    def __init__(self, path):
        self.path = Path(path)

    def text(self):
        try:
            return self.path.read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def mark(self):
        return len(self.text())

    def since(self, mark):
        return self.text()[mark:]

    def lines(self, mark=0):
        return self.since(mark).splitlines()

    def tail(self, n=25):
        return "\n".join(self.lines()[-n:])


class Stage:
    APP_NAME = "ZorvaController"
    ATSPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

    def __init__(self, build, work):
        self.build = Path(build).resolve()
        self.bin = self.build / "bin"
        self.work = Path(work)
        self.procs = []  # (name, Popen), in start order
        self.display = None
        self.screen_size = (1280, 800)
        self.tray_height = 28  # the tray's panel, along the top edge unless moved
        self.tray_edge = "top"
        self.tray = None
        cache = (self.build / "CMakeCache.txt").read_text(errors="replace")
        self.sanitized = "KOV_SANITIZE:BOOL=ON" in cache
        for sub in ("home", "data", "config", "cache", "tmp", "run", "logs"):
            (self.work / sub).mkdir(parents=True, exist_ok=True)
        os.chmod(self.work / "run", 0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.work / "home"),
            "XDG_DATA_HOME": str(self.work / "data"),
            "XDG_CONFIG_HOME": str(self.work / "config"),
            "XDG_CACHE_HOME": str(self.work / "cache"),
            "XDG_RUNTIME_DIR": str(self.work / "run"),
            "TMPDIR": str(self.work / "tmp"),
            "LANG": "C.UTF-8",
        }
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                self.env[key] = os.environ[key]
        self.logs = self.work / "logs"
        self.data = self.work / "data" / "Corvane" / "Corvane Zorva Controller"

    # --- processes -------------------------------------------------------------------------

    def spawn(self, name, argv, env=None, stdin=None, **kwargs):
        log = open(self.logs / f"{name}.log", "ab")
        proc = subprocess.Popen(argv, env={**self.env, **(env or {})}, stdin=stdin or subprocess.DEVNULL,
                                stdout=log, stderr=subprocess.STDOUT, **kwargs)
        log.close()
        self.procs.append((name, proc))
        return proc

    def run(self, argv, timeout=20, check=True):
        done = subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)
        if check and done.returncode != 0:
            raise StageError(f"{' '.join(map(str, argv))}: {done.stderr.strip() or done.stdout.strip()}")
        return done.stdout

    def x_focus(self):
        """Where the X server has the input focus: (window id, viewable), or None while it is on no
        window (the pointer's root, none); asked through kov_x_probe."""
        done = subprocess.run([str(self.bin / "kov_x_probe")], env=self.env, input="focus\n", capture_output=True,
                              text=True, timeout=20)
        words = done.stdout.split()
        if len(words) == 2 and words[0].isdigit():
            return int(words[0]), words[1] == "viewable"
        return None

    def end(self, proc, grace=5.0):
        if proc.poll() is None:
            try:
                proc.send_signal(signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(5)

    def stop(self):
        """Ends every process started here, newest first, each by its pid; returns the names of
        processes from this stage's folder tree that were still found afterwards."""
        for _, proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    proc.send_signal(signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for _, proc in reversed(self.procs):
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(5)
        # A short-lived helper the application started just before it ended (a sound-server call)
        # may still be finishing; anything still there after a moment has been left behind.
        wait_until(lambda: not self.leftovers(), 3, interval=0.1)
        return self.leftovers(kill=True)

    def leftovers(self, kill=False):
        """Processes whose environment points into this stage's runtime folder (children the stage
        did not start itself, such as D-Bus activated services)."""
        marker = f"XDG_RUNTIME_DIR={self.work / 'run'}".encode()
        found = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit() or int(entry.name) == os.getpid():
                continue
            try:
                environ = (entry / "environ").read_bytes()
                comm = (entry / "comm").read_text().strip()
            except OSError:
                continue
            if marker in environ.split(b"\0"):
                found.append(f"{comm} ({entry.name})")
                if kill:
                    try:
                        os.kill(int(entry.name), signal.SIGKILL)
                    except ProcessLookupError:
                        pass
        return found

    # --- the desktop -----------------------------------------------------------------------

    def start_desktop(self):
        read_fd, write_fd = os.pipe()
        self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "{}x{}x24".format(*self.screen_size), "-nolisten", "tcp"],
                   pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise StageError("Xvfb did not start")
        self.display = f":{number}"
        self.env["DISPLAY"] = self.display
        if not wait_until(lambda: self.run(["xwininfo", "-root"], check=False), 10):
            raise StageError("the X server does not answer")

        bus = self.work / "run" / "bus"
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={bus}"])
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        if not wait_until(bus.exists, 10):
            raise StageError("no D-Bus session")
        # The credential store: a keyring unlocked with a throw-away password.
        keyring = self.spawn("keyring", ["gnome-keyring-daemon", "--unlock", "--components=secrets", "--foreground"],
                             stdin=subprocess.PIPE)
        keyring.stdin.write(b"walk")
        keyring.stdin.close()
        owner = ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.GetNameOwner", "string:org.freedesktop.secrets"]
        if not wait_until(lambda: subprocess.run(owner, env=self.env, capture_output=True).returncode == 0, 10):
            raise StageError("the keyring did not start")
        # The accessibility bus a screen reader uses (the walk writes each step's tree from it).
        if Path(self.ATSPI_BUS_LAUNCHER).exists():
            self.spawn("a11y-bus", [self.ATSPI_BUS_LAUNCHER, "--launch-immediately"])
            address = ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                       "org.a11y.Bus.GetAddress"]
            if not wait_until(lambda: subprocess.run(address, env=self.env, capture_output=True).returncode == 0, 10):
                raise StageError("the accessibility bus did not start")
        self.spawn("openbox", ["openbox", "--sm-disable"])
        self.spawn("xcompmgr", ["xcompmgr"])
        self.start_tray("top", "dark")
        # Something on the desktop for the meeting's screenshots to show: a slide in a picture viewer.
        slide = self.work / "slide.png"
        self.run(["convert", "-size", "520x320", "gradient:#1d3b53-#4f7390", "-fill", "white", "-pointsize", "30",
                  "-gravity", "northwest", "-annotate", "+32+36", "Quarterly planning", "-pointsize", "18",
                  "-annotate", "+34+96", "1. Launch review\n2. Budget\n3. Next steps", str(slide)], timeout=30)
        self.spawn("slide", ["display", "-title", "Quarterly planning", "-geometry", "+60+140", str(slide)])

    def start_tray(self, edge, tint):
        """The tray's panel at the right end of the top or bottom edge, at the screen's corner, dark
        or light; a tray already running is ended first (the application's icon moves over)."""
        if self.tray is not None:
            self.end(self.tray)
            wait_until(lambda: not self.run(["xdotool", "search", "--class", "trayer"], check=False).strip(), 10)
        self.tray_edge = edge
        self.tray = self.spawn(f"trayer-{edge}-{tint}", [
            "trayer", "--edge", edge, "--align", "right", "--widthtype", "request", "--height", str(self.tray_height),
            "--transparent", "true", "--alpha", "0", "--tint", "0x202020" if tint == "dark" else "0xe8e8e8",
            "--SetDockType", "true", "--SetPartialStrut", "true", "--expand", "true", "--margin", "0"])
        if not wait_until(lambda: self.run(["xdotool", "search", "--class", "trayer"], check=False).strip(), 10):
            raise StageError("no tray")

    def work_area(self):
        """The screen's part that the tray's panel leaves free: (x, y, width, height)."""
        width, height = self.screen_size
        if self.tray_edge == "top":
            return 0, self.tray_height, width, height - self.tray_height
        return 0, 0, width, height - self.tray_height

    def keyring_items(self, attributes):
        """Object paths of the test keyring's items with these attributes (Secret Service)."""
        query = "{" + ", ".join(f"'{k}': '{v}'" for k, v in attributes.items()) + "}"
        out = self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                        "--object-path", "/org/freedesktop/secrets",
                        "--method", "org.freedesktop.Secret.Service.SearchItems", query])
        return re.findall(r"objectpath '([^']+)'", out)

    def screenshot(self, path):
        self.run(["import", "-window", "root", str(path)], timeout=30)

    # --- cloud and device ------------------------------------------------------------------

    def start_cloud(self, scenario):
        base = self.work / "scenario.json"
        base.write_text(json.dumps(scenario, indent=2))
        self.shared_scenario = self.work / "shared-scenario.json"
        self.cloud_log = LogFile(self.logs / "cloud-requests.jsonl")
        # The output of every start goes to one file: only this start's "ready" counts (a later
        # start writes a new CA, which the application must not read before it is there).
        cloud_out = LogFile(self.logs / "cloud.log")
        start = cloud_out.mark()
        cloud = self.spawn("cloud", [str(self.bin / "kov_local_cloud"), "--scenario", str(base),
                                     "--device-scenario", str(self.shared_scenario),
                                     "--request-log", str(self.cloud_log.path)])
        if not wait_until(lambda: "ready" in cloud_out.since(start) or cloud.poll() is not None, 20) or cloud.poll() is not None:
            raise StageError("the local cloud did not start: " + cloud_out.tail(5))
        return json.loads(self.shared_scenario.read_text())

    def stop_cloud(self):
        """Ends the local cloud: from then on the services cannot be reached."""
        for name, proc in self.procs:
            if name == "cloud":
                self.end(proc)

    def cloud_requests(self, mark=0):
        return [json.loads(line) for line in self.cloud_log.lines(mark) if line.strip()]

    def sim(self, *words, check=True):
        out = self.run([str(self.bin / "kovsimctl"), "--socket", str(self.work / "run" / "kovsim.sock"),
                        *map(str, words)], check=False)
        if check and not out.startswith("ok"):
            raise StageError(f"kovsimctl {' '.join(map(str, words))}: {out.strip()}")
        return out[3:] if out.startswith("ok\n") else out

    def sim_state(self, serial):
        return json.loads(self.sim("state", serial))

    # --- the application -------------------------------------------------------------------

    def app_env(self, with_device, scenario=None):
        if not with_device:
            return {}
        preload = str(self.build / "lib" / "libkov_devsim_preload.so")
        # A program linked against a shared sanitizer runtime (GCC's) needs it first in the
        # preload list; clang links its runtime into the program itself.
        libs = subprocess.run(["ldd", str(self.bin / self.APP_NAME)], capture_output=True, text=True).stdout
        asan = [line.split()[2] for line in libs.splitlines() if "libasan.so" in line and "=>" in line]
        if asan:
            preload = f"{asan[0]}:{preload}"
        self.sim_log = LogFile(self.logs / "devsim.log")
        return {"KOVSIM_SCENARIO": str(scenario or self.shared_scenario),
                "KOVSIM_SOCKET": str(self.work / "run" / "kovsim.sock"),
                "KOVSIM_LOG": str(self.sim_log.path), "LD_PRELOAD": preload}

    def start_app(self, name, args=(), with_device=False, scenario=None, scale=None):
        """The application; `scenario` is the simulator's own (instead of the one shared with the
        cloud), `scale` its scale factor (QT_SCALE_FACTOR of its process)."""
        env = self.app_env(with_device, scenario)
        if scale:
            env["QT_SCALE_FACTOR"] = str(scale)
        # Qt's accessibility bridge on without a screen reader saying that it runs.
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        return self.spawn(name, [str(self.bin / self.APP_NAME), *args], env=env)


class Query:
    """Client of the test build's query hook (item name -> rectangle on the screen)."""

    def __init__(self, runtime_dir):
        self.path = str(Path(runtime_dir) / "zorva-query")

    def ask(self, line):
        try:
            with socket.socket(socket.AF_UNIX) as s:
                s.settimeout(5)
                s.connect(self.path)
                s.sendall(line.encode() + b"\n")
                data = b""
                while not data.endswith(b"\n"):
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    data += chunk
                return data.decode(errors="replace").strip()
        except OSError:
            return "none"

    def rect(self, name):
        answer = self.ask(f"rect {name}")
        if answer in ("none", "") or answer.startswith("error"):
            return None
        x, y, w, h = map(int, answer.split())
        return x, y, w, h

    def prop(self, name, prop):
        answer = self.ask(f"prop {name} {prop}")
        return None if answer == "none" else answer

    def names(self):
        return self.ask("names").split()
