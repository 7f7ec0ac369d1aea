#!/usr/bin/python3
"""The application as a screen reader finds and operates it, run by scripts/look --device --cloud
--accessibility --check (see its variables), with the system Python (its AT-SPI bindings).

Signed in through a second launch, the device bound with the bind button's Press, it reads the
accessibility tree over the session's accessibility bus (as Orca does) for the main window (also
with the pre-recording card and the camera panel), the device settings window (general, audio and
Wi-Fi tabs), the lists and popups those pages open (the Wi-Fi password popups with a typed
password hidden and shown) and the meeting bar, and fails on: a window or
popup without a name; a showing control without a role or a name, or a hidden one without a name;
two showing controls of a window with the same name; a text whose text interface does not hold its
text, or that takes the focus; a showing object that takes the focus without a name or with a role
that says nothing it does (text, picture, container); an item that takes the focus by Tab but is in
no accessibility tree (the query hook lists them); a soft hyphen in a name, description or text;
an action listed twice; a value without a range; the developer window (the test desktop's
application runs without the developer switch); extents that differ from where the test build's
query hook has the object on the screen; a visible text that no object gives a screen reader. The pick-up pattern the device uses is checked as soon as the audio page shows;
while the question about recording while muted is open, nothing of the main window outside it is
exposed as enabled and Press on the account button opens nothing. The device settings window,
opened by Tab and Return from the main window and closed by Escape, gives the keyboard back to the
main window with the focus and its ring on the settings button. A password typed into the Wi-Fi
popups while hidden must reach no object (name, description or text) and no event on the bus, the
field being a password field named "Password" that reads one mask character per character; shown
with the "Show password" check box (then checked), only the field reads it; nor does any event
while the popup ends, in the rows of PASSWORD_ENDINGS: each popup with the password typed while
hidden, then BackSpaced to empty or the popup closed by Escape, Cancel or Join (the device
refusing or accepting it), the listener kept through what the ending does. Then it mutes the
microphone, sets the speaker volume, flips the noise reduction switch and starts a recording
(answering that question), each through AT-SPI only, and waits for the device simulator to hold
each change.

A listener stays registered on the bus for the whole run, as a screen reader's does, and each step
is checked against what it must hear (HEARD): a page switch selects the new tab and no longer the
old one; a switch toggled sends one `checked`, from its check box and from no nameless object; a
slider's step sends one value change; the running meeting clock renames nothing; the upload notice
and a toast show as notifications (what a screen reader speaks when it appears), the notice
without taking the focus. The trees also fail on a description that repeats the name and on two
showing windows of the same name.

Every step waits for a condition with a bound in seconds; the tree of each view goes into
accessibility-<view>.txt next to KOV_LOOK_SHOT, one line per object.
"""

import base64
import collections
import json
import os
import re
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True  # no cache files in the source tree
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parents[1] / "e2e"))

import atspi_events  # noqa: E402
import atspi_tree  # noqa: E402
from stage import Query  # noqa: E402

SERIAL = "KOVA12345"
STARTED = time.monotonic()
APP_PID = int(os.environ["KOV_LOOK_APP_PID"])
APP_OUT = Path(os.environ["KOV_LOOK_APP_OUTPUT"])
WORK = Path(os.environ["KOV_LOOK_WORK"])
SHOT_BASE = os.environ["KOV_LOOK_SHOT"][:-len(".png")]
BIN = Path(os.readlink(f"/proc/{APP_PID}/exe")).parent
QUERY = Query(os.environ["XDG_RUNTIME_DIR"])
# The listener that stays on the bus for the whole run (registered first thing in main).
EVENTS = None

# Roles a control has: it needs a name even while hidden. Containers and the like need none.
UNNAMED_OK = atspi_tree.CONTAINER_ROLES | {"application"}
# Roles that say nothing a focused object does: what is read (text, pictures, windows), what holds
# others, and none at all.
NOT_OPERABLE = atspi_tree.PASSIVE_ROLES | atspi_tree.CONTAINER_ROLES | {"unknown", "invalid"}
# The device's microphone modes 2 to 6 are the pick-up patterns, in the order the audio page shows them.
PATTERNS = {2: "Omni", 3: "Cardioid", 4: "Supercardioid", 5: "Figure-8", 6: "Stereo"}
# The password typed into the Wi-Fi popups; the popups' password fields by their objectNames.
SECRET = "pw4zyxq9"
PASSWORD_FIELDS = {"join": "connectPopPasswordField", "join-other": "customPopPasswordField"}
# The password popups: what opens each on the Wi-Fi page (the secured network "Office", which the
# device does not remember, and "Join Other Network…"), its items by their objectNames: the
# network name's field, Cancel and Join.
PASSWORD_POPUPS = {
    "join": {"opener": ("list item", "Office"), "network": None, "cancel": "connectPopCancel",
             "join": "connectPopConnect"},
    "join-other": {"opener": ("push button", "Join Other Network…"), "network": "customPopNameField",
                   "cancel": "customPopCancel", "join": "customPopConnect"},
}
# How a password typed while hidden leaves the popup, with the network and the password typed: a
# row that leaves the popup open ("BackSpace to empty") is followed by the next in the same popup.
# The device refuses a wrong password ("Office"'s is office-pass) with a question that opens the
# popup again, and a network it does not know with a notice; it accepts a network's own password.
PASSWORD_ENDINGS = [
    ("join", "BackSpace to empty", None, SECRET),
    ("join", "Escape", None, SECRET),
    ("join", "Cancel", None, SECRET),
    ("join", "Join refused", None, SECRET),
    ("join", "Join accepted", None, "office-pass"),
    ("join-other", "BackSpace to empty", None, SECRET),
    ("join-other", "Escape", None, SECRET),
    ("join-other", "Cancel", None, SECRET),
    ("join-other", "Join refused", "Nowhere", SECRET),
    ("join-other", "Join accepted", "HomeNet", "homenet-pass"),
]

