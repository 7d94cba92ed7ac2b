#!/usr/bin/env python3
"""Drives a whole install through the accessibility bus only, as a screen reader user would.

Arguments: a JSON file with the texts to look for (the window's language), and the report file to
write. Finds the window by its title, checks the tree of every page and box it meets (every
control a user can act on has a role and a name; pages are named panels; nothing hidden is in the
tree), and acts only through accessible actions: the privacy box declined, the agreement check
box toggled, the install button pressed, the progress bar read until the Run button comes, Run
pressed. Exits 0 when every step held; the report says what was seen either way.
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

ACTIONABLE = {"push button", "link", "check box", "combo box", "menu item"}
NAMED = ACTIONABLE | {"entry", "progress bar", "panel", "dialog", "frame", "label", "text"}
MAX_NODES = 2000
report = {"steps": [], "trees": {}, "events": {}, "values": [], "problems": []}


def pump(seconds):
    """Lets events in while waiting (bounded)."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def wait_for(what, condition, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = condition()
        except GLib.Error:
            found = None
        if found:
            report["steps"].append("found " + what)
            return found
        pump(0.1)
    fail("gave up waiting for " + what)


def fail(text):
    report["problems"].append(text)
    raise SystemExit(1)


def states(obj):
    s = obj.get_state_set()
    return {Atspi.StateType(i).value_nick for i in range(Atspi.StateType.LAST_DEFINED) if s.contains(i)}


def walk(obj, out=None, depth=0):
    """Every object under obj (obj first), bounded. An object that went away while it was being
    looked at (a box closing, a page changing) is left out."""
    out = [] if out is None else out
    if obj is None or len(out) >= MAX_NODES or depth > 30:
        return out
    try:
        count = obj.get_child_count()
        obj.get_role_name()
    except GLib.Error:
        return out
    out.append(obj)
    for i in range(count):
        try:
            child = obj.get_child_at_index(i)
        except GLib.Error:
            continue
        walk(child, out, depth + 1)
    return out


def describe(obj):
    return {"role": obj.get_role_name(), "name": obj.get_name() or "", "states": sorted(states(obj))}


def snapshot(top):
    """The objects under top with their descriptions, taken again when one goes away meanwhile."""
    for _ in range(5):
        try:
            objects = walk(top)
            return objects, [describe(o) for o in objects]
        except GLib.Error:
            pump(0.2)
    fail("the tree kept changing while it was read")


def check_tree(label, top, page_name=None, absent=()):
    """The tree of a page or box: named actionables that act, showing, in the window."""
    objects, nodes = snapshot(top)
    report["trees"][label] = nodes
    for obj, node in zip(objects, nodes):
        role, name = node["role"], node["name"]
        if role in NAMED - {"panel", "label", "text"} and not name.strip():
            report["problems"].append(f"{label}: a {role} without a name")
        if role in ACTIONABLE:
            action = obj.get_action_iface()
            if action is None or action.get_n_actions() < 1:
                report["problems"].append(f"{label}: {role} '{name}' has no action")
        if obj is not top and "showing" not in node["states"] and role != "menu item":
            report["problems"].append(f"{label}: {role} '{name}' is in the tree but not showing")
    names = {n["name"] for n in nodes}
    if page_name and not any(n["role"] == "panel" and n["name"] == page_name for n in nodes):
        report["problems"].append(f"{label}: no panel named '{page_name}'")
    for hidden in absent:
        if hidden in names:
            report["problems"].append(f"{label}: hidden '{hidden}' is in the tree")
    return objects


def find(top, role, name=None, prefix=None):
    for obj in walk(top):
        if obj.get_role_name() != role:
            continue
        text = obj.get_name() or ""
        if name is not None and text != name:
            continue
        if prefix is not None and not text.startswith(prefix):
            continue
        return obj
    return None


def act(obj, expected_action):
    name = obj.get_name()  # before: a box closes with its buttons
    action = obj.get_action_iface()
    if action is None or action.get_n_actions() < 1:
        fail(f"'{obj.get_name()}' has no action")
    if action.get_action_name(0) != expected_action:
        fail(f"'{obj.get_name()}' acts by '{action.get_action_name(0)}', not '{expected_action}'")
    action.do_action(0)
    report["steps"].append(f"{expected_action} '{name}'")


