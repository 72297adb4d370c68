#!/usr/bin/env bash
# Without a display the window prints commands to run instead. Started under another name, as
# scripts/run starts it, every command must start with that name so that it works as printed.
set -u
program=$1
output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    bash -c 'exec -a scripts/run "$0"' "$program" 2>&1)
status=$?
if [[ $status -ne 2 ]]; then
    echo "FAIL: exit status $status, expected 2"
    exit 1
fi
for command in "scripts/run --help" "scripts/run translate --from es --to en" \
    "QT_QPA_PLATFORM=offscreen scripts/run" "scripts/run --screenshots DIR"; do
    if ! grep -qF -- "$command" <<<"$output"; then
        printf 'FAIL: no "%s" in:\n%s\n' "$command" "$output"
        exit 1
    fi
done
if grep -qE '(^|[[:space:]])tralucent (--|translate)' <<<"$output"; then
    printf 'FAIL: a command names "tralucent":\n%s\n' "$output"
    exit 1
fi
echo ok