SELECTED = "object:state-changed:selected"
CHECKED = "object:state-changed:checked"
SHOWING = "object:state-changed:showing"
VALUE = "object:property-change:accessible-value"
NAME = "object:property-change:accessible-name"
# A running clock as the meeting card shows it ("00:01:23", "01:23").
CLOCK = re.compile(r"\d+(:\d\d)+")


def heard_as(**wanted):
    return lambda event: atspi_events.matches(event, **wanted)


# What the listener must hear of each step: (what, which events, how many of them).
HEARD = {
    "page switch": [
        ("the new tab selected", heard_as(type=SELECTED, role="page tab", name="Audio", detail1=1), 1),
        ("the old tab no longer selected", heard_as(type=SELECTED, role="page tab", name="General", detail1=0), 1),
        ("the old tab selected", heard_as(type=SELECTED, role="page tab", name="General", detail1=1), 0),
    ],
    "switch toggled": [
        ("`checked` of the check box", heard_as(type=CHECKED, role="check box", name="Noise reduction"), 1),
        ("`checked` of a nameless object", heard_as(type=CHECKED, name=""), 0),
    ],
    "slider step": [
        ("a value change of the slider", heard_as(type=VALUE, role="slider", name="Speaker volume"), 1),
    ],
    "meeting clock": [
        ("an object renamed to the running clock",
         lambda event: event["type"] == NAME and CLOCK.search(event["name"]) is not None, 0),
    ],
    "upload notice": [
        ("the notice shown as a notification",
         heard_as(type=SHOWING, role="notification", name="Meeting record ready", detail1=1), 1),
        ("a window activated", heard_as(type="window:activate"), 0),
    ],
    "toast": [
        ("the toast shown as a notification",
         heard_as(type=SHOWING, role="notification", name="Recording saved", detail1=1), 1),
    ],
}


def is_control(entry):
    """Whether the entry is something operated (not a window, a container or a text)."""
    return entry["depth"] > 1 and entry["role"] not in atspi_tree.CONTAINER_ROLES | atspi_tree.PASSIVE_ROLES


class CheckFailed(Exception):
    pass


def step(text):
    print(f"check_accessibility: [{time.monotonic() - STARTED:.0f} s] {text}", flush=True)


def wait_for(what, predicate, timeout):
    def drained_then(predicate):
        # The listener takes what the bus brought meanwhile (a source is asked for its role and name
        # as it is taken: a toast is gone a second later).
        if EVENTS:
            EVENTS.drain()
        return predicate()
    value = atspi_tree.wait_until(lambda: drained_then(predicate), timeout, interval=0.2)
    if not value:
        raise CheckFailed(what)
    return value


def sim(*words):
    done = subprocess.run([str(BIN / "kovsimctl"), "--socket", str(WORK / "kovsim.sock"), *map(str, words)],
                          capture_output=True, text=True, timeout=20)
    if not done.stdout.startswith("ok"):
        raise CheckFailed(f"kovsimctl {' '.join(map(str, words))}: {done.stdout.strip()} {done.stderr.strip()}")
    return done.stdout[3:]


def device_has(key, value):
    return json.loads(sim("state", SERIAL)).get(key) == value


def hook_tree():
    answer = QUERY.ask("accessible")
    try:
        return json.loads(answer)
    except ValueError:
        return None


def split_windows(entries, top_depth):
    """The entries grouped per window (a window is an entry at top_depth)."""
    windows = []
    for entry in entries:
        if entry["depth"] == top_depth:
            windows.append([])
        if windows and entry["depth"] >= top_depth:
            windows[-1].append(entry)
    return windows


def same_objects(bus_window, hook_window):
    """Whether the two lists hold the same objects in the same order: the same depths and the same
    names, digits aside (a running clock or counter moves between the two reads)."""
    if [e["depth"] - 1 for e in bus_window] != [e["depth"] for e in hook_window]:
        return False
    if bus_window[0]["name"] != hook_window[0]["name"] or "showing" not in bus_window[0]["states"]:
        return False
    return all(re.sub(r"\d", "0", a["name"]) == re.sub(r"\d", "0", b["name"])
               for a, b in zip(bus_window, hook_window))


def informative(text):
    """A text that says something: a letter or a digit outside the icon font's private use area."""
    return any(ch.isalnum() and not 0xE000 <= ord(ch) <= 0xF8FF for ch in text)


def read_views(app):
    """The tree as the bus has it and each visible window's entries paired with the application's
    own (the same objects in the same order), or None while the two differ."""
    texts_before = QUERY.ask("texts").split("\t")
    hook = hook_tree()
    bus = atspi_tree.tree(app, hidden_windows=False)
    if hook is None:
        return None
    read_views.last = (hook, bus)
    # The texts shown before and after the bus was read (a running clock is compared once it is
    # read on both sides alike).
    texts = [text for text in QUERY.ask("texts").split("\t") if text in texts_before]
    bus_windows = split_windows(bus, 1)
    pairs = []
    for hook_window in split_windows(hook, 0):
        match = next((w for w in bus_windows if same_objects(w, hook_window)), None)
        if match is None:
            return None
        pairs.append((hook_window, match))
    return bus, pairs, texts


def edges(rect):
    x, y, w, h = rect
    return x, y, x + w, y + h


