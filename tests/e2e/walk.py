#!/usr/bin/env python3
"""The desktop walk: the application of a whole-application test build, started as a user starts
it on a virtual desktop, driven with pointer clicks and keys through the X server (xdotool), with
the device simulator playing the device and the local cloud playing the services.

Each step has a time bound, a screenshot and its checks; the checks read the application's log,
the simulator's event log and the cloud's request log. The screenshots and an index page
(index.md) land in the output folder, with the performance figures of the running program.

    walk.py --build DIR --out DIR [--idle-seconds N] [--starts N] [--keep-work] [--hold SECONDS]
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))

import perf  # noqa: E402
from stage import LogFile, Query, Stage, StageError, wait_until  # noqa: E402

SERIAL = "KOVA12345"
USER_TOKEN = "tok-user"
BIND_KEY = "0123456789abcdefXYZ"
DEVICE_TOKEN = "dt-walk-7d1c"
UNBIND_TOKEN = "ut-walk-5e2a"
WIFI_SSID = "WalkLab"
WIFI_PASSWORD = "walk-wifi-Pa55"
OLD_FIRMWARE = "KOV_1.0.1.6"
NEW_FIRMWARE = "1.0.2.1"
MODEL_VERSION = "KOV_MODEL_0.2.5.1"
CALLBACK_SCHEME = "corvane-zorva"


class StepFailed(Exception):
    pass


def translation_archive(build, work):
    """The translation archive the cloud offers: the shipped translation files, as the real
    service offers complete ones."""
    import zipfile
    archive = Path(work) / "translation.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as zip_file:
        for language in sorted((Path(build) / "translations").glob("*.json")):
            zip_file.write(language, language.name)
    return archive


def scenario(build, work):
    """The scenario shared by the local cloud and the device simulator."""
    return {
        "account": {"userToken": USER_TOKEN, "id": 42, "nickname": "Ann", "email": "ann@example.com"},
        "devices": [{
            "sn": SERIAL, "bindKey": BIND_KEY, "deviceToken": DEVICE_TOKEN, "unbindToken": UNBIND_TOKEN,
            "devUrl": "", "cloudBoundUserId": None,
            "devsim": {
                "preset": "default", "plugged": False,
                "state": {
                    "firmware_version": OLD_FIRMWARE, "model_version": MODEL_VERSION, "passwd_flag": 1,
                    "networks": [
                        {"ssid": "HomeNet", "password": "homenet-pass", "security": 3, "rssi": 3,
                         "mac": "AA:BB:CC:DD:EE:FF", "ip": "192.168.1.20", "remembered": True},
                        {"ssid": WIFI_SSID, "password": WIFI_PASSWORD, "security": 3, "rssi": 2,
                         "mac": "AA:BB:CC:00:11:22", "ip": "10.1.1.5", "remembered": False},
                    ],
                },
                # The device restarts with the new firmware once the success countdown has run.
                "options": {"firmwareAfterOta": "KOV_" + NEW_FIRMWARE, "otaRebootMs": 8000},
                # The USB-mode volume where the test build looks for it.
                "volume": {"root": str(Path(build).resolve() / "devsim_volume")},
            },
        }],
        "packages": [{"name": "translation.zip", "path": str(translation_archive(build, work))}],
        "cloud": {
            "translation": {"version": "1.0.3", "isEnabled": True, "file": "translation.zip"},
            "versions": {
                # The controller's check is refused: no client update window over the pages, and
                # the update window must say that the check failed (not that all is up to date).
                "kov_controller_linux": {"version": "v1.1.0_build7", "status": 503},
                "kov_firmware": {"version": NEW_FIRMWARE, "file": "software.swu"},
                "kov_model": {"version": MODEL_VERSION.rsplit("_", 1)[1], "file": "software_model.swu"},
            },
        },
    }


def callback_url(token=USER_TOKEN):
    import base64
    from urllib.parse import quote
    endpoint = quote(quote("https://eu.example/p", safe=""), safe="")
    query = f"token={token}&region=eu&endpoint={endpoint}"
    return f"{CALLBACK_SCHEME}://login?secret=" + base64.b64encode(query.encode()).decode()


class Walk:
    def __init__(self, stage, out, idle_seconds):
        self.stage = stage
        self.out = Path(out)
        self.idle_seconds = idle_seconds
        self.query = Query(stage.work / "run")
        self.app = None
        self.app_log = LogFile(stage.logs / "app.log")
        self.results = []  # (number, title, shows, seconds, error)
        self.snaps = {}  # step number -> [(file name, what it must show)]
        self.language_shots = []  # (file name, what it shows), after the steps
        self.step = 0
        self.figures = {}
        self.scenario = None

    # --- helpers for the steps -------------------------------------------------------------

    def fail(self, what):
        raise StepFailed(what)

    def wait(self, what, predicate, timeout):
        value = wait_until(predicate, timeout, interval=0.1)
        if not value:
            self.fail(f"{what} (not within {timeout} s)")
        return value

    def item(self, name, timeout=15):
        """The rectangle of a visible item, once it has stopped moving (animations; a window that
        was just shown can report a position the window system then corrects)."""
        seen = []

        def settled():
            rect = self.query.rect(name)
            seen.append(rect)
            return rect if rect is not None and seen[-3:] == [rect] * 3 else None

        rect = wait_until(settled, timeout, interval=0.1)
        if not rect:
            self.fail(f"no visible item '{name}' (not within {timeout} s); visible: {' '.join(self.query.names())[:1500]}")
        return rect

    def gone(self, name, timeout=15):
        self.wait(f"'{name}' still shows", lambda: self.query.rect(name) is None, timeout)

    def click(self, name, timeout=15, button=1, dx=None):
        x, y, w, h = self.item(name, timeout)
        px = x + (w // 2 if dx is None else dx)
        self.stage.run(["xdotool", "mousemove", str(px), str(y + h // 2), "click", str(button)])

    def click_at(self, x, y, button=1):
        self.stage.run(["xdotool", "mousemove", str(x), str(y), "click", str(button)])

    def keys(self, *keys):
        self.stage.run(["xdotool", "key", "--clearmodifiers", *keys])

    def type_text(self, text):
        self.stage.run(["xdotool", "type", "--delay", "40", text])

    def prop(self, name, prop):
        return self.query.prop(name, prop)

    def log_line(self, text, mark, timeout, what=None):
        """Waits for a line of the application's log after `mark` containing `text` (or matching
        a compiled pattern); returns the line."""
        def find():
            for line in self.app_log.lines(mark):
                if (text.search(line) if isinstance(text, re.Pattern) else text in line):
                    return line
            return None
        return self.wait(what or f"no log line '{getattr(text, 'pattern', text)}'", find, timeout)

    def cloud(self, method, path, mark, timeout, what=None, status=None):
        """Waits for a request of the cloud's log after `mark`; `path` is a text or a pattern."""
        def find():
            for request in self.stage.cloud_requests(mark):
                matches = (path.search(request["path"]) if isinstance(path, re.Pattern) else request["path"] == path)
                if request["method"] == method and matches and (status is None or request["status"] == status):
                    return request
            return None
        return self.wait(what or f"no {method} {getattr(path, 'pattern', path)} at the cloud", find, timeout)

    def device_command(self, cmd, mark, timeout, what=None):
        """Waits for command `cmd` from the program in the simulator's event log after `mark`."""
        pattern = re.compile(rf"host>dev cmd={cmd} size=")
        return self.wait(what or f"the device got no command {cmd}",
                         lambda: next((l for l in self.stage.sim_log.lines(mark) if pattern.search(l)), None), timeout)

    def device_state(self, field, expected, timeout, what=None):
        def check():
            value = self.stage.sim_state(SERIAL).get(field)
            return value == expected or (callable(expected) and expected(value))
        return self.wait(what or f"the device's {field} did not become {expected}", check, timeout)

    def snap(self, label, shows):
        """An extra screenshot inside the current step, for what does not last to its end."""
        name = f"step{self.step:02d}-{label}.png"
        self.stage.screenshot(self.out / name)
        self.snaps.setdefault(self.step, []).append((name, shows))

    def marks(self):
        return self.app_log.mark(), self.stage.cloud_log.mark(), self.stage.sim_log.mark()

    # --- the walk --------------------------------------------------------------------------

    def run(self, steps):
        for number, (title, shows, bound, action) in enumerate(steps, 1):
            self.step = number
            begin = time.monotonic()
            error = None
            try:
                action()
                spent = time.monotonic() - begin
                if spent > bound:
                    error = f"took {spent:.1f} s, more than its bound of {bound} s"
            except (StepFailed, StageError) as e:
                error = str(e)
            except Exception:  # a fault of the walk itself: still name the step
                error = traceback.format_exc()
            shot = self.out / f"step{number:02d}.png"
            try:
                self.stage.screenshot(shot)
            except Exception as e:  # the screenshot must not hide the step's own result
                error = error or f"no screenshot: {e}"
            self.results.append((number, title, shows, time.monotonic() - begin, error))
            self.accessibility_tree(number)
            if error:
                print(f"e2e: step {number} ({title}) FAILED: {error}", flush=True)
                return False
            print(f"e2e: step {number} ({title}) passed in {time.monotonic() - begin:.1f} s", flush=True)
        return True

    def accessibility_tree(self, number):
        """What a screen reader finds at the end of the step: the application's accessibility tree
        as text, one line per object (stepNN-accessibility.txt), read over the accessibility bus by
        the system Python's AT-SPI bindings; a note in the file when it cannot be read."""
        out = self.out / f"step{number:02d}-accessibility.txt"
        if self.app is None or self.app.poll() is not None:
            return
        try:
            done = subprocess.run(["/usr/bin/python3", str(Path(__file__).resolve().parent / "atspi_tree.py"),
                                   "--pid", str(self.app.pid), "--showing", "--out", str(out)],
                                  env=self.stage.env, capture_output=True, text=True, timeout=120)
            if done.returncode != 0:
                out.write_text(f"no accessibility tree: {done.stderr.strip() or done.stdout.strip()}\n")
        except (OSError, subprocess.TimeoutExpired) as e:
            out.write_text(f"no accessibility tree: {e}\n")

    def write_index(self, stop_error=None):
        lines = ["# Desktop walk", "",
                 f"Build: `{self.stage.build}` ({'sanitized: ASan + UBSan' if self.stage.sanitized else 'not sanitized'}).",
                 ""]
        for number, title, shows, seconds, error in self.results:
            lines += [f"## {number}. {title}", "", f"![step {number}](step{number:02d}.png)", "",
                      f"Must show: {shows}", ""]
            if (self.out / f"step{number:02d}-accessibility.txt").exists():
                lines += [f"Accessibility tree: [step{number:02d}-accessibility.txt](step{number:02d}-accessibility.txt)", ""]
            for name, snap_shows in self.snaps.get(number, []):
                lines += [f"![step {number}, {name}]({name})", "", f"Must show: {snap_shows}", ""]
            lines += [
                      f"Result: {'passed' if not error else 'FAILED'} in {seconds:.1f} s", ""]
            if error:
                lines += ["```", error.strip(), "```", ""]
                lines += self.log_tails()
        if self.language_shots:
            lines += ["## Languages", ""]
            for png, shows in self.language_shots:
                lines += [f"![{shows}]({png})", "", f"Shows: {shows}", ""]
        if stop_error:
            lines += ["## Stage", "", "```", stop_error.strip(), "```", ""]
        lines += self.figure_lines()
        (self.out / "index.md").write_text("\n".join(lines) + "\n")

    def language_views(self):
        """The main window (a meeting under way) and the device settings (audio page) in German,
        Russian, Japanese and Arabic (right to left), drawn by the page viewer on the walk's desktop:
        how each language's texts fit, next to the walk's English screenshots."""
        pages = Path(__file__).resolve().parent.parent / "qml" / "pages"
        viewer = self.stage.build / "bin" / "kov_page_viewer"
        views = (("main_window", pages / "MainWindowFrame.qml", pages / "main_window" / "meeting_1.json"),
                 ("settings", pages / "settings" / "SettingsWindowAudio.qml", pages / "settings" / "audio_de.json"))
        for language in ("de", "ru", "ja", "ar"):
            for name, page, state in views:
                png = f"language-{name}-{language}.png"
                # The real OpenGL driver keeps a few blocks to the end: leaks are not this check's business.
                asan = self.stage.env.get("ASAN_OPTIONS", "")
                env = dict(self.stage.env, ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0")
                done = subprocess.run([str(viewer), str(page), "--state", str(state), "--language", language,
                                       "--out", str(self.out / png)], env=env, stdin=subprocess.DEVNULL,
                                      capture_output=True, text=True, timeout=60)
                if done.returncode != 0:
                    self.fail(f"the page viewer did not draw {png}: {done.stderr.strip()[-500:]}")
                self.language_shots.append((png, f"{name.replace('_', ' ')} in \"{language}\""))

    def log_tails(self):
        out = []
        for title, log in (("application log", self.app_log), ("simulator event log", getattr(self.stage, "sim_log", None)),
                           ("cloud request log", getattr(self.stage, "cloud_log", None))):
            if log is None:
                continue
            out += [f"Last lines of the {title}:", "", "```", log.tail(25), "```", ""]
        return out

    def figure_lines(self):
        f = self.figures
        if not f:
            return []
        lines = ["## Performance", "", "| figure | measured | goal |", "|---|---|---|"]
        if "tray" in f:
            lines.append(f"| launch to tray icon mapped (median of {f['starts']}) | {fmt(f['tray'], 's')} | 0.5 s |")
            lines.append(f"| launch to \"end load qml\" (median of {f['starts']}) | {fmt(f['loaded'], 's')} | |")
        if "idle" in f:
            idle = f["idle"]
            lines.append(f"| idle CPU over {idle['seconds']:.0f} s, device attached | {idle['process']:.2f} % of a core | 1 % |")
            lines.append(f"| of which the application | {idle['application']:.2f} % | |")
            lines.append(f"| of which the device simulator's threads | {idle['simulator']:.2f} % | |")
        if "memory" in f:
            lines.append(f"| resident memory at idle (VmRSS) | {f['memory'].get('VmRSS', 0):.0f} MiB | 120 MB |")
            lines.append(f"| peak resident memory (VmHWM) | {f['memory'].get('VmHWM', 0):.0f} MiB | |")
        if "idle" in f and f["idle"]["threads"]:
            lines += ["", "Busiest threads at idle: " +
                      ", ".join(f"{name} {share:.2f} %" for name, share in f["idle"]["threads"])]
        if self.stage.sanitized:
            lines += ["", "The build is sanitized: its start-up, CPU and memory figures are several times a "
                          "release build's."]
        return lines + [""]

    def print_figures(self):
        for line in self.figure_lines():
            if line.startswith("|") and not line.startswith("|---") and not line.startswith("| figure"):
                print("e2e: " + " ".join(part.strip() for part in line.strip("|").split("|")), flush=True)

    def qml_errors(self):
        """Script errors of the user interface in the application's log (distinct lines)."""
        pattern = re.compile(r"(ReferenceError|TypeError|SyntaxError|RangeError|is not a function|Cannot read propert)")
        found = []
        for line in self.app_log.lines():
            if pattern.search(line):
                text = line.split("framework message:", 1)[-1].strip()
                if text not in found:
                    found.append(text)
        return found

    def scan_secrets(self):
        """Every secret of the scenario that appears in the application's logs."""
        secrets = {"user token": USER_TOKEN, "bind key": BIND_KEY, "link key": BIND_KEY[:16],
                   "device token": DEVICE_TOKEN, "unbind token": UNBIND_TOKEN, "Wi-Fi password": WIFI_PASSWORD,
                   "signed URL signature": "Signature=", "signed URL expiry": "Expires="}
        texts = [self.app_log.text()]
        texts += [p.read_text(errors="replace") for p in self.stage.logs.glob("*.log") if p.name.startswith(("app", "second", "cold"))]
        if self.stage.data.exists():
            texts += [p.read_text(errors="replace") for p in self.stage.data.rglob("*.log")]
        blob = "\n".join(texts)
        return [name for name, value in secrets.items() if value in blob]


def fmt(value, unit):
    return "n/a" if value is None else f"{value:.2f} {unit}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--idle-seconds", type=float, default=60)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--keep-work", action="store_true", help="keep the folder tree (logs, data) after the walk")
    parser.add_argument("--hold", type=float, default=0,
                        help="after a failed step, keep the desktop running this many seconds (to look at it)")
    args = parser.parse_args()

    # A stop request (CTest's time-out, Ctrl+C) still ends every process of the stage.
    def stop_request(signum, _frame):
        raise KeyboardInterrupt(f"signal {signum}")
    signal.signal(signal.SIGTERM, stop_request)
    signal.signal(signal.SIGINT, stop_request)

    out = Path(args.out).resolve()
    if out.exists():
        for old in list(out.glob("step*.png")) + list(out.glob("language-*.png")) + list(out.glob("index.md")) + list(out.glob("*.log*")):
            old.unlink()
    out.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="kov-e2e-"))
    stage = Stage(args.build, work)
    walk = Walk(stage, out, args.idle_seconds)
    passed = False
    stop_error = None
    try:
        from steps import build_steps
        stage.start_desktop()
        # The volume keeps what the last walk copied onto it: start from an empty one.
        shutil.rmtree(stage.build / "devsim_volume" / "media", ignore_errors=True)
        walk.scenario = stage.start_cloud(scenario(args.build, work))
        tray, loaded = perf.startup_times(stage, args.starts)
        walk.figures.update(starts=args.starts, tray=perf.median(tray), loaded=perf.median(loaded))
        passed = walk.run(build_steps(walk))
        if passed:
            walk.language_views()
            found = walk.scan_secrets()
            if found:
                passed = False
                stop_error = "secrets in the application's log: " + ", ".join(found)
            errors = walk.qml_errors()
            if errors:
                passed = False
                stop_error = (stop_error or "") + "\nscript errors in the user interface:\n" + "\n".join(errors[:20])
    except (Exception, KeyboardInterrupt):
        stop_error = traceback.format_exc()
    finally:
        if not passed and args.hold > 0:
            print(f"e2e: holding the stage for {args.hold:.0f} s: DISPLAY={stage.display} "
                  f"XDG_RUNTIME_DIR={work / 'run'}", flush=True)
            time.sleep(args.hold)
        left = stage.stop()
        if left:
            stop_error = (stop_error or "") + "\nprocesses left behind: " + ", ".join(left)
            passed = False
        for log in stage.logs.glob("*"):
            shutil.copy(log, out / log.name)
        walk.write_index(stop_error)
        walk.print_figures()
        if stop_error:
            print("e2e: " + stop_error.strip(), flush=True)
        if not args.keep_work:
            shutil.rmtree(work, ignore_errors=True)
    print(f"e2e: {'all steps passed' if passed else 'FAILED'}; screenshots and index: {out / 'index.md'}", flush=True)
    return 0 if passed and not stop_error else 1


if __name__ == "__main__":
    sys.exit(main())
