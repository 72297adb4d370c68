#!/usr/bin/python3
"""The package installed, used and removed: `/usr/bin/tralucent translate --from es --to en
"La casa es roja."` answers "The house is red." with no service started by hand (the installed
program starts its local service, on a socket in the person's runtime folder, and gives nothing to
a listener on the port the service once used), and removing the package stops that running
service and leaves nothing of it behind, in /usr or in the runtime folder.

Usage: package_install_test.py PACKAGE-FOLDER

Where it is installed:
- by default, into a throw-away root (dpkg --root) that the program sees as /usr through an
  overlay in a private mount namespace; this machine's /usr is not touched;
- on a fresh CI machine (CI=true, run as root, no tralucent installed), onto the machine itself
  with dpkg, and purged afterwards.
Either way the program runs, and the package is removed, in a private network and mount
namespace with a /run and a /tmp of its own, so that no translation service already running on this machine
answers and the removal sees only the service this test started. Whatever of it is still alive
at the end is ended by pid.
"""
import glob
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

TIMEOUT = 120
TRANSLATE = ["/usr/bin/tralucent", "translate", "--from", "es", "--to", "en"]
TEXTS = [("La casa es roja.", "The house is red."), ("El perro es grande.", "The dog is big.")]


def listen_on_the_old_port(heard):
    """Another user's listener on 127.0.0.1:8720: it records what it is sent."""
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 8720))
    server.listen()

    def serve():
        while True:
            connection, _ = server.accept()
            connection.settimeout(5)
            try:
                heard.append(connection.recv(65536).decode("latin-1"))
            except OSError:
                pass
            connection.close()

    threading.Thread(target=serve, daemon=True).start()


def pids_in(folder):
    pids = []
    for file in glob.glob(os.path.join(folder, "*.pid")):
        with open(file) as pid_file:
            text = pid_file.read().strip()
        if text.isdigit():
            pids.append(int(text))
    return pids