def misplaced(pairs):
    """Showing objects whose extents differ from where the application has them on the screen."""
    found = []
    for hook_window, bus_window in pairs:
        for hook_entry, entry in zip(hook_window, bus_window):
            rect = hook_entry.get("rect")
            if "showing" in entry["states"] and rect and rect[2] > 0 and rect[3] > 0 and "extents" in entry:
                # Edges, each to a pixel: an item at a fractional place is rounded by each side on
                # its own (its width can then differ by two while no edge moves by more than one).
                if any(abs(a - b) > 1 for a, b in zip(edges(entry["extents"]), edges(rect))):
                    found.append(f"extents {list(entry['extents'])} of {entry['role']} {entry['name']!r} "
                                 f"({hook_entry['object'] or 'no objectName'}) differ from its place on the screen "
                                 f"{rect}")
    return found


def check_view(app, view, unshown=None):
    """The checks of the tree once it has settled (a page that is still laying itself out, or a
    window the window manager is still placing, is read again for a few seconds); the tree goes
    into accessibility-<view>.txt. unshown: a text that items hold but do not show (a hidden
    password: its field shows mask characters)."""
    last = []

    def settled():
        read = read_views(app)
        if read:
            last[:] = [read]
        return read and not misplaced(read[1])
    atspi_tree.wait_until(settled, 15, interval=0.3)
    if not last:
        hook, bus = getattr(read_views, "last", ([], []))
        Path(f"{SHOT_BASE}-{view}-differ.txt").write_text(
            "application:\n" + "\n".join("  " * e["depth"] + f"{e['role']} {e['name']!r} {e['object']}" for e in hook)
            + "\nbus:\n" + "\n".join(atspi_tree.line(e) for e in bus) + "\n")
        raise CheckFailed(f"{view}: the accessibility bus and the application's own tree differ "
                          f"(windows the application shows: {[w[0]['name'] for w in split_windows(hook, 0)]})")
    bus, pairs, texts = last[0]
    unexposed = json.loads(QUERY.ask("unexposed"))
    Path(f"{SHOT_BASE}-{view}.txt").write_text("\n".join(atspi_tree.line(e) for e in bus) + "\n")

    problems = misplaced(pairs)
    for hook_window, bus_window in pairs:
        window_name = bus_window[0]["name"] or hook_window[0]["object"] or "?"
        for hook_entry, entry in zip(hook_window, bus_window):
            what = f"{entry['role']} {entry['name']!r} ({hook_entry['object'] or 'no objectName'}) in {window_name!r}"
            showing = "showing" in entry["states"]
            if entry["depth"] == 1 and not entry["name"]:
                problems.append(f"a window without a name: {what}")
            if entry["role"] == "dialog" and showing and not entry["name"]:
                problems.append(f"a dialog without a name: {what}")
            if showing and entry["role"] in ("unknown", "invalid"):
                problems.append(f"a showing object without a role: {what}")
            if not entry["name"] and entry["role"] not in UNNAMED_OK:
                problems.append(f"a {'showing' if showing else 'hidden'} control without a name: {what}")
            if entry["description"] and entry["description"] == entry["name"]:
                problems.append(f"a description that repeats the name: {what}")
            if "\u00ad" in entry["name"] + entry["description"] + entry.get("text", ""):
                problems.append(f"a soft hyphen in what a screen reader gets: {what}")
            if entry["role"] in atspi_tree.TEXT_ROLES and "focusable" in entry["states"]:
                problems.append(f"a text that takes the focus: {what}")
            # What has the focus is read out by its name and its role: both must say what it is.
            if showing and "focusable" in entry["states"] and entry["role"] not in atspi_tree.TEXT_ROLES:
                if entry["role"] in NOT_OPERABLE:
                    problems.append(f"an object that takes the focus with a role that says nothing it does: {what}")
                elif not entry["name"]:
                    problems.append(f"an object that takes the focus without a name: {what}")
            actions = entry.get("actions", [])
            if len(set(actions)) != len(actions):
                problems.append(f"actions listed twice ({actions}): {what}")
            if "value" in entry and entry["value"][2] <= entry["value"][0]:
                problems.append(f"a value range of {entry['value'][0]:g}..{entry['value'][2]:g}: {what}")
            if entry["depth"] == 1 and entry["name"] == "Develop":
                problems.append("the developer window, without the developer switch")
            # Reading by character, word or line goes through the text interface: it holds the name,
            # or for a text named by what it is (a running clock) the text it shows.
            shows = re.sub(r"\d", "0", hook_entry.get("text", "").replace("\u00ad", ""))
            if entry["role"] in atspi_tree.TEXT_ROLES and entry["name"] and entry.get("text") != entry["name"] \
                    and re.sub(r"\d", "0", entry.get("text", "")) != shows:
                problems.append(f"a text whose text interface holds {entry.get('text')!r}: {what}")
        names = collections.Counter(e["name"] for e in bus_window if is_control(e) and "showing" in e["states"])
        problems += [f"{count} showing controls named {name!r} in {window_name!r}"
                     for name, count in names.items() if count > 1]
    # Each window is named for what it is.
    windows = collections.Counter(w[0]["name"] for _, w in pairs)
    problems += [f"{count} showing windows named {name!r}" for name, count in windows.items() if count > 1]
    # An item that takes the focus by Tab and is in no tree leaves a screen reader silent on it.
    for item in unexposed:
        problems.append(f"an item that takes the focus by Tab but is in no accessibility tree: {item['type']} "
                        f"({item['object'] or 'no objectName'}) at {item['rect']}")
    # Every visible text reaches a screen reader: as an object's name, description or text (without
    # the soft hyphens at which a long word may break, which only braille would show).
    spoken = " \n ".join(s for e in bus for s in (e["name"], e["description"], e.get("text", "")) if s)
    for text in texts:
        if text != unshown and informative(text) and text.replace("\u00ad", "") not in spoken:
            problems.append(f"a visible text that no object gives a screen reader: {text!r}")
    if problems:
        raise CheckFailed(f"{view}:\n  " + "\n  ".join(sorted(set(problems))))
    step(f"{view}: {len(bus)} objects, every control named, every extent on the screen")


