#!/usr/bin/env bash
# A service started with --idle-stop stops itself, all its processes, once no request was in
# flight for that long; one with requests coming keeps running, and so does one with a
# translation in flight for longer than that. Its own runtime folder.
# Usage: idle_stop_test.sh DEPLOY-FOLDER
set -uo pipefail
service=$1/translation-service
export TRALUCENT_TRANSLATION_RUNTIME
TRALUCENT_TRANSLATION_RUNTIME=$(mktemp -d)
stopped_worker=
trap '[[ -n $stopped_worker ]] && kill -CONT "$stopped_worker"; "$service" stop; rm -rf "$TRALUCENT_TRANSLATION_RUNTIME"' EXIT

# Translates "casa" at the service's socket; prints the translation.
translate() {
    /usr/bin/python3 - "$1" <<'PY'
import http.client, json, socket, sys

class Connection(http.client.HTTPConnection):
    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(self.timeout)
        self.sock.connect(sys.argv[1])

connection = Connection("localhost", timeout=60)
connection.request("GET", "/ajax/services/language/translate?v=1.0&q=casa&langpair=es%7Cen")
answer = connection.getresponse()
print(json.loads(answer.read())["responseData"]["translatedText"])
PY
}

host=$("$service" start --idle-stop 4) || { echo "FAIL: the service did not start"; exit 1; }
pids=$(cat "$TRALUCENT_TRANSLATION_RUNTIME"/*.pid)
[[ $(wc -w <<<"$pids") == 4 ]] ||
    { echo "FAIL: wanted nginx, APY, its watcher and the idle watch: $pids"; exit 1; }

# Requests every second for longer than the idle time, and it is still running.
for _ in 1 2 3 4 5 6 7 8; do
    translate "$host" >/dev/null || { echo "FAIL: a request failed while the service was in use"; exit 1; }
    sleep 1
done
"$service" status >/dev/null || { echo "FAIL: stopped while in use"; exit 1; }

# A translation that takes longer than the idle time (its worker held still meanwhile) ends
# with its translation: the service waits for it.
stopped_worker=$(cat "$TRALUCENT_TRANSLATION_RUNTIME/apy-1.pid")
kill -STOP "$stopped_worker"
translate "$host" >"$TRALUCENT_TRANSLATION_RUNTIME/slow" 2>&1 &
slow=$!
sleep 9
kill -CONT "$stopped_worker"
stopped_worker=
wait "$slow"
outcome=$?
[[ $outcome == 0 && $(cat "$TRALUCENT_TRANSLATION_RUNTIME/slow") == House ]] ||
    { echo "FAIL: a translation in flight for 9 s ended with: $(cat "$TRALUCENT_TRANSLATION_RUNTIME/slow")"; exit 1; }

# Then nothing: it stops by itself (bounded wait).
for _ in $(seq 120); do
    "$service" status >/dev/null 2>&1 || break
    sleep 0.5
done
"$service" status >/dev/null 2>&1 && { echo "FAIL: still running after a minute without requests"; exit 1; }
for pid in $pids; do
    if [[ -r /proc/$pid/stat && $(sed -e 's/^.*) //' "/proc/$pid/stat" | cut -d' ' -f1) != Z ]]; then
        echo "FAIL: process $pid is still running"
        exit 1
    fi
done
echo "ok: stopped by itself after 4 idle seconds, not while in use nor with a translation in flight"
