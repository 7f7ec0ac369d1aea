#!/usr/bin/python3
"""What a screen reader hears of a running application: the events it sends over the accessibility
bus (AT-SPI), taken by a listener that stays registered for the whole run, as Orca's does.

Needs the system Python's AT-SPI bindings (see atspi_tree.py). The events of the process are kept
in the order the bus delivered them, each as a dict: type ("object:state-changed:selected", ...),
detail1, detail2, data (the event's text, if any), and the role and name (and for a value change
the value) its source had when the event was taken (role "gone" for a source that no longer
exists).

    events = EventLog(pid)        # registers the listener
    mark = events.mark()          # the events taken so far
    ...                           # something the application tells
    events.sync(app)              # every event the application sent before now is taken
    events.since(mark)            # the events it sent meanwhile

The listener is registered for every kind of event a screen reader acts on (the application's
accessibility bridge sends the kinds some listener asked for).
"""

import sys
import warnings

sys.dont_write_bytecode = True  # no cache files in the source tree

import gi  # noqa: E402
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

warnings.filterwarnings("ignore", category=DeprecationWarning)

KINDS = ("object:state-changed", "object:property-change", "object:value-changed", "object:announcement",
         "window:create", "window:activate", "window:deactivate", "focus:")


class EventLog:
    def __init__(self, pid):
        self.pid = pid
        self.events = []
        # The source of an event is asked for its role and name as the event arrives; an application
        # busy making a window (a sanitized build on a loaded machine) may take longer to answer than
        # the bindings' default of 800 ms, and the source would pass for gone.
        Atspi.set_timeout(10000, 15000)
        self._listener = Atspi.EventListener.new(self._take)
        for kind in KINDS:
            self._listener.register(kind)

    def _take(self, event):
        source = event.source
        try:
            if source is None or source.get_process_id() != self.pid:
                return
        except Exception:  # the source went away: it was the application's, or nobody's
            pass
        entry = {"type": event.type, "detail1": event.detail1, "detail2": event.detail2,
                 "data": event.any_data if isinstance(event.any_data, str) else ""}
        try:
            entry["role"] = source.get_role_name()
            entry["name"] = source.get_name() or ""
            if event.type == "object:property-change:accessible-value":
                entry["value"] = source.get_value_iface().get_current_value()
        except Exception as error:
            entry["role"], entry["name"] = "gone", ""
            entry["error"] = str(error)
        self.events.append(entry)

    def drain(self):
        """Takes the events the bus has delivered."""
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def sync(self, app):
        """Takes every event the application sent before it answers a question asked now: its
        events and its answers reach this process in the order it sent them."""
        app.get_child_count()
        self.drain()

    def mark(self):
        self.drain()
        return len(self.events)

    def since(self, mark):
        return self.events[mark:]


def matches(event, **wanted):
    """Whether the event has each wanted value (type, role, name, detail1, data)."""
    return all(event.get(key) == value for key, value in wanted.items())


def line(event):
    return f"{event['type']} {event['detail1']} {event['role']} {event['name']!r}" + \
        (f" data={event['data']!r}" if event["data"] else "") + \
        (f" value={event['value']:g}" if "value" in event else "") + \
        (f" ({event['error']})" if "error" in event else "")