def checked_patterns(app):
    """The pick-up patterns of the audio page that are exposed as checked (None before the page
    shows them all)."""
    patterns = {}
    for _, node in atspi_tree.walk(app, hidden_windows=False):
        try:
            name = node.get_name().replace("\u00ad", "")  # as a sighted user reads it
            if node.get_role_name() == "radio button" and name in PATTERNS.values() and \
                    "showing" in atspi_tree.states_of(node):
                patterns[name] = "checked" in atspi_tree.states_of(node)
        except Exception:  # gone meanwhile
            return None
    if len(patterns) < len(PATTERNS):
        return None
    return [name for name, checked in patterns.items() if checked]


def check_modal(app):
    """While a modal question is open, nothing of its window outside it can be operated: no showing
    control there is exposed as enabled, and Press on the account button behind it opens nothing."""
    bus = atspi_tree.tree(app, hidden_windows=False)
    dialog = next((i for i, e in enumerate(bus) if e["role"] == "dialog" and "showing" in e["states"]), None)
    if dialog is None:
        raise CheckFailed("no showing dialog")
    if "modal" not in bus[dialog]["states"]:
        raise CheckFailed(f"the question {bus[dialog]['name']!r} is not exposed as modal")
    depth = bus[dialog]["depth"]
    dialog_end = next((i for i in range(dialog + 1, len(bus)) if bus[i]["depth"] <= depth), len(bus))
    window = max(i for i in range(dialog) if bus[i]["depth"] == 1)
    window_end = next((i for i in range(window + 1, len(bus)) if bus[i]["depth"] <= 1), len(bus))
    operable = [f"{e['role']} {e['name']!r}" for i, e in enumerate(bus[window + 1:window_end], window + 1)
                if not dialog <= i < dialog_end and is_control(e) and "showing" in e["states"]
                and "enabled" in e["states"]]
    if operable:
        raise CheckFailed(f"behind the question {bus[dialog]['name']!r} these can be operated: {operable}")
    # The reply to Press comes once the application has done what Press does.
    atspi_tree.press(control(app, "push button", "Account"))
    if shown("userInfoContent"):
        raise CheckFailed("Press on Account behind the question opened the account popup")
    step("nothing operable behind the question")


def carriers(app, secret, except_path=None):
    """Every object of the application (hidden windows included) whose name, description or text
    holds the secret, but the one at except_path."""
    found = []
    for _, node in atspi_tree.walk(app):
        try:
            if node.path != except_path and any(secret in text for text in atspi_tree.said(node)):
                found.append(f"{node.get_role_name()} {node.get_name()!r}")
        except Exception:  # gone meanwhile
            continue
    return found


def unanswered_text_questions(app):
    """The showing objects with a text interface (a hidden password field too) that do not answer a
    screen reader's question for the word and the sentence at the start and at the end of their
    text (Qt 6.4 left to find them never returned: the application answered nothing any more)."""
    boundaries = {"word": atspi_tree.Atspi.TextBoundaryType.WORD_START,
                  "sentence": atspi_tree.Atspi.TextBoundaryType.SENTENCE_START}

    def after_the_field(node):  # the password field is asked first
        try:
            return node.get_role_name() != "password text"
        except Exception:  # gone meanwhile
            return True

    for node in sorted((node for _, node in atspi_tree.walk(app, hidden_windows=False)), key=after_the_field):
        try:
            if not node.get_state_set().contains(atspi_tree.Atspi.StateType.SHOWING):
                continue
            text = node.get_text_iface()
            if text is None:
                continue
            count = text.get_character_count()
            name = f"{node.get_role_name()} {node.get_name()!r}"
        except Exception:  # gone meanwhile
            continue
        for what, boundary in boundaries.items():
            for offset in (0, count):
                try:
                    text.get_text_at_offset(offset, boundary)
                except Exception as error:  # no answer in time: the application is stuck, ask no more
                    return [f"{name}: no answer for the {what} at {offset} ({error})"]
    return []


def leaking_events(events, secret, except_path=None):
    """The events that carried the secret (from a source other than the one at except_path): as
    the text of one event, as the texts inserted one after another, or as what their source gives
    a screen reader."""
    leaks = [f"{e['type']} of a {e['role']} carrying {e['data']!r}; the {e['role']} gives {e['source']}"
             for e in events
             if e["path"] != except_path and (secret in e["data"] or any(secret in t for t in e["source"]))]
    inserted = "".join(e["data"] for e in events
                       if e["type"].startswith("object:text-changed:insert") and e["path"] != except_path)
    if secret in inserted:
        leaks.append(f"text-changed events inserting {inserted!r}")
    return list(dict.fromkeys(leaks))


