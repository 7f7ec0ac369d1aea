"""The steps of the desktop walk: (title, what its screenshot must show, time bound in seconds,
action). Each action acts as a user does (pointer and keys through the X server, device-side
actions through the simulator's control client) and checks the application's log, the simulator's
state and event log and the cloud's request log."""

import re
import time

import perf
from walk import SERIAL, callback_url, WIFI_SSID, WIFI_PASSWORD, NEW_FIRMWARE

DEVICE_NAME = "Zorva " + SERIAL[-5:]


def build_steps(w):
    stage = w.stage

    def tray_icon_centre():
        icon = w.wait("no tray icon", lambda: perf.tray_icon(stage, w.app.pid), 30)
        return int(icon["X"]) + int(icon["WIDTH"]) // 2, int(icon["Y"]) + int(icon["HEIGHT"]) // 2

    def show_main_window():
        """Opens the main window from the tray icon unless it shows."""
        if w.query.rect("mainWin"):
            return
        x, y = tray_icon_centre()
        for _ in range(3):
            w.click_at(x, y)
            if wait_shown("mainWin", 3):
                return
        w.fail("the tray icon does not open the main window")

    def wait_shown(name, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if w.query.rect(name):
                return True
            time.sleep(0.1)
        return False

    def quit_from_tray():
        """The tray menu's last entry ("exit.app"); the process then ends itself."""
        mark = w.app_log.mark()
        x, y = tray_icon_centre()
        w.click_at(x, y, button=3)
        w.log_line("SystemTrayIcon right-clicked", mark, 10, "the tray icon took no right click")
        time.sleep(0.5)
        # Off the menu, so that no entry is under the pointer; then the fifth entry.
        stage.run(["xdotool", "mousemove", "20", "400"])
        w.keys("Down", "Down", "Down", "Down", "Down", "Return")
        w.log_line("Quit toggled! APP is closing!", mark, 10, "the tray menu's exit entry did not quit")
        w.wait("the application is still running after quitting", lambda: w.app.poll() is not None, 20)

    # --- 1. Start ---------------------------------------------------------------------------
    def start():
        mark = w.app_log.mark()
        w.app = stage.start_app("app", with_device=True)
        tray_icon_centre()
        w.log_line("main window visible: true", mark, 60, "the main window did not show")
        w.item("loginPage", 10)
        w.item("loginButton")
        if w.query.rect("checkUpdateWindow"):
            w.fail("an update window opened although the client is the newest")

    # --- 2. Plug a device -------------------------------------------------------------------
    def plug():
        mark = w.app_log.mark()
        stage.sim("replug", SERIAL, "keep")
        w.log_line("Init new kov device: " + SERIAL, mark, 20, "the application did not take the device")
        w.wait(f"the sign-in page does not name \"{DEVICE_NAME}\"",
               lambda: DEVICE_NAME in (w.prop("afterLoginText", "text") or ""), 20)
        w.item("connectedText")

    # --- 3. Sign in -------------------------------------------------------------------------
    def sign_in():
        app_mark, cloud_mark, _ = w.marks()
        w.click("loginButton")
        w.log_line(re.compile(r"outside action recorded: open url https://127\.0\.0\.1:\d+/grant"), app_mark, 10,
                   "the login button opened no sign-in page")
        # The desktop hands the browser's return address to a second launch.
        second = stage.start_app("second", [callback_url()])
        w.wait("the second launch did not end", lambda: second.poll() is not None, 30)
        w.log_line("Successfully parsed login parameters from URL", app_mark, 20, "the callback was not taken")
        request = w.cloud("GET", "/summary-service/deviceBinding/pc/getUserInfo", cloud_mark, 20,
                          "the account service was not asked")
        if request["userToken"] != "valid":
            w.fail("the account request did not carry the signed-in token")
        w.log_line("Login succeeded", app_mark, 20)
        show_main_window()
        w.item("userAvatar", 20)

    # --- 4. Bind ----------------------------------------------------------------------------
    def bind():
        app_mark, cloud_mark, sim_mark = w.marks()
        show_main_window()
        w.item("connectedLayout", 20)
        w.click("bindButton")
        # The device asks for its password: the user confirms it on the device.
        w.item("bindingLayout", 20)
        w.log_line("The device has set a password", app_mark, 20)
        time.sleep(0.5)
        stage.sim("action", SERIAL, "confirm password")
        w.log_line("Device verification password successful", app_mark, 20)
        request = w.cloud("POST", "/summary-service/deviceBinding/v2/bindDevice", cloud_mark, 20, status=200)
        if request["userToken"] != "valid":
            w.fail("the bind request did not carry the signed-in token")
        w.log_line("Binding successful", app_mark, 30)
        w.item("devicePage", 20)
        state = stage.sim_state(SERIAL)
        w.wait("the speaker slider does not show the device's volume",
               lambda: w.prop("speakerSlider", "value") in (str(state["audio_speaker_volume"]),
                                                            f"{state['audio_speaker_volume']}.0"), 10)

    # --- Idle with the device attached (performance figures) ---------------------------------
    def idle():
        w.figures["idle"] = perf.idle_cpu(w.app.pid, w.idle_seconds)
        w.figures["memory"] = perf.memory(w.app.pid)
        w.item("devicePage")

    # --- 8. Unplug, sign out, quit -----------------------------------------------------------
    def unplug_sign_out_quit():
        app_mark, cloud_mark, _ = w.marks()
        show_main_window()
        stage.sim("unplug", SERIAL)
        w.item("noDeviceLayout", 20)
        w.gone("devicePage")
        w.click("avatar")
        w.item("userInfoContent")
        w.click("signOutEntry")
        w.log_line("Log Out", app_mark, 10)
        request = w.cloud("POST", "/account/service/logout", cloud_mark, 20, "no sign-out request at the cloud")
        if request["userToken"] != "valid":
            w.fail("the sign-out request did not carry the old token")
        w.item("loginPage", 20)
        quit_from_tray()

    # --- 9. Cold start with the callback address -----------------------------------------------
    def cold_start():
        mark = w.app_log.mark()
        w.app = stage.start_app("app", [callback_url()])
        w.log_line("end load qml", mark, 60)
        w.log_line("Successfully parsed login parameters from URL", mark, 30,
                   "the cold start did not take the callback address")
        w.log_line("Login succeeded", mark, 30)
        show_main_window()
        w.item("bindingPage", 20)
        w.item("userAvatar", 20)
        quit_from_tray()

    return [
        ("Start", "the tray icon at the top right; the main window under it with the sign-in page", 90, start),
        ("Plug a device", f"the sign-in page with the device's lines (\"{DEVICE_NAME}\")", 40, plug),
        ("Sign in", "the signed-in main window with the account's avatar in its top bar", 60, sign_in),
        ("Bind", "the device page with the device's values (speaker volume, microphone)", 90, bind),
        ("Idle with the device attached", "the device page, unchanged after the idle window",
         w.idle_seconds + 30, idle),
        ("Unplug, sign out and quit", "the desktop without the application (it quit from the tray menu)", 90,
         unplug_sign_out_quit),
        ("Cold start with the callback address", "the desktop after the signed-in cold start quit again", 120,
         cold_start),
    ]
