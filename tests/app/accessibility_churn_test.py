"""A screen reader's view of the window while it changes: an AT-SPI client walks the whole tree
after every step of a loop that switches tabs, turns the archive's editing mode on and off with a
row's confirmation shown, opens and closes archive items (the archive holds jobs) and opens the
options and the language picker: a few hundred steps, bounded in time. The window must stay alive
throughout.

Run inside a private D-Bus session; the script starts its own X server on a free display:
    dbus-run-session -- python3 accessibility_churn_test.py TRALUCENT RESOURCES ARCHIVE_PEER
"""
import importlib.util
import os
import shutil
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_tree_test as tree  # noqa: E402

STEPS = 240
# A slow machine stops at the deadline, well inside the test's own time limit, and still passes
# with this many steps walked.
ENOUGH_STEPS = 120
DEADLINE = time.monotonic() + 150
tree.DEADLINE = DEADLINE


def load_peer(path):
    found = importlib.util.spec_from_file_location("archive_peer", path)
    peer = importlib.util.module_from_spec(found)
    found.loader.exec_module(peer)
    return peer


def vanished(error):
    """Whether the bus said that an object went away while it was being read: the tree changes
    under a screen reader too, and that is no failure of the window."""
    return "No such object" in error.message or "UnknownObject" in error.message


def walk_everything(window):
    """Reads every node as a screen reader does: name, role, states, and rows' actions. A node
    that goes away meanwhile ends this walk early; the window must stay up all the same."""
    nodes = 0
    try:
        for node, _ in tree.walk(window):
            node.get_name()
            node.get_role()
            node.get_state_set()
            if node.get_role() == Atspi.Role.LIST_ITEM:
                node.get_description()
            nodes += 1
    except GLib.Error as error:
        if not vanished(error):
            raise
    return nodes


def archive_rows(window):
    """The showing rows of the archive list: their names start with the saved date."""
    for node, _ in tree.walk(window):
        if node.get_role() == Atspi.Role.LIST and node.get_name() == "Archive" \
                and tree.is_showing(node):
            return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    return None


def run_on_display(program, resources, peer, display):
    documents = tempfile.mkdtemp(prefix="tralucent-a11y-churn-")
    peer.write(os.path.join(documents, "memories.plist"))
    window_process = tree.start_program(program, resources, documents, display)
    try:
        window = tree.window_of(window_process)
        tree.wait_for("the Translate tab",
                      lambda: tree.find_named(window, Atspi.Role.PAGE_TAB, "Translate"))
        steps = 0
        opened = 0

        def step():
            nonlocal steps
            walk_everything(window)
            steps += 1
            if window_process.poll() is not None:
                raise tree.Failure(f"the window ended (status {window_process.returncode}) "
                                   f"after {steps} steps")

        while steps < STEPS:
            if time.monotonic() > DEADLINE:
                if steps < ENOUGH_STEPS:
                    raise tree.Failure(f"only {steps} of {STEPS} steps before the deadline")
                break
            # The archive tab and one of its jobs opened...
            tree.show_tab(window, "Archive")
            step()
            rows = tree.wait_for("the archive's rows", lambda: archive_rows(window))
            if len(rows) != 3:
                raise tree.Failure(f"the archive shows {len(rows)} rows, not the 3 saved jobs")
            # Editing mode: a row's control shows its confirmation, Done takes both away.
            tree.activate(tree.require_named(window, Atspi.Role.PUSH_BUTTON, "Edit", "archive"))
            step()
            tree.activate(tree.wait_for("the rows' edit controls", lambda: tree.find_named(
                window, Atspi.Role.PUSH_BUTTON, "Show Delete")))
            tree.wait_for("the confirmation", lambda: tree.find_named(
                window, Atspi.Role.PUSH_BUTTON, "Delete"))
            step()
            tree.activate(tree.require_named(window, Atspi.Role.PUSH_BUTTON, "Done", "archive"))
            step()
            rows = tree.wait_for("the archive's rows", lambda: archive_rows(window))
            tree.activate(rows[opened % len(rows)])
            opened += 1
            step()
            # ...popped by leaving the tab; the options and the language picker opened...
            tree.show_tab(window, "Translate")
            step()
            tree.activate(tree.wait_for("'Options'", lambda: tree.find_named(
                window, Atspi.Role.PUSH_BUTTON, "Options")))
            step()
            tree.activate(tree.wait_for("the options' rows", lambda: tree.find_named(
                window, Atspi.Role.LIST_ITEM, "Spanish")))
            step()
            # ...and popped, the options deleted, by leaving that tab in turn.
            tree.show_tab(window, "Albums")
            step()
        print(f"{steps} steps, {opened} archive items opened, the window still running")
    except GLib.Error as error:
        state = window_process.poll()
        raise tree.Failure(f"the accessibility bus failed ({error.message}); "
                           f"window status {state}")
    finally:
        tree.stop(window_process)
        shutil.rmtree(documents, ignore_errors=True)


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    Atspi.set_timeout(5000, 15000)
    try:
        x_server, display = tree.start_x_server()
        try:
            run_on_display(sys.argv[1], sys.argv[2], load_peer(sys.argv[3]), display)
        finally:
            tree.stop(x_server)
    except tree.Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