def check_password_popup(app, view, open_popup):
    """A password typed into a popup's field while hidden reaches no object and no event on the bus:
    the field, a password field named "Password", reads one mask character per character; shown
    with the "Show password" check box, the field reads the password."""
    field_name = PASSWORD_FIELDS[view]
    events = atspi_tree.Events()
    try:
        events.pump(timeout=1)  # the application learns that the events are listened to
        open_popup()
        wait_for(f"{view}: no password field", lambda: shown(field_name), 20)
        x, y, w, h = QUERY.rect(field_name)
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=False)
        wait_for(f"{view}: the password field did not take the focus",
                 lambda: QUERY.prop(field_name, "activeFocus") == "true", 20)
        events.events.clear()
        subprocess.run(["xdotool", "type", "--delay", "30", SECRET], check=False)
        wait_for(f"{view}: the password field did not get the typed password",
                 lambda: QUERY.prop(field_name, "text") == SECRET, 20)
        # The caret's move after the last key comes after what the key changed.
        events.pump(lambda got: any(e["type"] == "object:text-caret-moved" and e["detail1"] == len(SECRET)
                                    for e in got), 20)
        problems = leaking_events(events.events, SECRET)
        field = atspi_tree.find(app, "password text", None)
        if field is None:
            raise CheckFailed(f"{view}: no showing password field while the password is hidden")
        mask = atspi_tree.said(field)[2]
        if field.get_name() != "Password":
            problems.append(f"the password field is named {field.get_name()!r}")
        if len(mask) != len(SECRET) or len(set(mask)) != 1 or mask[0].isalnum():
            problems.append(f"the hidden password field reads {mask!r}")
        problems += [f"{carrier} holds the hidden password" for carrier in carriers(app, SECRET)]
        if problems:
            raise CheckFailed(f"{view}, password hidden:\n  " + "\n  ".join(problems))
        check_view(app, f"{view}-hidden", unshown=SECRET)
        problems = unanswered_text_questions(app)
        if problems:
            raise CheckFailed(f"{view}, password hidden:\n  " + "\n  ".join(problems))

        eye = control(app, "check box", "Show password")
        events.pump(timeout=1)
        events.events.clear()
        atspi_tree.toggle(eye)
        field = wait_for(f"{view}: Toggle on Show password did not show the password",
                         lambda: atspi_tree.find(app, "text", "Password"), 20)
        events.pump(timeout=1)  # what showing the password announced
        problems = leaking_events(events.events, SECRET, field.path)
        if "checked" not in atspi_tree.states_of(eye):
            problems.append("Show password is not checked while the password shows")
        if atspi_tree.said(field)[2] != SECRET:
            problems.append(f"the shown password field reads {atspi_tree.said(field)[2]!r}")
        problems += [f"{carrier} holds the shown password" for carrier in carriers(app, SECRET, field.path)]
        if problems:
            raise CheckFailed(f"{view}, password shown:\n  " + "\n  ".join(problems))
        check_view(app, f"{view}-shown")
    finally:
        events.stop()
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    wait_for(f"{view}: the popup did not close on Escape", lambda: not shown(field_name), 20)
    step(f"{view}: the password reaches a screen reader only while it shows")


def click(name):
    x, y, w, h = QUERY.rect(name)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=False)


def type_into(view, name, text):
    """Clicks the field of that objectName and types the text into it."""
    click(name)
    wait_for(f"{view}: {name} did not take the focus", lambda: QUERY.prop(name, "activeFocus") == "true", 20)
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=False)
    wait_for(f"{view}: {name} did not get {text!r}", lambda: QUERY.prop(name, "text") == text, 20)


def end_password_popup(app, view, ending, network):
    """Ends the open password popup as the row says; returns once the application has done all of
    it (the popup closed and, for Join, the device's answer shown and answered)."""
    popup = PASSWORD_POPUPS[view]
    field = PASSWORD_FIELDS[view]

    def closed():
        return not shown(field)
    if ending == "BackSpace to empty":
        subprocess.run(["xdotool", "key", "--delay", "30"] + ["BackSpace"] * len(SECRET), check=False)
        wait_for(f"{view}: BackSpace did not empty the password", lambda: QUERY.prop(field, "text") == "", 20)
    elif ending == "Escape":
        key("Escape")
        wait_for(f"{view}: Escape did not close the popup", closed, 20)
    elif ending == "Cancel":
        click(popup["cancel"])
        wait_for(f"{view}: Cancel did not close the popup", closed, 20)
    elif ending == "Join refused":
        click(popup["join"])
        wait_for(f"{view}: Join did not close the popup", closed, 20)
        # A wrong password: "Confirm" asks for it again, Cancel then closes the popup. A network
        # the device does not find: "OK" closes the notice.
        answer = "connectFailConfirm" if network is None else "notFoundConfirm"
        wait_for(f"{view}: the device's refusal did not show", lambda: shown(answer), 20)
        click(answer)
        wait_for(f"{view}: the refusal's question did not close", lambda: not shown(answer), 20)
        log = len(APP_OUT.read_text(errors="replace"))
        if network is None:
            wait_for(f"{view}: Confirm did not open the popup again", lambda: shown(popup["cancel"]), 20)
            click(popup["cancel"])
            wait_for(f"{view}: Cancel did not close the popup opened again", closed, 20)
        # The next row presses the network again once the page has the device's list of networks as
        # it is after the refusal (read every few seconds).
        wait_for(f"{view}: the application did not read the device's networks after the refusal",
                 lambda: "wifi list num:" in APP_OUT.read_text(errors="replace")[log:], 20)
    elif ending == "Join accepted":
        joined = network or "Office"
        click(popup["join"])
        wait_for(f"{view}: Join did not close the popup", closed, 20)
        wait_for(f"{view}: the device did not join {joined}",
                 lambda: device_has("wifi_ssid", joined) and QUERY.prop("wifiConnectedName", "text") == joined, 20)


