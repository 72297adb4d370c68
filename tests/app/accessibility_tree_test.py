"""Walks the window's accessibility tree over AT-SPI, as a screen reader sees it.

Run inside a private D-Bus session; the script starts its own X server on a free display:
    dbus-run-session -- python3 accessibility_tree_test.py TRALUCENT RESOURCES
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

WAIT_SECONDS = 20
# The whole walk stays well inside the test's own time limit, whatever hangs.
DEADLINE = time.monotonic() + 50
# Roles a person acts on; a screen reader announces each of them by its name.
CONTROL_ROLES = {
    Atspi.Role.PUSH_BUTTON,
    Atspi.Role.TOGGLE_BUTTON,
    Atspi.Role.CHECK_BOX,
    Atspi.Role.RADIO_BUTTON,
    Atspi.Role.TEXT,
    Atspi.Role.ENTRY,
    Atspi.Role.PASSWORD_TEXT,
    Atspi.Role.LIST_ITEM,
    Atspi.Role.TABLE_CELL,
    Atspi.Role.PAGE_TAB,
    Atspi.Role.LINK,
    Atspi.Role.MENU_ITEM,
    Atspi.Role.COMBO_BOX,
    Atspi.Role.SLIDER,
    Atspi.Role.SPIN_BUTTON,
}
TABS = ["Translate", "Camera", "Albums", "Archive"]
LANGUAGES = 49


class Failure(Exception):
    pass


def wait_for(what, probe):
    deadline = min(time.monotonic() + WAIT_SECONDS, DEADLINE)
    while time.monotonic() < deadline:
        result = probe()
        if result:
            return result
        time.sleep(0.2)
    raise Failure(f"timed out waiting for {what}")


def find_application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                return app
        except GLib.Error:
            continue  # an application that went away meanwhile
    return None


def is_showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def walk(node, path=()):
    """Yields (node, path of role/name pairs) for every node under node, itself included."""
    here = path + (f"{node.get_role_name()} '{node.get_name()}'",)
    yield node, here
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, here)


def showing_controls(window):
    return [
        (node, path)
        for node, path in walk(window)
        if node.get_role() in CONTROL_ROLES and is_showing(node)
    ]


def language_picker(window):
    """The showing list that holds a row for Swahili, a language the options never name."""
    for node, _ in walk(window):
        if node.get_role() == Atspi.Role.LIST and is_showing(node):
            for i in range(node.get_child_count()):
                row = node.get_child_at_index(i)
                if row is not None and row.get_name() == "Swahili":
                    return node
    return None


def check_every_showing_control_is_named(window, where):
    controls = showing_controls(window)
    if not controls:
        raise Failure(f"{where}: no showing control at all in the tree")
    unnamed = [" > ".join(path) for node, path in controls if not node.get_name().strip()]
    if unnamed:
        raise Failure(f"{where}: {len(unnamed)} showing control(s) without a name:\n  "
                      + "\n  ".join(unnamed))
    return controls


def find_named(window, role, name, showing=True):
    for node, _ in walk(window):
        if node.get_role() == role and node.get_name() == name:
            if not showing or is_showing(node):
                return node
    return None


def require_named(window, role, name, where, showing=True):
    node = find_named(window, role, name, showing)
    if node is None:
        state = "showing " if showing else ""
        raise Failure(f"{where}: no {state}{Atspi.role_get_name(role)} named '{name}'")
    return node


def activate(node):
    """Runs the node's press action, the way a screen reader's 'activate' does."""
    if not node.get_interfaces().count("Action"):
        raise Failure(f"'{node.get_name()}' offers no action")
    with warnings.catch_warnings():
        # Its replacement, get_name, is hidden by Accessible.get_name in the bindings.
        warnings.simplefilter("ignore", DeprecationWarning)
        names = [node.get_action_name(i) for i in range(node.get_n_actions())]
    for preferred in ("Press", "press", "click", "activate", "Toggle", "toggle"):
        if preferred in names:
            if not node.do_action(names.index(preferred)):
                raise Failure(f"'{node.get_name()}' refused its {preferred} action")
            return
    raise Failure(f"'{node.get_name()}' has no press action, only {names}")


def show_tab(window, name):
    tab = require_named(window, Atspi.Role.PAGE_TAB, name, "tab bar")
    activate(tab)
    wait_for(f"the {name} tab to be selected",
             lambda: tab.get_state_set().contains(Atspi.StateType.SELECTED) or None)
    return tab


def start_x_server():
    """Starts Xvfb on a display it picks itself; returns the process and the display's name."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    # Xvfb writes the display's number once it accepts connections.
    number = b""
    deadline = time.monotonic() + WAIT_SECONDS
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        stop(server)
        raise Failure("Xvfb did not start (is the xvfb package installed?)")
    return server, ":" + number.decode().strip()


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)


