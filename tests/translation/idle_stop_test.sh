#!/usr/bin/env bash
# A service started with --idle-stop stops itself, all its processes, once no request came for
# that long; one with requests coming keeps running. Its own runtime folder and free ports.
# Usage: idle_stop_test.sh DEPLOY-FOLDER
set -uo pipefail
service=$1/translation-service
export TRALUCENT_TRANSLATION_RUNTIME
TRALUCENT_TRANSLATION_RUNTIME=$(mktemp -d)
export TRALUCENT_SERVICE_PORT=0
trap '"$service" stop; rm -rf "$TRALUCENT_TRANSLATION_RUNTIME"' EXIT

host=$("$service" start --idle-stop 5) || { echo "FAIL: the service did not start"; exit 1; }
pids=$(cat "$TRALUCENT_TRANSLATION_RUNTIME"/*.pid)
[[ $(wc -w <<<"$pids") == 4 ]] ||
    { echo "FAIL: wanted nginx, APY, its watcher and the idle watch: $pids"; exit 1; }

# Requests every second for longer than the idle time, and it is still running.
for _ in 1 2 3 4 5 6 7 8; do
    /usr/bin/python3 -c 'import sys, urllib.request
urllib.request.urlopen("http://%s/ajax/services/language/translate?v=1.0&q=casa&langpair=es%%7Cen" % sys.argv[1], timeout=30).read()' "$host" ||
        { echo "FAIL: a request failed while the service was in use"; exit 1; }
    sleep 1
done
"$service" status >/dev/null || { echo "FAIL: stopped while in use"; exit 1; }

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
echo "ok: stopped by itself after 5 idle seconds, not while in use"
