#!/usr/bin/env bash
# The translate command against the real local translation service: its output and exit codes.
# Usage: translate_command_test.sh TRALUCENT (TRALUCENT_TRANSLATION_RUNTIME names the service)
set -uo pipefail
tralucent=$1
host=$(cat "$TRALUCENT_TRANSLATION_RUNTIME/host") || { echo "service not running"; exit 1; }
failures=0

expect() { # NAME WANTED-CODE WANTED-OUTPUT ACTUAL-CODE ACTUAL-OUTPUT
    if [[ $4 != "$2" || $5 != "$3" ]]; then
        echo "FAIL $1: exit $4 (wanted $2), output '$5' (wanted '$3')"
        failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
}

export TRALUCENT_SERVICE_HOST=$host
out=$(timeout 60 "$tralucent" translate --from en --to es "The house is red." 2>/dev/null)
expect "text argument" 0 "La casa es roja." $? "$out"
out=$(echo "The house is red." | timeout 60 "$tralucent" translate --from en --to es 2>/dev/null)
expect "standard input" 0 "La casa es roja." $? "$out"
out=$(timeout 60 "$tralucent" translate --from es --to da "Hola" 2>&1 >/dev/null)
expect "no translation" 3 "tralucent: no translation from Spanish to Danish: This service cannot \
translate between these two languages; no installed language pair leads from the one to the other, \
directly or through one other language." $? "$out"
out=$(timeout 60 "$tralucent" translate --from es --to en 'Él dijo "hola" <b>amigo</b> &amp; adiós' 2>/dev/null)
expect "the text's own tags and entities" 0 'He said "hello" <b>fellow</b> &amp; goodbye' $? "$out"
out=$(timeout 60 "$tralucent" translate --from it --to en "La casa è rossa." 2>/dev/null)
expect "through an intermediate language" 0 "The house is red." $? "$out"
unused=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
out=$(TRALUCENT_SERVICE_HOST=127.0.0.1:$unused timeout 60 "$tralucent" translate --from en --to es "x" 2>&1 >/dev/null)
expect "connection refused" 2 "tralucent: Internet connection unavailable" $? "$out"
exit $((failures > 0))
