#!/usr/bin/env bash
# `translation-service status` of a service never started says so, in its own words only, and
# exits 3; so does `stop` without a word. Its own runtime folder.
# Usage: status_never_started_test.sh DEPLOY-FOLDER
set -uo pipefail
service=$1/translation-service
export TRALUCENT_TRANSLATION_RUNTIME
TRALUCENT_TRANSLATION_RUNTIME=$(mktemp -d)/runtime
trap 'rm -rf "$(dirname "$TRALUCENT_TRANSLATION_RUNTIME")"' EXIT
failures=0
for round in "never started" "after a stop"; do
    out=$("$service" status 2>&1)
    code=$?
    if [[ $code != 3 || $out != "translation-service: not running" ]]; then
        echo "FAIL ($round): exit $code, output: $out"
        failures=$((failures + 1))
    fi
    out=$("$service" stop 2>&1) || { echo "FAIL ($round): stop failed: $out"; failures=$((failures + 1)); }
    [[ -z $out ]] || { echo "FAIL ($round): stop said: $out"; failures=$((failures + 1)); }
done
((failures == 0)) && echo "ok: not running, said plainly"
exit $((failures > 0))