def start_program(program, resources, documents, display):
    """The real program on `display` with accessibility on, its Documents in `documents`."""
    environment = dict(os.environ)
    environment.update({
        "DISPLAY": display,
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
        "TRALUCENT_DOCUMENTS": documents,
        "TRALUCENT_RESOURCES": resources,
        # Nothing listens on the discard port: the window must not reach a real service.
        "TRALUCENT_SERVICE_HOST": "127.0.0.1:9",
    })
    return subprocess.Popen([program], env=environment)


def window_of(process):
    """The program's window once it stands on the accessibility bus."""
    application = wait_for("the window on the accessibility bus",
                           lambda: find_application(process.pid))
    return wait_for("the window's frame", lambda: application.get_child_at_index(0))


def run(program, resources):
    # No single call to the accessibility bus may block longer than a few seconds.
    Atspi.set_timeout(5000, 15000)
    x_server, display = start_x_server()
    try:
        run_on_display(program, resources, display)
    finally:
        stop(x_server)


def run_on_display(program, resources, display):
    documents = tempfile.mkdtemp(prefix="tralucent-a11y-")
    window_process = start_program(program, resources, documents, display)
    try:
        window = window_of(window_process)
        if window.get_name() != "Tralucent":
            raise Failure(f"the window is named '{window.get_name()}', not 'Tralucent'")

        wait_for("the Translate tab", lambda: find_named(window, Atspi.Role.PAGE_TAB, "Translate"))
        selected = [tab for tab in TABS
                    if require_named(window, Atspi.Role.PAGE_TAB, tab, "tab bar")
                    .get_state_set().contains(Atspi.StateType.SELECTED)]
        if selected != ["Translate"]:
            raise Failure(f"the tab bar says {selected} is current, not ['Translate']")
        check_every_showing_control_is_named(window, "Translate tab")

        # Each tab, pressed through its action, and what shows that it is in front.
        screens = [
            ("Camera", Atspi.Role.PUSH_BUTTON, "Take Photo"),
            ("Albums", Atspi.Role.PUSH_BUTTON, "Choose Photo"),
            ("Archive", Atspi.Role.LABEL, "Archive"),
        ]
        for tab, role, known in screens:
            show_tab(window, tab)
            wait_for(f"'{known}' on the {tab} tab", lambda: find_named(window, role, known))
            controls = check_every_showing_control_is_named(window, f"{tab} tab")
            print(f"{tab} tab: {len(controls)} showing controls, all named")
        # The options and the language picker are lists; each of their rows must read too.
        show_tab(window, "Translate")
        activate(wait_for("'Options' on the Translate tab",
                          lambda: find_named(window, Atspi.Role.PUSH_BUTTON, "Options")))
        wait_for("the options' 'About' row",
                 lambda: find_named(window, Atspi.Role.LIST_ITEM, "About"))
        controls = check_every_showing_control_is_named(window, "options")
        print(f"options: {len(controls)} showing controls, all named")
        activate(require_named(window, Atspi.Role.LIST_ITEM, "Spanish", "options"))
        picker = wait_for("the language picker", lambda: language_picker(window))
        rows = [picker.get_child_at_index(i) for i in range(picker.get_child_count())]
        unnamed = [i for i, row in enumerate(rows) if row is None or not row.get_name().strip()]
        if unnamed:
            raise Failure(f"language picker: rows {unnamed} of {len(rows)} have no name")
        if len(rows) != LANGUAGES:
            raise Failure(f"language picker: {len(rows)} rows, expected {LANGUAGES}")
        controls = check_every_showing_control_is_named(window, "language picker")
        print(f"language picker: {len(rows)} rows, {len(controls)} showing controls, all named")
    finally:
        stop(window_process)
        shutil.rmtree(documents, ignore_errors=True)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        run(sys.argv[1], sys.argv[2])
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
