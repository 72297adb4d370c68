#!/usr/bin/python3
"""The package installed, used and removed: `/usr/bin/tralucent translate --from es --to en
"La casa es roja."` answers "The house is red." with no service started by hand (the installed
program starts its local service), and removing the package leaves nothing of it in /usr.

Usage: package_install_test.py PACKAGE-FOLDER

Where it is installed:
- by default, into a throw-away root (dpkg --root) that the program sees as /usr through an
  overlay in a private mount namespace; this machine's /usr is not touched;
- on a fresh CI machine (CI=true, run as root, no tralucent installed), onto the machine itself
  with dpkg, and purged afterwards.
Either way the program runs in a private network namespace, so that no translation service
already running on this machine answers at the built-in host, and with its own runtime folder.
The service it started is stopped by the pids in that folder.
"""
import glob
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

TIMEOUT = 120
TRANSLATE = ["/usr/bin/tralucent", "translate", "--from", "es", "--to", "en"]
TEXTS = [("La casa es roja.", "The house is red."), ("El perro es grande.", "The dog is big.")]


def translate_inside(results):
    """Run inside the namespaces: translates each text in turn, timing each, into a JSON file.
    Before them, a translation with the service host set by the person, at the built-in host
    itself: nothing answers there, and nothing may be started for it."""
    set_host = subprocess.run(TRANSLATE + ["Hola"], capture_output=True, text=True,
                              timeout=TIMEOUT,
                              env=dict(os.environ, TRALUCENT_SERVICE_HOST="127.0.0.1:8720"))
    outcomes = [{"code": set_host.returncode, "out": set_host.stdout, "err": set_host.stderr,
                 "started": os.path.exists(os.path.join(os.environ["XDG_RUNTIME_DIR"],
                                                        "tralucent-translation"))}]
    for text, _ in TEXTS:
        started = time.monotonic()
        done = subprocess.run(TRANSLATE + [text], capture_output=True, text=True, timeout=TIMEOUT)
        outcomes.append({"code": done.returncode, "out": done.stdout, "err": done.stderr,
                         "seconds": time.monotonic() - started})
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
        self.work = tempfile.TemporaryDirectory()
        self.runtime = os.path.join(self.work.name, "run")
        os.mkdir(self.runtime, 0o700)
        self.system = onto_this_machine()
        self.root = "/" if self.system else os.path.join(self.work.name, "root")
        self.files = [line.split(None, 5)[5].lstrip(".") for line in
                      run(["dpkg-deb", "-c", self.deb]).stdout.splitlines()]
        self.addCleanup(self.work.cleanup)
        self.addCleanup(self.stop_service)

    def dpkg(self, *arguments):
        if self.system:
            return run(["dpkg", *arguments])
        # The throw-away root's own package database; its dependencies are this machine's.
        command = ["dpkg", "--root=" + self.root, "--log=/dev/null", "--force-depends",
                   *arguments]
        if os.geteuid() != 0:
            command = ["unshare", "--map-root-user", *command]
        return run(command)

    def in_namespaces(self, command):
        """The command as it runs in a private network namespace (and, for the throw-away root,
        with the root's /usr laid over this machine's), as the calling user."""
        environment = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8",
                       "HOME": self.work.name, "XDG_RUNTIME_DIR": self.runtime,
                       "TRALUCENT_DOCUMENTS": os.path.join(self.work.name, "Documents")}
        setup = "ip link set lo up"
        if not self.system:
            setup += (" && mount -t overlay overlay -o lowerdir=%s/usr:/usr /usr"
                      % os.path.join(self.work.name, "root"))
        inner = ["env", "-i", *("%s=%s" % item for item in environment.items()), *command]
        if os.geteuid() == 0:
            outer = ["unshare", "--mount", "--net", "--propagation", "private"]
        else:
            # Root of a user namespace for the mounts; then the calling user again inside it.
            outer = ["unshare", "--map-root-user", "--mount", "--net"]
            inner = ["unshare", "--map-user=%d" % os.getuid(), "--map-group=%d" % os.getgid(),
                     "--", *inner]
        return outer + ["sh", "-c", setup + ' && exec "$@"', "sh", *inner]

    def service_folder(self):
        return os.path.join(self.runtime, "tralucent-translation")

    def service_pids(self):
        pids = []
        for file in glob.glob(os.path.join(self.service_folder(), "*.pid")):
            with open(file) as pid_file:
                text = pid_file.read().strip()
            if text.isdigit():
                pids.append(int(text))
        return pids

    def stop_service(self):
        """Stops what the program started: the installed script stops it by its pid files; any
        of those pids still alive after it is ended by pid."""
        pids = self.service_pids()
        script = os.path.join(self.root, "usr/libexec/tralucent/translation-service")
        if pids and os.path.exists(script):
            run([script, "stop"], env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime))
        for pid in pids:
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
        # translation starts the service and waits for it, the second finds it running.
        self.assertFalse(os.path.exists(self.service_folder()))
        results = os.path.join(self.work.name, "results.json")
        inside = run(self.in_namespaces(["/usr/bin/python3", os.path.abspath(__file__),
                                         "--translate-inside", results]), timeout=2 * TIMEOUT)
        self.assertEqual(inside.returncode, 0, inside.stdout + inside.stderr)
        with open(results) as file:
            set_host, first, second = json.load(file)
        self.assertEqual((set_host["code"], set_host["err"], set_host["started"]),
                         (2, "tralucent: Internet connection unavailable\n", False))
        for (text, expected), outcome in zip(TEXTS, (first, second)):
            self.assertEqual((outcome["code"], outcome["out"]), (0, expected + "\n"),
                             text + ": " + outcome["err"])
        # Only the results: the service's start is a diagnostic, shown with -v.
        self.assertEqual((first["err"], second["err"]), ("", ""))
        self.assertTrue(self.service_pids(), "no service was started in the runtime folder")
        print("first translation, with a cold start of the service: %.2f s; the next one: %.2f s"
              % (first["seconds"], second["seconds"]))

        pids = self.service_pids()
        self.stop_service()
        self.assertFalse([pid for pid in pids if alive(pid)])

        removed = self.dpkg("--purge", "tralucent")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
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
        translate_inside(sys.argv[2])
        sys.exit(0)
    PACKAGE_FOLDER = sys.argv.pop(1)
    # Without namespaces (a container that forbids them) the package cannot be tried here.
    probe = ["unshare", "--mount", "--net", "true"] if os.geteuid() == 0 else \
        ["unshare", "--map-root-user", "--mount", "--net", "true"]
    if run(probe).returncode != 0:
        print("SKIPPED: this machine does not allow private mount and network namespaces")
        sys.exit(77)
    unittest.main(verbosity=2)