def check_password_endings(app):
    """The rows of PASSWORD_ENDINGS: a listener on the bus, from the popup's opening to the end of
    what its ending did, hears the typing (the caret's moves) and no event whose text, or whose
    source's name, description or text, holds the password typed while hidden."""
    events = atspi_tree.Events()
    try:
        events.pump(timeout=1)  # the application learns that the events are listened to
        opened = None
        for view, ending, network, password in PASSWORD_ENDINGS:
            row = f"{view}, {ending}"
            events.events.clear()
            if opened != view:
                # Once a network is joined, "Join Other Network…" may lie below the page's end:
                # a screen reader presses it all the same.
                role, name = PASSWORD_POPUPS[view]["opener"]
                atspi_tree.press(wait_for(f"{row}: no {role} {name!r}",
                                          lambda: atspi_tree.find(app, role, name, showing=False), 20))
                wait_for(f"{row}: no password field", lambda: shown(PASSWORD_FIELDS[view]), 20)
            if network:
                type_into(row, PASSWORD_POPUPS[view]["network"], network)
            type_into(row, PASSWORD_FIELDS[view], password)
            typed = len(password)
            if not events.pump(lambda got: any(e["type"] == "object:text-caret-moved" and e["detail1"] == typed
                                               for e in got), 20):
                raise CheckFailed(f"{row}: the listener did not hear the caret move as the password was typed")
            end_password_popup(app, view, ending, network)
            opened = view if shown(PASSWORD_FIELDS[view]) else None
            # Every event the application sent before it answers this question has arrived.
            app.get_child_count()
            events.pump(timeout=0)
            Path(f"{SHOT_BASE}-events-password-{view}-{ending.replace(' ', '-')}.txt").write_text(
                "".join(f"{e['type']} {e['detail1']} {e['role']} data={e['data']!r} source={e['source']!r}\n"
                        for e in events.events))
            problems = leaking_events(events.events, password)
            if problems:
                raise CheckFailed(f"{row}, password hidden:\n  " + "\n  ".join(problems))
            step(f"{row}: no event carries the hidden password")
    finally:
        events.stop()


def check_heard(events, app, mark, what):
    """What the listener heard since mark, against the rows of HEARD[what]; the events are kept as
    accessibility-events-<what>.txt."""
    events.sync(app)
    got = events.since(mark)
    Path(f"{SHOT_BASE}-events-{what.replace(' ', '-')}.txt").write_text(
        "".join(atspi_events.line(event) + "\n" for event in got))
    problems = []
    for description, which, count in HEARD[what]:
        found = sum(1 for event in got if which(event))
        if found != count:
            problems.append(f"{description}: heard {found} times, not {count}")
    if problems:
        raise CheckFailed(f"{what}: a listener on the bus heard\n  " + "\n  ".join(problems))
    step(f"{what}: heard as a screen reader should hear it")


def clock_text():
    """The running clock the application shows, or None."""
    return next((text for text in QUERY.ask("texts").split("\t") if CLOCK.fullmatch(text)), None)


def control(app, role, name, timeout=20):
    return wait_for(f"no showing {role} {name!r}", lambda: atspi_tree.find(app, role, name), timeout)


def shown(name):
    return QUERY.rect(name) is not None


def tray_icon_centre():
    """The tray icon's centre on the screen (the application's small window), or None."""
    ids = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(APP_PID)],
                         capture_output=True, text=True).stdout.split()
    for window in ids:
        geometry = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout.split())
        if geometry and int(geometry["WIDTH"]) <= 32 and int(geometry["HEIGHT"]) <= 32:
            return int(geometry["X"]) + int(geometry["WIDTH"]) // 2, int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
    return None


def main_window_shows(*names):
    """The main window shows these items; a window that took the focus at the start (the update
    window) made it step aside: the tray icon brings it back (a click only when the application
    says that the window is hidden: a click toggles it)."""
    if shown("mainWin"):
        return all(shown(name) for name in names)
    if QUERY.ask("rect mainWin") == "none":
        centre = tray_icon_centre()
        if centre:
            subprocess.run(["xdotool", "mousemove", str(centre[0]), str(centre[1]), "click", "1"], check=False)
            atspi_tree.wait_until(lambda: shown("mainWin"), 2)
    return False


# The device page's controls in the order Tab takes them.
DEVICE_PAGE_TAB_ORDER = ["recordingsButton", "communityButton", "avatar", "speakerSlider", "sliderIcon", "micButton",
                         "settingsButton", "startButton"]


def key(*names):
    subprocess.run(["xdotool", "key", *names], check=False)


def main_window_focused():
    """Whether the X server has the keyboard focus on the main window itself (Qt's `active` also
    holds for a window while one it is the transient parent of has the focus)."""
    def run(*words):
        return subprocess.run(list(words), capture_output=True, text=True).stdout.split()
    focus = run("xdotool", "getwindowfocus")
    return bool(focus) and focus[0] in run("xdotool", "search", "--onlyvisible", "--pid", str(APP_PID),
                                           "--name", "^Corvane Zorva$")


def focused_control():
    """The device page's control that has the keyboard focus (the query hook's view), or None."""
    return next((name for name in DEVICE_PAGE_TAB_ORDER if QUERY.prop(name, "activeFocus") == "true"), None)


def main_window_holds_keyboard():
    """The main window shows and holds the keyboard; a main window shown without it is hidden and
    shown again from the tray icon, which gives it the keyboard."""
    if main_window_focused():
        return True
    centre = tray_icon_centre()
    if centre and shown("mainWin") and atspi_tree.wait_until(main_window_focused, 3) is None:
        subprocess.run(["xdotool", "mousemove", str(centre[0]), str(centre[1]), "click", "1"], check=False)
        atspi_tree.wait_until(lambda: not shown("mainWin"), 3)
        time.sleep(0.7)  # past the double-click interval: the next click is a click of its own
    main_window_shows()
    return main_window_focused()


