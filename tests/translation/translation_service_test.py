#!/usr/bin/python3
"""The running local translation service as deployed: its pairs, its workers behind nginx, and
translation processes that serve nothing else; all on owner-only Unix sockets, none on a port,
and no log holding a text.

Usage: translation_service_test.py DEPLOY-FOLDER (TRALUCENT_TRANSLATION_RUNTIME names the service)
"""
import concurrent.futures
import http.client
import json
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import time
import unittest

DEPLOY = sys.argv.pop(1) if len(sys.argv) > 1 else "deploy"
RUNTIME = os.environ["TRALUCENT_TRANSLATION_RUNTIME"]
TIMEOUT = 30


class SocketConnection(http.client.HTTPConnection):
    def __init__(self, path):
        super().__init__("localhost", timeout=TIMEOUT)
        self.socket_path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(self.timeout)
        self.sock.connect(self.socket_path)


def request(socket_path, target, method="GET", body=None):
    """(status, body) of a request to the server on `socket_path`."""
    connection = SocketConnection(socket_path)
    try:
        connection.request(method, target, body=body)
        answer = connection.getresponse()
        return answer.status, answer.read().decode("utf-8")
    except (OSError, http.client.HTTPException) as error:
        return 0, str(error)  # nothing listening (yet)
    finally:
        connection.close()


def translate(host, query):
    return request(host, "/ajax/services/language/translate?v=1.0&" + query)


def worker_socket(index):
    return os.path.join(RUNTIME, "apy-%d.sock" % index)


class Service(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(RUNTIME, "host")) as file:
            cls.host = file.read().strip()
        with open(os.path.join(RUNTIME, "nginx.conf")) as file:
            cls.apy_sockets = re.findall(r"server unix:(\S+);", file.read())

    def test_pairs_lists_direct_and_intermediate_ways(self):
        lines = subprocess.run([os.path.join(DEPLOY, "translation-service"), "pairs"],
                               check=True, capture_output=True, text=True,
                               timeout=TIMEOUT).stdout.splitlines()
        for wanted in ["en es", "es it", "it es", "ca it", "af nl", "it en via es"]:
            self.assertIn(wanted, lines)
        self.assertFalse([line for line in lines if line.startswith("es da")])
        self.assertFalse([line for line in lines if line.startswith("de ")])

    def test_translation_through_an_intermediate_language_looks_like_any_other(self):
        status, body = translate(self.host, "q=La%20casa%20%C3%A8%20rossa.&langpair=it%7Cen")
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body), {"responseData": {"translatedText": "The house is red."},
                                            "responseDetails": None, "responseStatus": 200})

    def test_an_unreachable_pair_is_explained(self):
        status, body = translate(self.host, "q=Hola&langpair=es%7Cda")
        self.assertEqual(status, 400)
        self.assertIn("cannot translate between these two languages",
                      json.loads(body)["explanation"])

    def test_the_pair_list_is_served_read_only(self):
        status, body = request(self.host, "/translation-pairs")
        self.assertEqual(status, 200)
        listed = subprocess.run([os.path.join(DEPLOY, "translation-service"), "pairs"],
                                check=True, capture_output=True, text=True,
                                timeout=TIMEOUT).stdout
        self.assertEqual(body, listed)
        for method in ["POST", "PUT", "DELETE"]:
            code, _ = request(self.host, "/translation-pairs", method=method, body=b"x")
            self.assertEqual(code, 403, method)

    def test_the_text_is_plain_text_and_comes_back_escaped_without_marks(self):
        for query, expected in [
                # Tags and entities of the person's text are characters like any other.
                ("q=%C3%89l%20dijo%20%22hola%22%20%3Cb%3Eamigo%3C%2Fb%3E%20%26amp%3B%20adi%C3%B3s"
                 "&langpair=es%7Cen",
                 "He said &quot;hello&quot; &lt;b&gt;fellow&lt;/b&gt; &amp;amp; goodbye"),
                ("q=It%27s%205%20%3C%206&langpair=en%7Ces", " Es 5 &lt; 6"),
                # Unknown words, directly and through another language, and a person's own marks.
                ("q=El%20perro%20xyzzyq%20come%20%231%20y%20%40pepe&langpair=es%7Cen",
                 "The dog xyzzyq eats #1 and @pepe"),
                ("q=Il%20cane%20xyzzyq%20mangia&langpair=it%7Cen", "The dog xyzzyq eats"),
                ("q=She%20goed%20home.&langpair=en%7Ces", "Ella goed casa.")]:
            status, body = translate(self.host, query)
            self.assertEqual(status, 200, query)
            self.assertEqual(json.loads(body)["responseData"]["translatedText"], expected)

    def test_requests_are_shared_among_the_workers(self):
        self.assertEqual(len(self.apy_sockets), 2, "the fixture starts two workers")
        log = os.path.join(RUNTIME, "logs", "nginx-access.log")
        start = os.path.getsize(log)  # earlier runs' lines stay in the log
        # At the same time: nginx sends each to the process with the fewest open requests. Other
        # tests may keep one of them busy with a long text for a while, so a few rounds are
        # allowed for both to be seen.
        served = set()
        for _ in range(5):
            with concurrent.futures.ThreadPoolExecutor(8) as pool:
                statuses = list(pool.map(
                    lambda _: translate(self.host, "q=house&langpair=en%7Ces")[0], range(16)))
            self.assertEqual(statuses, [200] * 16)
            with open(log) as file:
                file.seek(start)
                served = set(re.findall(r"unix:(\S+)$", file.read(), re.M))
            if len(served) == len(self.apy_sockets):
                break
            time.sleep(1)
        self.assertEqual(served, set(self.apy_sockets))

    def test_translation_processes_serve_only_translation(self):
        for path in self.apy_sockets:
            for target in ["/translatePage?url=http://127.0.0.1:9/&langpair=en%7Ces",
                           "/translateDoc", "/listPairs",
                           "/translateChain?langpairs=it%7Ces%7Cen&q=x", "/analyze?lang=eng&q=x",
                           "/"]:
                self.assertEqual(request(path, target)[0], 404, target)

    def test_everything_listens_on_owner_only_sockets_and_on_no_port(self):
        folder = os.lstat(RUNTIME)
        self.assertTrue(stat.S_ISDIR(folder.st_mode))
        self.assertEqual((folder.st_uid, stat.S_IMODE(folder.st_mode)), (os.geteuid(), 0o700))
        sockets = [self.host, os.path.join(RUNTIME, "status.sock")] + self.apy_sockets
        for path in sockets:
            status = os.lstat(path)
            self.assertTrue(stat.S_ISSOCK(status.st_mode), path)
            self.assertEqual((status.st_uid, stat.S_IMODE(status.st_mode) & 0o077),
                             (os.geteuid(), 0), path)
        # No process of the service has a listening TCP socket.
        listening = set()
        for table in ["/proc/net/tcp", "/proc/net/tcp6"]:
            with open(table) as file:
                for line in file.readlines()[1:]:
                    fields = line.split()
                    if fields[3] == "0A":  # LISTEN
                        listening.add(fields[9])
        pids = []
        for name in os.listdir(RUNTIME):
            if name.endswith(".pid") and not name.startswith("idle"):
                with open(os.path.join(RUNTIME, name)) as file:
                    pids.append(int(file.read().strip()))
        pids += [child for pid in pids for child in children(pid)]
        for pid in pids:
            inodes = set()
            for fd in os.listdir("/proc/%d/fd" % pid):
                try:
                    target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
                except OSError:
                    continue
                if target.startswith("socket:["):
                    inodes.add(target[8:-1])
            self.assertFalse(inodes & listening, "process %d listens on a TCP port" % pid)

    def test_no_log_holds_a_text(self):
        secret = "zqxsecretword"
        status, _ = translate(self.host, "q=La%%20casa%%20%s&langpair=es%%7Cen" % secret)
        self.assertEqual(status, 200)
        # A refused one too: errors are where a request's line would be logged.
        translate(self.host, "q=%s&langpair=es%%7Cda" % secret)
        for name in os.listdir(os.path.join(RUNTIME, "logs")):
            with open(os.path.join(RUNTIME, "logs", name), errors="replace") as file:
                self.assertNotIn(secret, file.read(), name)

    def test_only_the_protocols_parameters_reach_the_translation_process(self):
        status, body = translate(self.host, "q=house&langpair=en%7Ces&callback=evil")
        self.assertEqual(status, 200)
        self.assertFalse(body.lstrip().startswith("evil"), body)
        self.assertEqual(json.loads(body)["responseData"]["translatedText"], "Casa")


