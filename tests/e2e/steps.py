"""The steps of the desktop walk: (title, what its screenshot must show, time bound in seconds,
action). Each action acts as a user does (pointer and keys through the X server, device-side
actions through the simulator's control client) and checks the application's log, the simulator's
state and event log and the cloud's request log."""

import json
import re
import time

import perf
from stage import wait_until
from walk import NEW_FIRMWARE, SERIAL, WIFI_PASSWORD, WIFI_SSID, callback_url, scenario

DEVICE_NAME = "Zorva " + SERIAL[-5:]
# The simulator's own serial for a device its scenario gives none.
DEFAULT_SERIAL = "KOVSIM0001"
# A text key shown in place of its translation ("tips.not_connect_dev").
TEXT_KEY = re.compile(r"[a-z_]+(\.[a-z_]+)+")
# Where the program keeps the account token in the desktop keyring.
TOKEN_ITEM = {"server": "com.corvane.Zorvacontroller", "user": "PcToken"}
# The controller package the cloud offers at the end of the walk, and the version it offers.
CLIENT_PACKAGE = "zorva-controller_1.2.0_amd64.deb"
CLIENT_VERSION = "v1.2.0_build8"
CLIENT_CHECK = "/app/v1/common/upgrade/kov_controller_linux"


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

    def focus_settled():
        """The focus has come to rest as the program sees it: the X server has it on a window that
        shows, and the program has that window as its own focus window or no longer counts itself
        the active application. After one of its windows closed, the window manager gives the
        focus to another window a moment later and the program learns that it lost it later still;
        a menu opened before then would see the focus leave right after it opened."""
        focus = stage.x_focus()
        if not focus or not focus[1]:
            return False
        return w.query.ask("focus") in ("none", str(focus[0]))

    def open_tray_menu():
        """A right click on the tray icon once the focus has settled; returns once the menu is open
        and holds the keyboard and the pointer (the query hook), with the pointer moved off it so
        that no entry is under the pointer."""
        w.wait("the focus did not settle", focus_settled, 20)
        mark = w.app_log.mark()
        x, y = tray_icon_centre()
        w.click_at(x, y, button=3)
        w.log_line("SystemTrayIcon right-clicked", mark, 10, "the tray icon took no right click")
        w.wait("the tray menu did not open holding the keyboard", lambda: w.query.ask("popup") == "holding", 10)
        stage.run(["xdotool", "mousemove", "20", "400"])
        return mark

    def quit_from_tray():
        """The tray menu's last entry ("exit.app"); the process then ends itself."""
        mark = open_tray_menu()
        w.keys("Down", "Down", "Down", "Down", "Down", "Return")
        w.log_line("Quit toggled! APP is closing!", mark, 10, "the tray menu's exit entry did not quit")
        w.wait("the application is still running after quitting", lambda: w.app.poll() is not None, 20)

    def panel_at_icon(when, scale=1):
        """The main window's rectangle against the tray icon's: centred on the icon as far as the
        free part of the screen allows, 4 px (of the application's scale) below an icon in a top
        panel and 4 px above one in a bottom panel."""
        seen = {}

        def placed():
            icon = perf.tray_icon(stage, w.app.pid)
            panel = w.query.rect("mainWin")
            if not icon or not panel:
                return False
            ix, iy, iw, ih = (int(icon[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            x, y, width, height = panel
            ax, ay, aw, ah = stage.work_area()
            want_x = min(max(ix + iw // 2 - width // 2, ax), ax + aw - width)
            gap = 4 * scale
            want_y = iy + ih + gap if iy + ih // 2 < stage.screen_size[1] // 2 else iy - height - gap
            want_y = min(max(want_y, ay), ay + ah - height)
            seen.update(icon=(ix, iy, iw, ih), panel=panel, want=(want_x, want_y))
            return abs(x - want_x) <= 2 and abs(y - want_y) <= 2

        if not wait_until(placed, 5, interval=0.1):
            w.fail(f"{when}: the main window {seen.get('panel')} is not at the tray icon {seen.get('icon')} "
                   f"(expected its top-left corner at {seen.get('want')})")

    def inside_screen(name):
        """The item's rectangle lies wholly on the screen."""
        x, y, width, height = rect = w.item(name)
        screen_width, screen_height = stage.screen_size
        if x < 0 or y < 0 or x + width > screen_width or y + height > screen_height:
            w.fail(f"'{name}' {rect} reaches past the screen ({screen_width} x {screen_height})")
        return rect

    def inside(name, outer_name):
        """The item's rectangle lies wholly inside the other's (a popup inside its window)."""
        x, y, width, height = rect = w.item(name)
        ox, oy, ow, oh = outer = w.item(outer_name)
        if x < ox or y < oy or x + width > ox + ow or y + height > oy + oh:
            w.fail(f"'{name}' {rect} reaches past '{outer_name}' {outer}")

    def texts():
        return [t for t in (w.query.ask("texts") or "").split("\t") if t and t != "none"]

    def no_placeholder_name():
        """No text shows the device's placeholder name or a gap where a name was left empty (the
        walk's texts are English)."""
        bad = [t for t in texts() if "UNKNOWN" in t or re.search(r"\s[.,:;!?]|\s{2}|\s$", t)]
        if bad:
            w.fail("texts with a missing device name: " + " | ".join(bad))

    def no_device_text():
        text = w.wait("no text on the no-device layout", lambda: w.prop("noDeviceText", "text"), 10)
        if TEXT_KEY.fullmatch(text):
            w.fail(f"the no-device layout shows the text key \"{text}\" instead of its text")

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
        panel_at_icon("after the start, tray at the screen's corner")

    # --- The tray in a light panel along the bottom edge ------------------------------------
    def bottom_panel():
        stage.start_tray("bottom", "light")
        lower = lambda: (perf.tray_icon(stage, w.app.pid) or {}).get("Y", "0")
        w.wait("the tray icon did not move into the bottom panel", lambda: int(lower()) > stage.screen_size[1] // 2, 30)
        if w.query.rect("mainWin"):
            x, y = tray_icon_centre()
            w.click_at(x, y)
            w.gone("mainWin", 5)
            time.sleep(0.6)  # past the double-click interval
        show_main_window()
        w.item("mainWin")
        panel_at_icon("tray in a bottom panel")
        w.snap("bottom-panel", "the tray icon readable in a light bottom panel; the main window right above it")
        stage.start_tray("top", "dark")
        w.wait("the tray icon did not move back into the top panel",
               lambda: 0 <= int((perf.tray_icon(stage, w.app.pid) or {}).get("Y", "999")) < stage.tray_height, 30)
        if w.query.rect("mainWin"):
            x, y = tray_icon_centre()
            w.click_at(x, y)
            w.gone("mainWin", 5)
            time.sleep(0.6)
        show_main_window()
        w.item("mainWin")
        panel_at_icon("tray back in the top panel")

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
        w.wait("the token is not in the desktop keyring", lambda: stage.keyring_items(TOKEN_ITEM), 10)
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

    # --- 5. Settings: speaker, microphone, device language, Wi-Fi ----------------------------
    def speaker_and_microphone():
        app_mark, _, sim_mark = w.marks()
        show_main_window()
        # Four fifths along the slider: 80 (the slider snaps to tens).
        x, y, width, height = w.item("speakerSlider")
        w.click_at(x + width * 4 // 5, y + height // 2)
        w.device_command(38, sim_mark, 10, "the volume change did not reach the device")
        w.device_state("audio_speaker_volume", 80, 10)
        w.wait("the slider does not show the device's new volume",
               lambda: w.prop("speakerSlider", "value") in ("80", "80.0"), 10)

        unmuted_icon = w.prop("micButton", "iconText")
        w.click("micButton")
        w.device_command(43, sim_mark, 10, "the mute did not reach the device")
        w.device_state("audio_source_mic_mute", 1, 10)
        w.wait("the microphone button does not show the mute",
               lambda: w.prop("micButton", "iconText") not in (None, unmuted_icon), 10)
        # Unmuted on the device: the page follows the device's report.
        stage.sim("set", SERIAL, "audio_source_mic_mute", 0)
        w.wait("the page did not follow the unmute on the device",
               lambda: w.prop("micButton", "iconText") == unmuted_icon, 10)

    # --- 5b. The keyboard alone ---------------------------------------------------------------
    def tab_to(name, limit=25):
        """Tab until the named control holds the keyboard focus, which the keyboard gave it (its
        focus ring shows)."""
        for _ in range(limit):
            if w.prop(name, "activeFocus") == "true":
                return
            w.keys("Tab")
            time.sleep(0.05)
        w.fail(f"Tab does not reach '{name}'")

    def keyboard_only():
        """Mutes the microphone, opens the device settings, switches noise reduction and closes
        the settings again with the keyboard alone: Tab to each control, Space or Return on it,
        Right within the tabs, Escape to close the window."""
        _, _, sim_mark = w.marks()
        show_main_window()
        w.wait("the main window does not hold the keyboard", lambda: w.prop("mainWin", "active") == "true", 10)
        tab_to("micButton")
        if w.prop("micButton", "visualFocus") != "true":
            w.fail("the microphone button has the focus without its focus ring")
        w.keys("space")
        w.device_command(43, sim_mark, 10, "Space on the microphone button did not reach the device")
        w.device_state("audio_source_mic_mute", 1, 10)

        tab_to("settingsButton")
        w.keys("Return")
        w.item("kovSetting", 20)
        w.wait("the settings window does not hold the keyboard", lambda: w.prop("kovSetting", "active") == "true", 10)
        # The tabs are one stop, entered on the current one; Right switches to the next page.
        tab_to("generalTab")
        w.keys("Right")
        w.wait("Right on the General tab did not switch to the audio page",
               lambda: w.prop("audioTab", "activeFocus") == "true", 10)
        w.item("noiseReductionSwitch", 10)
        mode = stage.sim_state(SERIAL).get("audio_mic_mode")
        was_on = w.prop("noiseReductionSwitch", "switchChecked") == "true"
        # The switch's check box (its row's only one on the page).
        tab_to("accessibleRow")
        w.keys("space")
        # Noise reduction on is the device's microphone mode 1, off is 7.
        w.device_state("audio_mic_mode", 7 if was_on else 1, 20, "Space on the noise reduction switch did not reach the device")
        w.snap("keyboard-switch", "the audio page with the focus ring round the noise reduction switch")
        w.keys("Escape")
        w.gone("kovSetting", 10)

        # The walk goes on as before: unmuted, noise reduction as it was.
        stage.sim("set", SERIAL, "audio_source_mic_mute", 0)
        stage.sim("set", SERIAL, "audio_mic_mode", mode)
        w.device_state("audio_mic_mode", mode, 10)

    def open_settings(tab):
        show_main_window()
        w.click("settingsButton")
        w.item("kovSetting", 20)
        # Centred on the screen's free area (below the tray's panel).
        screen_width, screen_height = stage.screen_size
        top = stage.tray_height

        def centred():
            x, y, width, height = w.query.rect("kovSetting") or (0, 0, 0, 0)
            return abs(x - (screen_width - width) // 2) <= 2 and abs(y - (top + (screen_height - top - height) // 2)) <= 2
        w.wait(f"the settings window is not centred on the screen: {w.query.rect('kovSetting')}", centred, 3)
        w.click(tab)

    def close_settings():
        if w.query.rect("kovSetting"):
            w.click("winCloseButton")
            w.gone("kovSetting", 10)

    def device_language():
        app_mark, _, sim_mark = w.marks()
        open_settings("generalTab")
        w.item("generalView")
        # The row opens its list from its value and arrow at the right end.
        w.click("languageRow", dx=w.item("languageRow")[2] - 14)
        w.item("settingList")
        row = w.wait("no \"Deutsch\" in the language list",
                     lambda: next((f"settingRow{i}" for i in range(12)
                                   if w.prop(f"settingRow{i}", "modelData") == "Deutsch"), None), 10)
        w.click(row)
        w.device_command(58, sim_mark, 10, "the language did not reach the device")
        w.device_state("language_code", "DE", 10)
        w.log_line("languageTypeChangedDE", app_mark, 15, "the application did not read the language back")
        w.wait("the settings page does not show the new language",
               lambda: w.prop("languageRow", "value") == "Deutsch", 10)

    def join_wifi():
        app_mark, _, sim_mark = w.marks()
        w.click("wifiTab")
        w.item("wifiView")
        # A double click on the network's name joins it: the password window opens, its field
        # has the focus.
        x, y, width, height = w.item(f"wifiRow_{WIFI_SSID}", 20)
        stage.run(["xdotool", "mousemove", str(x + 60), str(y + height // 2), "click", "--repeat", "2",
                   "--delay", "80", "1"])
        w.item("connectPopPasswordField", 10)
        w.type_text(WIFI_PASSWORD)
        w.click("connectPopConnect")
        w.device_command(25, sim_mark, 10, "the join did not reach the device")
        w.device_state("wifi_ssid", WIFI_SSID, 15)
        w.device_state("wifi_dev_status", 2, 15)
        w.log_line("Recive wifi connect  ack:0", app_mark, 15)
        w.wait("the Wi-Fi page does not show the joined network",
               lambda: w.prop("wifiConnectedName", "text") == WIFI_SSID
               and w.prop("wifiConnectionState", "text") == "Connected", 20)
        w.item("wifiRowCheck")

    # --- 6. Meeting ---------------------------------------------------------------------------
    def meeting():
        app_mark, cloud_mark, sim_mark = w.marks()
        close_settings()
        show_main_window()
        w.click("startButton")
        w.device_command(31, sim_mark, 10, "the start did not reach the device")
        w.device_state("meet_status", 1, 10)
        first = w.wait("no meeting duration", lambda: w.prop("duration", "text"), 10)
        w.wait("the meeting duration does not run", lambda: (w.prop("duration", "text") or first) > first, 10)

        w.click("markButton")
        w.device_command(33, sim_mark, 10, "the mark did not reach the device")
        w.log_line("toast shown: Moment marked", app_mark, 10, "no toast for the mark")

        shot_mark = w.app_log.mark()
        w.click("screenshotButton")
        # The window takes the picture's size once the picture has loaded.
        w.wait("no screenshot preview", lambda: (w.query.rect("screenshotPreview") or (0, 0, 0, 0))[2] >= 100, 15)
        time.sleep(0.3)
        w.snap("preview", "the screenshot's preview at the bottom right: a small picture of the screen with the slide window")
        w.log_line("[Screenshot] capture finished, 1 file(s) saved", shot_mark, 15)
        w.cloud("POST", "/summary-service/upload/pc/uploadInit", cloud_mark, 20)
        w.cloud("POST", "/summary-service/upload/pc/getUploadSignUrl", cloud_mark, 20)
        put = w.cloud("PUT", re.compile(r"^/oss/"), cloud_mark, 20, "the screenshot was not uploaded")
        if put["status"] != 200 or not put["contentMd5"]:
            w.fail(f"the upload was refused ({put['status']}) or carried no Content-MD5")
        w.cloud("POST", "/summary-service/upload/pc/reportFileUploadStatus", cloud_mark, 20)
        w.device_command(37, sim_mark, 20, "the screenshot's point did not reach the device")
        w.log_line("[Screenshot] MarkMeetingPicture send result: 1", shot_mark, 20)
        # The preview goes by itself; the program then brings its windows back.
        w.gone("screenshotPreview", 10)
        w.log_line("All screenshot windows hidden", shot_mark, 10)
        show_main_window()
        w.item("duration")

    def meeting_bar():
        app_mark, _, sim_mark = w.marks()
        show_main_window()
        w.click("smallBarButton")
        w.item("meetingControl", 10)
        w.gone("mainWin", 10)
        w.snap("bar", "the floating meeting bar at the top right, the main window hidden")
        w.click("stopButton")
        w.device_command(31, sim_mark, 10, "the stop did not reach the device")
        w.gone("meetingControl", 15)
        # The toast lasts little more than a second; its log line stays.
        w.log_line("toast shown: Recording saved", app_mark, 20, "no toast saying the recording is saved")
        w.device_state("meet_status", lambda v: v not in (1, 2), 10)

    # The bar brought the main window back; its height then changes (the device goes away and
    # comes back): it stays at the icon.
    def panel_after_bar():
        w.item("mainWin")
        panel_at_icon("back from the meeting bar")
        stage.sim("unplug", SERIAL)
        w.item("noDeviceLayout", 20)
        panel_at_icon("back from the meeting bar, device unplugged")
        stage.sim("replug", SERIAL, "keep")
        w.item("devicePage", 30)
        panel_at_icon("back from the meeting bar, device plugged again")

    # --- A notice while another application has the keyboard -----------------------------------
    def notice_by_keyboard():
        """The device's meeting record becomes ready while the slide's window has the keyboard (as a
        meeting application's has during a call): the upload notice shows without taking it; the
        window manager's keyboard switching (Alt+Tab) gives the notice the keyboard, Tab reaches
        "Ignore" with its focus ring, and Escape answers the notice as "Ignore" does: it goes,
        nothing is opened, and the keyboard is back with the slide's window."""
        def focused():
            return stage.run(["xdotool", "getwindowfocus"], check=False).strip()

        def geometry(window):
            shell = stage.run(["xdotool", "getwindowgeometry", "--shell", window], check=False)
            values = dict(line.split("=", 1) for line in shell.split())
            return tuple(int(values.get(key, -1)) for key in ("X", "Y", "WIDTH", "HEIGHT"))

        slide = w.wait("no slide window", lambda: stage.run(["xdotool", "search", "--onlyvisible", "--name",
                                                             "^Quarterly planning$"], check=False).split()[:1], 10)[0]
        stage.run(["xdotool", "windowactivate", slide])
        w.wait("the slide's window does not take the keyboard", lambda: focused() == slide, 10)
        w.gone("mainWin", 10)
        mark = w.app_log.mark()
        stage.sim("set", SERIAL, "upload_meeting_status", 2)
        rect = tuple(w.item("uploadPopup", 20))
        notice = w.wait("no window of the notice", lambda: next(
            (window for window in stage.run(["xdotool", "search", "--onlyvisible", "--pid", str(w.app.pid)],
                                            check=False).split() if geometry(window) == rect), None), 10)
        # The window manager has taken the notice in (it gave it its frame extents) and left the
        # keyboard where it was.
        w.wait("the window manager did not take the notice in", lambda: "=" in stage.run(
            ["xprop", "-id", notice, "_NET_FRAME_EXTENTS"], check=False), 10)
        w.snap("notice", "the upload notice at the top right, the slide's window keeping the keyboard")
        if focused() != slide:
            w.fail(f"the notice took the keyboard from the slide's window (the focus is on {focused()})")

        # Alt+Tab goes through the windows in the order they last had the keyboard: the notice
        # comes within a few presses.
        for _ in range(4):
            w.keys("alt+Tab")
            if wait_until(lambda: focused() == notice, 3, interval=0.1):
                break
        else:
            w.fail(f"Alt+Tab does not give the notice the keyboard (the focus is on {focused()})")
        w.keys("Tab")
        w.wait("Tab does not reach \"Ignore\" with its focus ring",
               lambda: w.prop("ignoreButton", "visualFocus") == "true", 5)
        w.snap("notice-focused", "the upload notice holding the keyboard, the focus ring round \"Ignore\"")
        w.keys("Escape")
        w.gone("uploadPopup", 10)
        if any("outside action recorded" in line for line in w.app_log.lines(mark)):
            w.fail("Escape on the notice opened something")
        w.wait("the keyboard did not go back to the slide's window", lambda: focused() == slide, 10)
        stage.sim("set", SERIAL, "upload_meeting_status", 0)

    # --- 7. Firmware upgrade -------------------------------------------------------------------
    def firmware_volume_missing():
        """The device switches to USB mode, but this time its volume never shows on the computer:
        the progress view gives the reason and offers to try again; nothing was downloaded."""
        app_mark, cloud_mark, sim_mark = w.marks()
        stage.sim("volume", SERIAL, "withhold")
        open_settings("aboutTab")
        w.item("aboutView")
        w.wait("the about page offers no new firmware",
               lambda: NEW_FIRMWARE in (w.prop("updateVersionText", "text") or ""), 20)
        w.click("immediateUpdate")
        w.item("firmwareProgressView", 10)
        if wait_shown("progressTitle", 10) and w.prop("progressTitle", "text") == "Downloading":
            w.snap("downloading", "the progress view while it waits for the device's storage")
        w.log_line("ota enable udisk result: 1", app_mark, 30, "the device did not switch to USB mode")
        w.device_command(67, sim_mark, 5)
        w.log_line("Deinit kov device", app_mark, 20, "the device did not leave for USB mode")
        w.log_line("Init new kov device: " + SERIAL, app_mark, 20, "the device did not come back")
        w.log_line("download path is empty, something wrong~", app_mark, 30,
                   "the wait for the device's volume did not end")
        w.wait("the progress view does not say that the device's storage was not found",
               lambda: w.prop("progressTitle", "text") == "Download failed"
               and "storage did not appear" in (w.prop("progressDescription", "text") or "")
               and w.prop("doneButton", "text") == "Retry", 10)
        # The view is drawn a moment after its texts change: the step's screenshot waits for it.
        w.item("progressDescription")
        time.sleep(0.5)
        if any(r["path"] == "/files/software.swu" for r in stage.cloud_requests(cloud_mark)):
            w.fail("the firmware was downloaded without the device's volume")

    def firmware_download():
        """The volume is mounted now; the retry brings the package onto it."""
        app_mark, cloud_mark, _ = w.marks()
        stage.sim("volume", SERIAL, "mount")
        w.click("doneButton")
        w.cloud("GET", "/files/software.swu", cloud_mark, 30, "the firmware was not downloaded", status=200)
        w.log_line("[Firmware] Target MD5 verification: PASSED", app_mark, 60, "the copy on the volume is wrong")
        w.log_line("[Firmware] Download and copy process completed", app_mark, 30)
        w.wait("the progress view does not offer the update",
               lambda: w.prop("progressTitle", "text") == "Download completed"
               and w.prop("doneButton", "text") == "Update", 15)

    def firmware_install():
        app_mark, _, sim_mark = w.marks()
        w.click("doneButton")
        w.device_command(68, sim_mark, 10, "the update did not reach the device")
        w.log_line("ota percent:", app_mark, 30, "no installation progress")
        w.log_line("upgrade state: 2", app_mark, 30, "the device did not report success")
        w.wait("no success countdown",
               lambda: w.prop("progressTitle", "text") == "Update completed"
               and (w.prop("doneButton", "text") or "").startswith("Confirm ("), 10)

    def firmware_new_version():
        app_mark = w.app_log.mark()
        w.gone("kovSetting", 30)
        w.device_state("firmware_version", "KOV_" + NEW_FIRMWARE, 30)
        w.log_line("Authentication successful", app_mark, 40, "the device did not come back after its restart")
        open_settings("aboutTab")
        w.wait("the about page does not show the new firmware",
               lambda: "KOV_" + NEW_FIRMWARE in (w.prop("firmwareVersionLine", "text") or ""), 20)
        w.item("latestText", 10)

    # --- Controller update --------------------------------------------------------------------
    def open_update_window():
        """The tray menu's third entry ("check.update")."""
        open_tray_menu()
        w.keys("Down", "Down", "Down", "Return")
        w.item("checkUpdateWindow", 15)

    def client_check_failed():
        """The walk's cloud refuses the controller's version check: the update window, opened from
        the tray menu's third entry, says the check failed and offers to try again; it never says
        the controller is up to date."""
        close_settings()
        app_mark, cloud_mark, _ = w.marks()
        open_update_window()
        w.cloud("GET", CLIENT_CHECK, cloud_mark, 20, "the update window did not ask the cloud", status=503)

        def says_failed():
            return (w.prop("checkFailedText", "text") == "Couldn't check for updates"
                    and w.prop("mainButton", "text") == "Try again")
        w.wait("the update window does not say that the check failed", says_failed, 20)
        if w.query.rect("latestText"):
            w.fail("the update window says \"up to date\" after a failed check")
        _, cloud_mark, _ = w.marks()
        w.click("mainButton")
        w.cloud("GET", CLIENT_CHECK, cloud_mark, 20, "\"Try again\" did not ask the cloud again", status=503)
        w.wait("the update window does not say that the second check failed", says_failed, 20)
        w.snap("check-failed", "the update window after a refused check: \"Couldn't check for updates\", "
               "\"Try again\"")
        w.keys("Escape")
        w.gone("checkUpdateWindow", 10)

    # --- 8. Unplug, sign out, quit -----------------------------------------------------------
    def unplug():
        close_settings()
        show_main_window()
        stage.sim("unplug", SERIAL)
        w.item("noDeviceLayout", 20)
        w.gone("devicePage")
        no_device_text()

    def sign_out():
        app_mark, cloud_mark, _ = w.marks()
        show_main_window()
        w.click("avatar")
        w.item("userInfoContent")
        w.click("signOutEntry")
        w.log_line("Log Out", app_mark, 10)
        request = w.cloud("POST", "/account/service/logout", cloud_mark, 20, "no sign-out request at the cloud")
        if request["userToken"] != "valid":
            w.fail("the sign-out request did not carry the old token")
        w.item("loginPage", 20)
        w.wait("the token is still in the desktop keyring", lambda: not stage.keyring_items(TOKEN_ITEM), 10)
        # The user starts signing in again; the browser returns only after the program was quit
        # (the cold start below), which takes the return of the sign-in started here.
        app_mark = w.app_log.mark()
        w.click("loginButton")
        w.log_line(re.compile(r"outside action recorded: open url https://127\.0\.0\.1:\d+/grant"), app_mark, 10,
                   "the login button opened no sign-in page")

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
        no_device_text()
        w.snap("signed-in", "the cold-started application signed in: the binding page with the account's avatar")
        quit_from_tray()

    # --- Scale 2, the service stopped, the simulator's default device ---------------------------
    def scale_two_offline():
        """A start at scale 2, signed in; then the cloud stops and the simulator's default device
        (its scenario gives it no serial) is plugged: the binding page says that the service cannot be reached and
        that the program keeps trying, and no popup covers its lines, neither at first nor at the
        retries; no text names the device by a placeholder; every window on the screen."""
        default_device = stage.work / "default-device.json"
        # Bound on the device: the program asks the cloud whose binding it is, and keeps asking.
        default_device.write_text(json.dumps({"devices": [{"devsim": {"preset": "default", "plugged": False,
                                                                       "state": {"bind_flag": 1}}}]}))
        mark = w.app_log.mark()
        w.app = stage.start_app("app", with_device=True, scenario=default_device, scale=2)
        w.log_line("main window visible: true", mark, 60, "the main window did not show at scale 2")
        # Signed in with the token the cold start kept; then the service goes away and the device
        # comes.
        w.log_line("Login succeeded", mark, 30, "the stored token did not sign in")
        stage.stop_cloud()
        stage.sim("replug", DEFAULT_SERIAL, "keep")
        w.log_line("Init new kov device", mark, 30, "the application did not take the default device")
        show_main_window()
        panel_at_icon("at scale 2", scale=2)
        inside_screen("mainWin")
        w.wait("the binding page does not say that the service cannot be reached",
               lambda: w.prop("connectingText", "text") == "The service cannot be reached", 30)
        w.item("retryingText")
        # The page says it itself; the program keeps trying.
        retry_mark = w.app_log.mark()

        def retried_twice():
            if w.query.rect("networkErrorContent"):
                w.fail("a popup covers the binding page's lines that the service cannot be reached")
            return len([l for l in w.app_log.lines(retry_mark) if "[Network]" in l]) >= 2
        w.wait("the program does not try again while the service cannot be reached", retried_twice, 20)
        w.wait("the binding page no longer says that the service cannot be reached",
               lambda: w.prop("connectingText", "text") == "The service cannot be reached", 5)
        no_placeholder_name()
        w.snap("unreachable", "scale 2: the binding page says the service cannot be reached and that it keeps trying")
        # The account popup inside the main window; the settings window it opens on the screen,
        # its title clear of its close button.
        w.click("avatar")
        w.item("userInfoContent", 10)
        inside("userInfoContent", "mainWin")
        w.snap("account", "scale 2: the account popup whole inside the main window")
        w.click("userSettingsEntry")
        w.item("userSettingsWindow", 20)
        inside_screen("userSettingsWindow")
        title, close = w.item("titleText"), w.item("winCloseButton")
        if title[0] + title[2] > close[0]:
            w.fail(f"the settings window's title {title} runs under its close button {close}")
        w.snap("settings", "scale 2: the settings window whole on the screen, its title clear of its close button")
        w.click("winCloseButton")
        w.gone("userSettingsWindow", 10)
        quit_from_tray()

    # --- A controller package that no application on the desktop opens --------------------------
    def client_package_saved():
        """The cloud (started again) offers a newer controller as a Debian package, and the desktop
        has no application for it (the test build's outside-action recorder, switched through the
        query hook): the package is downloaded under the name of its address; "Install Now" ends in
        the update window naming the saved file and offering "Open Folder", which shows the folder."""
        offer = scenario(stage.build, stage.work)
        offer["packages"].append({"name": CLIENT_PACKAGE, "size": 2 * 1024 * 1024, "seed": 7})
        offer["cloud"]["versions"]["kov_controller_linux"] = {"version": CLIENT_VERSION, "file": CLIENT_PACKAGE}
        stage.start_cloud(offer)
        app_mark, cloud_mark, _ = w.marks()
        w.app = stage.start_app("app")
        # The query hook listens from just after the end of loading.
        w.log_line("query hook on", app_mark, 60)
        if w.query.ask("handler 0") != "ok":
            w.fail("the query hook did not switch the recorder's answer about an application for a file")
        w.log_line("get new client version: " + CLIENT_VERSION, app_mark, 30, "the newer controller was not offered")
        # The first show (the main window, and the update window when the offer came before it) is
        # awaited as a user would: opening the tray menu meanwhile raced it.
        w.log_line("main window visible: true", app_mark, 30, "the main window did not show")
        if not wait_until(lambda: w.query.rect("checkUpdateWindow"), 3, interval=0.1):
            open_update_window()
        w.wait("the update window does not offer the download",
               lambda: w.prop("mainButton", "text") == "Download Now", 20)
        w.click("mainButton")
        w.cloud("GET", "/files/" + CLIENT_PACKAGE, cloud_mark, 20, "the package was not fetched", status=200)
        w.wait("the update window does not offer to install the downloaded package",
               lambda: w.prop("mainButton", "text") == "Install Now", 60)
        mark = w.app_log.mark()
        w.click("mainButton")
        asked = w.log_line("outside action recorded: query file handler", mark, 10, "nobody asked for an application")
        if "/" + CLIENT_PACKAGE not in asked:
            w.fail("the package was not kept under the name of its address: " + asked)

        def saved():
            return (w.prop("mainButton", "text") == "Open Folder"
                    and CLIENT_PACKAGE in (w.prop("savedPackageText", "text") or ""))
        w.wait("the update window does not name the saved package and offer its folder", saved, 20)
        w.snap("package-saved", "the update window: no application opens the package, its saved path, "
               "\"Open Folder\"")
        mark = w.app_log.mark()
        w.click("mainButton")
        w.log_line("outside action recorded: reveal folder", mark, 10, "\"Open Folder\" did not show the folder")
        w.keys("Escape")
        w.gone("checkUpdateWindow", 10)
        quit_from_tray()

    return [
        ("Start", "the tray icon at the top right; the main window under it with the sign-in page", 90, start),
        ("Tray in a light bottom panel", "the tray icon back in the dark top panel at the corner; the extra "
         "screenshot shows the light bottom panel with the main window above the icon", 90, bottom_panel),
        ("Plug a device", f"the sign-in page with the device's lines (\"{DEVICE_NAME}\")", 40, plug),
        ("Sign in", "the signed-in main window with the account's avatar in its top bar", 60, sign_in),
        ("Bind", "the device page with the device's values (speaker volume, microphone)", 90, bind),
        ("Idle with the device attached", "the device page, unchanged after the idle window",
         w.idle_seconds + 30, idle),
        ("Speaker and microphone", "the device page with the speaker at 80 % and the microphone unmuted again",
         40, speaker_and_microphone),
        ("Keyboard alone: mute, device settings, a switch", "the desktop after the settings window closed by "
         "Escape (the extra screenshot: the audio page with the focus ring round the noise reduction switch)", 60,
         keyboard_only),
        ("Device language", "the settings window's general page with \"Deutsch\" as the device language", 60,
         device_language),
        ("Join a Wi-Fi network", f"the settings window's Wi-Fi page with \"{WIFI_SSID}\" connected", 60, join_wifi),
        ("Meeting: start, mark, screenshot", "the recording card with its running duration", 90, meeting),
        ("Meeting: stop from the floating bar", "the main window back after the stop (its \"Recording saved\" toast, "
         "shown for about a second, is checked in the log)",
         60, meeting_bar),
        ("Main window back from the bar, device unplugged and plugged again",
         "the device page at the tray icon after the device came back", 60, panel_after_bar),
        ("A notice while another application has the keyboard", "the slide's window holding the keyboard after "
         "Escape answered the upload notice; the extra screenshots show the notice beside the slide's window and "
         "the notice with the focus ring round \"Ignore\"", 60, notice_by_keyboard),
        ("Firmware: the device's storage never mounts", "the settings window's progress view: \"Download "
         "failed\", the device's storage not found, \"Retry\" offered", 60, firmware_volume_missing),
        ("Firmware: retry with the storage mounted, download and copy", "the settings window's progress view: "
         "download completed, \"Update\" offered", 120, firmware_download),
        ("Firmware: installation", "the progress view's success with its countdown", 60, firmware_install),
        ("Firmware: the new version", f"the about page showing firmware KOV_{NEW_FIRMWARE}, up to date", 90,
         firmware_new_version),
        ("Controller: a failed update check", "the desktop after the update window, which said the check failed, "
         "was closed", 60, client_check_failed),
        ("Unplug the device", "the binding page's no-device layout", 40, unplug),
        ("Sign out", "the sign-in page after signing out from the account popup and starting a new sign-in", 40,
         sign_out),
        ("Quit from the tray", "the desktop without the application", 40, quit_from_tray),
        ("Cold start with the callback address", "the desktop after the signed-in cold start quit again", 120,
         cold_start),
        ("Scale 2, the service stopped, the default device", "the desktop after the application at scale 2 quit; "
         "the extra screenshots show it with the service unreachable", 120, scale_two_offline),
        ("Controller: a package no application opens", "the desktop after the application quit; the extra "
         "screenshot shows the update window naming the saved package and offering \"Open Folder\"", 120,
         client_package_saved),
    ]