def settings_by_keyboard(app):
    """Tab to the settings button, Return opens the device settings window, Escape closes it: the
    main window is back holding the keyboard, the focus on the settings button with its ring, and a
    screen reader finds the button focused where it shows."""
    wait_for("the main window does not hold the keyboard", main_window_holds_keyboard, 30)
    for _ in range(len(DEVICE_PAGE_TAB_ORDER) + 2):
        before = focused_control()
        if before == "settingsButton":
            break
        key("Tab")
        wait_for(f"Tab did not move the focus from {before}", lambda: focused_control() != before, 10)
    else:
        raise CheckFailed("Tab does not reach the settings button")
    if QUERY.prop("settingsButton", "visualFocus") != "true":
        raise CheckFailed("the settings button has the focus without its focus ring")
    key("Return")
    # Its panel has the focus once the window holds the keyboard.
    wait_for("Return on the settings button opened no settings window holding the keyboard",
             lambda: shown("kovSetting") and QUERY.prop("settingsContent", "activeFocus") == "true", 20)
    key("Escape")
    wait_for("Escape did not close the settings window", lambda: not shown("kovSetting"), 20)
    # An item has the focus only in the window that holds the keyboard.
    seen = []

    def back_on_button():
        seen[:] = [main_window_focused(), focused_control()]
        return seen == [True, "settingsButton"]
    if not atspi_tree.wait_until(back_on_button, 20, interval=0.2):
        raise CheckFailed("after the settings window closed, the main window did not come back holding the keyboard "
                          f"with the focus on the settings button (main window focused, focused control: {seen})")
    if QUERY.prop("settingsButton", "visualFocus") != "true":
        raise CheckFailed("back in the main window, the settings button has the focus without its focus ring")
    button = control(app, "push button", "Device settings")
    rect = QUERY.rect("settingsButton")

    def focused_there():
        entry = atspi_tree.describe(button)
        return "focused" in entry["states"] and rect and "extents" in entry and \
            all(abs(a - b) <= 1 for a, b in zip(edges(entry["extents"]), edges(rect)))
    wait_for(f"a screen reader does not find the settings button focused at {rect}: "
             f"{atspi_tree.line(atspi_tree.describe(button))}", focused_there, 10)
    step("settings window opened by Return and closed by Escape: the focus back on the settings button")