def children(pid):
    """The live processes (not yet ended) whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as file:
                    fields = file.read().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid and fields[0] not in ("Z", "X"):
                    found.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return found


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.25)
    return condition()


def worker_pid(index):
    with open(os.path.join(RUNTIME, "apy-%d.pid" % index)) as file:
        return int(file.read().strip())


class Workers(unittest.TestCase):
    """After the others: these take workers' pipelines and processes away."""

    @classmethod
    def setUpClass(cls):
        Service.setUpClass.__func__(cls)

    def test_pipelines_are_bounded_and_end_when_idle(self):
        # The fixture allows three pipelines a worker and ends them after three idle seconds.
        limit, idle = 3, 3
        pairs = ["en-es", "es-en", "ca-es", "es-ca", "ca-en", "en-ca"]
        # A pipeline is one process per command of its mode file; at most the three largest run.
        alpha3 = {"en": "eng", "es": "spa", "ca": "cat"}
        sizes = []
        for pair in pairs:
            source, target = pair.split("-")
            with open("/usr/share/apertium/modes/%s-%s.mode"
                      % (alpha3[source], alpha3[target])) as file:
                sizes.append(file.read().count("|") + 1)
        bound = sum(sorted(sizes)[-limit:])
        self.assertLess(bound, sum(sizes), "the pairs asked for must exceed the bound")
        pid = worker_pid(1)
        for pair in pairs:
            source, target = pair.split("-")
            status, _ = request(worker_socket(1), "/translate?q=house&langpair=%s%%7C%s"
                                % (source, target))
            self.assertEqual(status, 200, pair)
            # A pipeline let go ends as its processes read the end of their input.
            self.assertTrue(wait_for(lambda: len(children(pid)) <= bound, 10),
                            (pair, len(children(pid)), bound))
        self.assertTrue(wait_for(lambda: not children(pid), idle + 30), children(pid))

    def test_a_killed_worker_is_started_again_and_status_counts_the_workers(self):
        killed = worker_pid(1)
        os.kill(killed, signal.SIGKILL)
        self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(RUNTIME, "apy-1.pid"))
                                 and worker_pid(1) != killed, 30))
        self.assertTrue(wait_for(lambda: request(worker_socket(1), "/translate?q=house&langpair="
                                                 "en%7Ces")[0] == 200, 90))
        status = subprocess.run([os.path.join(DEPLOY, "translation-service"), "status"],
                                capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(status.returncode, 0, status.stderr)
        self.assertEqual(status.stdout.strip(), self.host)
        self.assertIn("2 of 2 translation workers up", status.stderr)


if __name__ == "__main__":
    unittest.main()