def windows(title_role):
    """The application's windows of a role, by name."""
    desktop = Atspi.get_desktop(0)
    out = {}
    for a in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(a)
        if app is None:
            continue
        for w in range(app.get_child_count()):
            win = app.get_child_at_index(w)
            if win is not None and win.get_role_name() == title_role:
                out[win.get_name()] = win
    return out


def listen():
    def record(event):
        key = event.type
        try:
            name = event.source.get_name() or ""
        except GLib.Error:
            name = ""
        report["events"].setdefault(key, []).append([name, event.detail1])

    listener = Atspi.EventListener.new(record)
    for kind in ("object:children-changed", "object:state-changed:focused",
                 "object:state-changed:checked", "object:state-changed:showing",
                 "object:property-change:accessible-value", "object:property-change:accessible-name"):
        listener.register(kind)
    return listener


def main():
    if sys.argv[1] == "--wait-for-bus":
        end = time.monotonic() + float(sys.argv[2])
        while not accessibility_bus_up():
            if time.monotonic() > end:
                return 1
            time.sleep(0.2)
        return 0
    texts = json.load(open(sys.argv[1], encoding="utf-8"))
    out_path = sys.argv[2]
    try:
        run(texts)
    finally:
        with open(out_path, "w", encoding="utf-8") as out:
            json.dump(report, out, ensure_ascii=False, indent=1)
    return 1 if report["problems"] else 0


def accessibility_bus_up():
    """Whether the session's accessibility bus answers (the library aborts when it does not)."""
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                  None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE,
                                  2000, None)
        bus = Gio.DBusConnection.new_for_address_sync(
            reply.unpack()[0], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        # The registry answers too (started on first use, like the bus).
        bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                      "org.freedesktop.DBus.Peer", "Ping", None, None, Gio.DBusCallFlags.NONE,
                      5000, None)
        return True
    except GLib.Error:
        return False


def run(texts):
    end = time.monotonic() + 30
    while not accessibility_bus_up():
        if time.monotonic() > end:
            fail("the accessibility bus never answered")
        time.sleep(0.2)
    Atspi.init()
    listener = listen()  # noqa: F841 (kept alive)
    frame = wait_for("the main window", lambda: windows("frame").get(texts["title"]), 30)
    install = wait_for("the install button",
                       lambda: find(frame, "push button", texts["install"]), 20)
    check_tree("before", frame, texts["pages"]["before"],
               absent=[texts["run"], texts["send_report"]])

    # The keyboard focus goes where the screen reader's goes.
    component = install.get_component_iface()
    component.grab_focus()
    wait_for("the focus on the install button", lambda: "focused" in states(install), 5)

    # Without the agreement the privacy box asks: a dialog with its title, declined.
    act(install, "click")
    box = wait_for("the privacy box", lambda: windows("dialog").get(texts["privacy_title"]), 20)
    check_tree("privacybox", box)
    decline = find(box, "push button", texts["decline"])
    if decline is None or find(box, "link", texts["privacy_link"]) is None:
        fail("the privacy box lacks its decline button or privacy link")
    act(decline, "click")
    wait_for("the privacy box to go", lambda: texts["privacy_title"] not in windows("dialog"), 20)

    agree = find(frame, "check box", prefix=texts["agree_prefix"])
    if agree is None:
        fail("no check box named like the agreement")
    act(agree, "toggle")
    wait_for("the agreement checked", lambda: "checked" in states(agree), 10)
    act(install, "click")

    bar = wait_for("the progress bar", lambda: find(frame, "progress bar"), 30)
    check_tree("download", frame, texts["pages"]["download"], absent=[texts["install"]])

    def run_button():
        value = bar.get_value_iface()
        if value is not None and "defunct" not in states(bar):
            current = value.get_current_value()
            if not report["values"] or report["values"][-1] != current:
                report["values"].append(current)
        return find(frame, "push button", texts["run"])

    run_now = wait_for("the run button", run_button, 120)
    check_tree("after", frame, texts["pages"]["after"], absent=[texts["install"]])
    pump(0.3)
    act(run_now, "click")


if __name__ == "__main__":
    sys.exit(main())