def translate_inside(results, plan):
    """Run inside the namespaces, as their root: translates each text in turn as the person
    (timing each), then removes the package, into a JSON file. Before them, a translation with
    the service host set by the person, at the old port: nothing answers there, and nothing may
    be started for it."""
    with open(plan) as file:
        plan = json.load(file)
    uid, gid = plan["uid"], plan["gid"]
    runtime = "/run/user/%d" % uid
    os.makedirs(runtime, 0o700)
    os.chown(runtime, 0 if plan["mapped"] else uid, 0 if plan["mapped"] else gid)
    folder = os.path.join(runtime, "tralucent-translation")
    person = plan["as_person"]
    environment = dict(plan["environment"], XDG_RUNTIME_DIR=runtime)

    def as_person(command, **extra):
        return subprocess.run(person + command, capture_output=True, text=True, timeout=TIMEOUT,
                              env=dict(environment, **extra))

    set_host = as_person(TRANSLATE + ["Hola"], TRALUCENT_SERVICE_HOST="127.0.0.1:8720")
    outcomes = {"set_host": {"code": set_host.returncode, "out": set_host.stdout,
                             "err": set_host.stderr, "started": os.path.exists(folder)}}
    heard = []
    listen_on_the_old_port(heard)
    outcomes["translations"] = []
    for text, _ in TEXTS:
        started = time.monotonic()
        done = as_person(TRANSLATE + [text])
        outcomes["translations"].append({"code": done.returncode, "out": done.stdout,
                                         "err": done.stderr,
                                         "seconds": time.monotonic() - started})
    outcomes["heard"] = heard
    outcomes["pids"] = pids_in(folder)
    removed = subprocess.run(plan["remove"], capture_output=True, text=True, timeout=TIMEOUT,
                             env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"})
    outcomes["removal"] = {"code": removed.returncode, "out": removed.stdout + removed.stderr}
    outcomes["alive"] = [pid for pid in outcomes["pids"] if alive(pid)]
    outcomes["left"] = os.path.lexists(folder)
    with open(results, "w") as file:
        json.dump(outcomes, file)


def run(command, timeout=TIMEOUT, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **options)


def onto_this_machine():
    if os.environ.get("CI") != "true" or os.geteuid() != 0:
        return False
    installed = run(["dpkg-query", "-W", "-f=${Status}", "tralucent"]).stdout
    leftovers = ["/usr/bin/tralucent", "/usr/share/tralucent", "/usr/libexec/tralucent"]
    return "installed" not in installed and not any(map(os.path.lexists, leftovers))


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as file:
            return file.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (FileNotFoundError, ProcessLookupError):
        return False


class InstalledPackage(unittest.TestCase):
    def setUp(self):
        packages = glob.glob(os.path.join(PACKAGE_FOLDER, "tralucent_*.deb"))
        self.assertEqual(len(packages), 1, packages)
        self.deb = packages[0]
        # Beside the package, not in /tmp, which the namespaces replace with their own.
        self.work = tempfile.TemporaryDirectory(dir=PACKAGE_FOLDER)
        self.system = onto_this_machine()
        self.root = "/" if self.system else os.path.join(self.work.name, "root")
        self.files = [line.split(None, 5)[5].lstrip(".") for line in
                      run(["dpkg-deb", "-c", self.deb]).stdout.splitlines()]
        self.pids = []
        self.addCleanup(self.work.cleanup)
        self.addCleanup(self.end_what_is_left)

    def dpkg_command(self, *arguments):
        if self.system:
            return ["dpkg", *arguments]
        # The throw-away root's own package database; its dependencies are this machine's. Its
        # maintainer scripts run with this machine's shell and tools, on the root's files.
        return ["dpkg", "--root=" + self.root, "--log=/dev/null", "--force-depends",
                "--force-script-chrootless", *arguments]

    def dpkg(self, *arguments):
        command = self.dpkg_command(*arguments)
        if not self.system and os.geteuid() != 0:
            command = ["unshare", "--map-root-user", *command]
        return run(command, env=dict(os.environ, PATH="/usr/sbin:/usr/bin:/sbin:/bin"))

    def in_namespaces(self, command):
        """The command as it runs as root of a private network and mount namespace with its own
        /run (and, for the throw-away root, with the root's /usr laid over this machine's)."""
        # Its own /run and /tmp: the removal, which looks for services there, sees only the one
        # this test started, never a service of someone on this machine.
        setup = ("ip link set lo up && mount -t tmpfs -o mode=755 tmpfs /run && mkdir /run/user"
                 " && mount -t tmpfs -o mode=1777 tmpfs /tmp")
        if not self.system:
            setup += (" && mount -t overlay overlay -o lowerdir=%s/usr:/usr /usr"
                      % os.path.join(self.work.name, "root"))
        if os.geteuid() == 0:
            outer = ["unshare", "--mount", "--net", "--propagation", "private"]
        else:
            # Root of a user namespace for the mounts and the removal.
            outer = ["unshare", "--map-root-user", "--mount", "--net"]
        return outer + ["sh", "-c", setup + ' && exec "$@"', "sh", *command]

    def plan(self):
        """What the run inside does: as whom the program runs, and how the package is removed."""
        environment = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "HOME": self.work.name,
                       "TRALUCENT_DOCUMENTS": os.path.join(self.work.name, "Documents")}
        mapped = os.geteuid() != 0
        # Inside a user namespace, the calling user again for the program.
        as_person = ["unshare", "--map-user=%d" % os.getuid(), "--map-group=%d" % os.getgid(),
                     "--"] if mapped else []
        return {"uid": os.getuid(), "gid": os.getgid(), "mapped": mapped, "as_person": as_person,
                "environment": environment, "remove": self.dpkg_command("--purge", "tralucent")}

    def end_what_is_left(self):
        """Ends by pid whatever of the service is still alive; purges a package left installed
        on this machine."""
        for pid in self.pids:
            if alive(pid):
                os.kill(pid, signal.SIGKILL)
        if self.system and "installed" in run(["dpkg-query", "-W", "-f=${Status}",
                                               "tralucent"]).stdout:
            run(["dpkg", "--purge", "tralucent"])

    def test_installs_translates_without_a_manual_start_and_removes_cleanly(self):
        if not self.system:
            os.makedirs(os.path.join(self.root, "var/lib/dpkg/updates"))
            os.makedirs(os.path.join(self.root, "var/lib/dpkg/info"))
            open(os.path.join(self.root, "var/lib/dpkg/status"), "w").close()
        print("installing onto", "this machine" if self.system else "a throw-away root", self.root)
        installed = self.dpkg("-i", self.deb)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)

        # Nothing runs yet. With the host set by the person nothing is started; then the first
        # translation starts the service and waits for it, the second finds it running; then
        # the package is removed with the service running.
        results = os.path.join(self.work.name, "results.json")
        plan = os.path.join(self.work.name, "plan.json")
        with open(plan, "w") as file:
            json.dump(self.plan(), file)
        inside = run(self.in_namespaces(["/usr/bin/python3", os.path.abspath(__file__),
                                         "--translate-inside", results, plan]),
                     timeout=3 * TIMEOUT)
        self.assertEqual(inside.returncode, 0, inside.stdout + inside.stderr)
        with open(results) as file:
            outcomes = json.load(file)
        self.pids = outcomes["pids"]
        set_host = outcomes["set_host"]
        self.assertEqual((set_host["code"], set_host["err"], set_host["started"]),
                         (2, "tralucent: Internet connection unavailable\n", False))
        first, second = outcomes["translations"]
        for (text, expected), outcome in zip(TEXTS, (first, second)):
            self.assertEqual((outcome["code"], outcome["out"]), (0, expected + "\n"),
                             text + ": " + outcome["err"])
        # Only the results: the service's start is a diagnostic, shown with -v.
        self.assertEqual((first["err"], second["err"]), ("", ""))
        # The listener on the old port got no text.
        self.assertEqual(outcomes["heard"], [])
        self.assertTrue(self.pids, "no service was started in the runtime folder")
        print("first translation, with a cold start of the service: %.2f s; the next one: %.2f s"
              % (first["seconds"], second["seconds"]))

        # The removal stopped the running service and took its runtime folder.
        self.assertEqual(outcomes["removal"]["code"], 0, outcomes["removal"]["out"])
        self.assertEqual(outcomes["alive"], [])
        self.assertFalse(outcomes["left"], "the service's runtime folder is left")
        left = [path for path in self.files
                if os.path.lexists(os.path.join(self.root, path.lstrip("/")))
                and not os.path.isdir(os.path.join(self.root, path.lstrip("/")))]
        self.assertEqual(left, [])
        for folder in ["usr/share/tralucent", "usr/libexec/tralucent", "usr/share/doc/tralucent"]:
            self.assertFalse(os.path.lexists(os.path.join(self.root, folder)), folder)
        if not self.system:
            # The throw-away root held only this package: no folder of it stays either.
            self.assertFalse(os.path.exists(os.path.join(self.root, "usr")))


if __name__ == "__main__":
    if sys.argv[1] == "--translate-inside":
        translate_inside(sys.argv[2], sys.argv[3])
        sys.exit(0)
    PACKAGE_FOLDER = sys.argv.pop(1)
    # Without namespaces (a container that forbids them) the package cannot be tried here.
    probe = ["unshare", "--mount", "--net", "true"] if os.geteuid() == 0 else \
        ["unshare", "--map-root-user", "--mount", "--net", "true"]
    if run(probe).returncode != 0:
        print("SKIPPED: this machine does not allow private mount and network namespaces")
        sys.exit(77)
    unittest.main(verbosity=2)
