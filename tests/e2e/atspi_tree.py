#!/usr/bin/python3
"""What a screen reader finds in a running application, read over the accessibility bus (AT-SPI)
as Orca reads it, and its actions done the same way.

Needs the system Python's AT-SPI bindings (Debian's python3-pyatspi): run it with /usr/bin/python3,
in the application's D-Bus session (DBUS_SESSION_BUS_ADDRESS), with the session's accessibility
bus running (at-spi-bus-launcher) and the application's accessibility bridge on.

    atspi_tree.py --pid PID [--out FILE] [--showing]
        the tree as text, one line per object (--showing: hidden windows without their contents)

As a module: find_app(pid), walk(node), describe(node), line(entry), find(app, role, name),
press(node), toggle(node), set_value(node, value), said(node), and Events (what the application
announces on the bus while it is listened to).
"""

import argparse
import sys
import time
import warnings

sys.dont_write_bytecode = True  # no cache files in the source tree

try:
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib
except (ImportError, ValueError) as error:
    sys.exit(f"atspi_tree: no AT-SPI bindings for {sys.executable} ({error}); scripts/setup installs "
             "python3-pyatspi and gir1.2-atspi-2.0 for /usr/bin/python3")

# The bindings call get_*_iface deprecated; their replacements are not in Debian 12's version.
warnings.filterwarnings("ignore", category=DeprecationWarning)

# Roles of objects that hold others and need no name of their own.
CONTAINER_ROLES = {"filler", "panel", "list", "scroll pane", "page tab list", "layered pane", "grouping",
                   "tool bar", "menu bar", "scroll bar", "canvas", "viewport", "table", "tree table"}
# Roles that are read, not operated (notices included), and roles that carry a value.
PASSIVE_ROLES = {"static", "label", "heading", "image", "application", "frame", "window", "dialog", "notification",
                 "alert"}
# Roles of text that is read: its text interface holds the text.
TEXT_ROLES = {"static", "label", "heading"}
VALUE_ROLES = {"slider", "progress bar", "scroll bar", "spin button", "dial"}
WINDOW_ROLES = {"frame", "window", "dialog", "alert", "file chooser"}
STATES = ("showing", "enabled", "checked", "selected", "focused", "pressed", "expanded", "checkable",
          "selectable", "editable", "focusable", "modal")


def wait_until(predicate, timeout, interval=0.1):
    end = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except Exception:  # the bus answers late or the object went away: try again
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(interval)


def find_app(pid, timeout=30):
    """The application object of process `pid` on the accessibility bus, caching off (every read
    asks the application), or None when it has not registered within `timeout` seconds."""
    def lookup():
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid:
                app.set_cache_mask(Atspi.Cache.NONE)
                return app
        return None
    return wait_until(lookup, timeout)


def walk(node, depth=0, hidden_windows=True):
    """(depth, node) of the node and its descendants, depth first, in the order the bus lists them;
    without hidden_windows, a window that does not show is listed without its contents."""
    yield depth, node
    if not hidden_windows and depth == 1 and not node.get_state_set().contains(Atspi.StateType.SHOWING):
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1, hidden_windows)


def states_of(node):
    state_set = node.get_state_set()
    return [name for name in STATES if state_set.contains(getattr(Atspi.StateType, name.upper()))]


def describe(node, depth=0):
    """What a screen reader reads of one object: role, name, description, states, extents on the
    screen (while it shows), action names, value range and the text of a text or an editable field
    (its text interface, as reading by character, word or line gets it). Only what the role can
    have is asked for: each question is a round trip to the application."""
    role = node.get_role_name()
    entry = {"depth": depth, "role": role, "name": node.get_name() or "",
             "description": node.get_description() or "", "states": states_of(node)}
    if "showing" in entry["states"]:
        component = node.get_component_iface()
        if component is not None:
            box = component.get_extents(Atspi.CoordType.SCREEN)
            entry["extents"] = (box.x, box.y, box.width, box.height)
    if role not in CONTAINER_ROLES and role not in PASSIVE_ROLES:
        action = node.get_action_iface()
        if action is not None:
            entry["actions"] = [action.get_action_name(i) for i in range(action.get_n_actions())]
    if role in VALUE_ROLES:
        value = node.get_value_iface()
        if value is not None:
            entry["value"] = (value.get_minimum_value(), value.get_current_value(), value.get_maximum_value(),
                              value.get_minimum_increment())
    if "editable" in entry["states"] or role in TEXT_ROLES:
        text = node.get_text_iface()
        if text is None:
            entry["text"] = ""
        else:
            count = text.get_character_count()
            entry["text"] = text.get_text(0, count if role in TEXT_ROLES else min(count, 200)) or ""
    return entry