def main():
    global EVENTS
    EVENTS = atspi_events.EventLog(APP_PID)
    wait_for("no main window", lambda: "main window visible: true" in APP_OUT.read_text(errors="replace"), 120)
    app = wait_for("the application is not on the accessibility bus", lambda: atspi_tree.find_app(APP_PID, 5), 60)
    wait_for("no sign-in page with the device", lambda: main_window_shows("loginButton", "connectedText"), 120)
    step("sign-in page")
    check_view(app, "signin")

    # Signed in through the browser's return address given to a second launch, once the sign-in
    # page was opened with Press on the sign-in button (the program takes no return it did not ask
    # for).
    atspi_tree.press(control(app, "push button", "Sign in"))
    wait_for("Press on Sign in opened no sign-in page",
             lambda: re.search(r"outside action recorded: open url https://\S+/grant",
                               APP_OUT.read_text(errors="replace")), 30)
    endpoint = "https%253A%252F%252Feu.example%252Fp"
    secret = base64.b64encode(f"token=tok-user&region=eu&endpoint={endpoint}".encode()).decode()
    subprocess.run([str(BIN / "ZorvaController"), f"corvane-zorva://login?secret={secret}"], timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    wait_for("no sign-in", lambda: "Login succeeded" in APP_OUT.read_text(errors="replace"), 60)
    wait_for("no binding page", lambda: main_window_shows("bindButton", "deviceName"), 60)
    step("binding page")
    atspi_tree.press(control(app, "push button", "Bind"))
    wait_for("the device page did not show after Press on Bind", lambda: main_window_shows("devicePage", "micButton"), 90)
    step("device page")
    check_view(app, "device")

    # The microphone, muted through Press.
    atspi_tree.press(control(app, "push button", "Mute the microphone"))
    wait_for("the device did not get the mute", lambda: device_has("audio_source_mic_mute", 1), 20)
    control(app, "push button", "Unmute the microphone")
    step("muted through Press")

    # The speaker volume, set through the value interface: the device takes it.
    slider = control(app, "slider", "Speaker volume")
    value = slider.get_value_iface()
    if value.get_maximum_value() <= value.get_minimum_value():
        raise CheckFailed(f"the speaker slider's range is {value.get_minimum_value()}..{value.get_maximum_value()}")
    target = 80 if value.get_current_value() != 80 else 30
    atspi_tree.set_value(slider, target)
    wait_for(f"the device did not get the volume {target}", lambda: device_has("audio_speaker_volume", target), 20)
    step(f"speaker volume {target} through the value interface")
    # One step up (or down at the top) through its action: one value change on the bus.
    mark = EVENTS.mark()
    increment = value.get_minimum_increment()
    up = target + increment <= value.get_maximum_value()
    target = round(target + increment if up else target - increment)
    atspi_tree.do_action(slider, "increase" if up else "decrease")
    wait_for(f"the device did not get the volume {target}", lambda: device_has("audio_speaker_volume", target), 20)
    check_heard(EVENTS, app, mark, "slider step")

    # The device pre-recording, with its camera: the pre-recording card and the camera panel with
    # its framing modes and track area; then the device as it was.
    camera = {"meet_status": 8, "puc_status": 1, "puc_sound_source": 1, "puc_track_area_support": 1}
    before = json.loads(sim("state", SERIAL))
    for key, value in camera.items():
        sim("set", SERIAL, key, value)
    wait_for("no pre-recording card and camera panel", lambda: main_window_shows("prerecordInfo", "modeButton1"), 20)
    check_view(app, "device-camera")
    for key in camera:
        sim("set", SERIAL, key, before[key])
    wait_for("the camera panel stayed", lambda: main_window_shows("startButton") and not shown("modeButton1"), 20)

    settings_by_keyboard(app)

    # The device settings window, its tabs and the lists and popups they open.
    atspi_tree.press(control(app, "push button", "Device settings"))
    wait_for("no settings window after Press on Device settings", lambda: shown("kovSetting"), 20)
    check_view(app, "settings-general")
    atspi_tree.press(control(app, "push button", "Language"))
    wait_for("no language list after Press on Language", lambda: shown("settingList"), 20)
    check_view(app, "settings-language")
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    wait_for("the language list did not close", lambda: not shown("settingList"), 20)

    # The pattern the device uses is exposed as checked as soon as the page shows it, before any
    # Press on a pattern.
    sim("set", SERIAL, "audio_mic_mode", 4)
    mark = EVENTS.mark()
    atspi_tree.press(control(app, "page tab", "Audio"))
    wait_for("no audio page after Press on Audio", lambda: shown("noiseReductionSwitch"), 20)
    seen = []

    def device_pattern_checked():
        seen[:] = [checked_patterns(app)]
        return seen[0] == [PATTERNS[4]]
    if not atspi_tree.wait_until(device_pattern_checked, 20, interval=0.2):
        raise CheckFailed(f"the device's pattern {PATTERNS[4]} is not exposed as checked (checked: {seen})")
    check_heard(EVENTS, app, mark, "page switch")
    check_view(app, "settings-audio")
    # Noise reduction on is the device's microphone mode 1, off is 7.
    switch = control(app, "check box", "Noise reduction")
    was_on = "checked" in atspi_tree.states_of(switch)
    mark = EVENTS.mark()
    atspi_tree.toggle(switch)
    wait_for("the device did not get the noise reduction switch",
             lambda: device_has("audio_mic_mode", 7 if was_on else 1), 20)
    # The switch shows what the device reports of its noise reduction (2 on, 1 off).
    sim("set", SERIAL, "audio_denoise", 1 if was_on else 2)
    wait_for("the switch did not show the device's noise reduction",
             lambda: ("checked" in atspi_tree.states_of(switch)) != was_on, 20)
    check_heard(EVENTS, app, mark, "switch toggled")
    step("noise reduction switched through Toggle")

    atspi_tree.press(control(app, "page tab", "Wi-Fi"))
    wait_for("no Wi-Fi page after Press on Wi-Fi", lambda: shown("wifiView"), 20)
    check_view(app, "settings-wifi")
    # The password popups: of a secured network the device does not remember, and to join another.
    check_password_popup(app, "join", lambda: atspi_tree.press(control(app, "list item", "Office")))
    check_password_popup(app, "join-other",
                         lambda: atspi_tree.press(control(app, "push button", "Join Other Network…")))
    check_password_endings(app)
    atspi_tree.press(control(app, "push button", "Close"))
    wait_for("the settings window did not close after Press on Close", lambda: not shown("kovSetting"), 20)

    # A recording, started through Press; the meeting bar's window comes with it.
    wait_for("the main window did not come back", lambda: main_window_shows("startButton"), 30)
    atspi_tree.press(control(app, "push button", "Start recording"))
    # The microphone is muted: the application asks first, the focus on its default button.
    control(app, "dialog", None)
    unmute = control(app, "push button", "Unmute")
    wait_for(f"the question's default button is not focused: {atspi_tree.line(atspi_tree.describe(unmute))}",
             lambda: "focused" in atspi_tree.states_of(unmute), 10)
    check_view(app, "start-while-muted")
    check_modal(app)
    atspi_tree.press(control(app, "push button", "Record muted"))
    wait_for("the device did not start the recording", lambda: device_has("meet_status", 1), 20)
    step("recording started through Press")
    check_view(app, "meeting")

    # The meeting clock runs on without renaming anything each second.
    mark = EVENTS.mark()
    clocks = []
    wait_for("the meeting clock does not run",
             lambda: (clocks.append(clock_text()) or len(set(c for c in clocks if c)) >= 3), 20)
    check_heard(EVENTS, app, mark, "meeting clock")

    # The recording saved: a toast says so, heard as it appears.
    mark = EVENTS.mark()
    sim("set", SERIAL, "meet_status", 4)
    wait_for("no saving display", lambda: shown("endingText"), 20)
    sim("set", SERIAL, "meet_status", 3)
    wait_for("no toast after the recording was saved", lambda: shown("toast"), 20)
    check_heard(EVENTS, app, mark, "toast")

    # The record uploaded: the notice at the top right is heard as it appears and takes no focus.
    mark = EVENTS.mark()
    sim("set", SERIAL, "upload_meeting_status", 2)
    wait_for("no upload notice", lambda: shown("uploadPopup"), 20)
    check_heard(EVENTS, app, mark, "upload notice")
    check_view(app, "upload-notice")
    atspi_tree.press(control(app, "push button", "Ignore"))
    wait_for("the upload notice stayed after Press on Ignore", lambda: not shown("uploadPopup"), 20)
    print("check_accessibility: all checks passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (CheckFailed, RuntimeError) as error:
        print(f"check_accessibility: [{time.monotonic() - STARTED:.0f} s] {error}", file=sys.stderr)
        subprocess.run(["import", "-window", "root", f"{SHOT_BASE}-failed.png"], check=False)
        try:
            tail = APP_OUT.read_text(errors="replace").splitlines()[-30:]
            print("\n".join(tail), file=sys.stderr)
        except OSError:
            pass
        sys.exit(1)