def line(entry):
    """One object as one line of text: indentation by depth, role, name, states, extents, actions, value."""
    parts = ["  " * entry["depth"] + entry["role"], repr(entry["name"])]
    if entry["description"]:
        parts.append("desc=" + repr(entry["description"]))
    parts.append("[" + ",".join(entry["states"]) + "]")
    if "extents" in entry:
        parts.append("at {} {} {}x{}".format(*entry["extents"]))
    if entry.get("actions"):
        parts.append("actions=" + ",".join(entry["actions"]))
    if "value" in entry:
        parts.append("value={:g} of {:g}..{:g} step {:g}".format(entry["value"][1], entry["value"][0],
                                                                 entry["value"][2], entry["value"][3]))
    if entry.get("text") and entry["text"] != entry["name"]:
        parts.append("text=" + repr(entry["text"]))
    return " ".join(parts)


def tree(app, hidden_windows=True):
    return [describe(node, depth) for depth, node in walk(app, hidden_windows=hidden_windows)]


def find(root, role, name, showing=True):
    """The first object under root with that role and name (any name for None; showing, unless
    told otherwise)."""
    for _, node in walk(root, hidden_windows=not showing):
        try:
            if node.get_role_name() == role and (name is None or node.get_name() == name) and \
                    (not showing or node.get_state_set().contains(Atspi.StateType.SHOWING)):
                return node
        except Exception:  # gone meanwhile
            continue
    return None


def said(node):
    """Everything a screen reader can read of the object as text: its name, its description and,
    when it has a text interface, its whole text."""
    texts = [node.get_name() or "", node.get_description() or ""]
    text = node.get_text_iface()
    if text is not None:
        texts.append(text.get_text(0, text.get_character_count()) or "")
    return texts


class Events:
    """The events the applications send on the bus that can carry text (text changes, caret moves,
    changes of a name, a description or a value), recorded while listened to. Events arrive while
    pump() runs. Each is a dict: type, detail1, data (the text an event carries, else ""), and of
    its source: path, role and what it gives a screen reader as text when the event arrives
    (source, see said())."""

    TYPES = ("object:text-changed", "object:text-caret-moved", "object:property-change:accessible-name",
             "object:property-change:accessible-description", "object:property-change:accessible-value")

    def __init__(self):
        self.events = []
        self._listener = Atspi.EventListener.new(self._record)
        for kind in self.TYPES:
            self._listener.register(kind)

    def _record(self, event):
        entry = {"type": event.type, "detail1": event.detail1,
                 "data": event.any_data if isinstance(event.any_data, str) else "", "path": "", "role": "",
                 "source": []}
        try:
            entry["path"] = event.source.path
            entry["role"] = event.source.get_role_name()
            entry["source"] = said(event.source)
        except Exception:  # gone meanwhile
            pass
        self.events.append(entry)

    def pump(self, until=None, timeout=10):
        """Takes the events that have arrived, until `until(events)` holds (at most `timeout`
        seconds; without `until`, for `timeout` seconds). Returns whether it held."""
        context = GLib.MainContext.default()
        end = time.monotonic() + timeout
        while True:
            while context.pending():
                context.iteration(False)
            if until is not None and until(self.events):
                return True
            if time.monotonic() >= end:
                return until is None
            time.sleep(0.05)

    def stop(self):
        for kind in self.TYPES:
            self._listener.deregister(kind)


def do_action(node, wanted):
    action = node.get_action_iface()
    if action is None:
        raise RuntimeError(f"{node.get_role_name()} {node.get_name()!r} has no actions")
    names = [action.get_action_name(i) for i in range(action.get_n_actions())]
    for i, name in enumerate(names):
        if name.lower() == wanted.lower():
            return action.do_action(i)
    raise RuntimeError(f"{node.get_role_name()} {node.get_name()!r} has no {wanted} action (only {names})")


def press(node):
    return do_action(node, "press")


def toggle(node):
    return do_action(node, "toggle")


def set_value(node, value):
    iface = node.get_value_iface()
    if iface is None:
        raise RuntimeError(f"{node.get_role_name()} {node.get_name()!r} has no value")
    return iface.set_current_value(float(value))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--out")
    parser.add_argument("--showing", action="store_true")
    args = parser.parse_args()
    app = find_app(args.pid)
    if app is None:
        print(f"atspi_tree: no application of pid {args.pid} on the accessibility bus", file=sys.stderr)
        return 1
    text = "\n".join(line(entry) for entry in tree(app, hidden_windows=not args.showing)) + "\n"
    if args.out:
        with open(args.out, "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
