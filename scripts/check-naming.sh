#!/usr/bin/env bash
# Checks the names in the game's folders against the naming rule of .clang-tidy (types
# CamelCase, parameters and locals camelBack, private members ending in "_", constants
# kCamelCase). Needs the ci preset's compile database: run it after `cmake --preset ci`
# and a build (generated headers must exist). Prints every name that breaks the rule.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
if [ -z "$tidy" ]; then
    echo "check-naming: no run-clang-tidy (scripts/install-deps.sh installs clang-tidy-14)" >&2
    exit 2
fi
db=build/ci
[ -f "$db/compile_commands.json" ] || { echo "check-naming: no $db/compile_commands.json (cmake --preset ci first)" >&2; exit 2; }
mapfile -t files < <(git ls-files 'shell/*.cpp' 'services/*.cpp' 'progression/*.cpp' 'board/*.cpp' 'scenes/*.cpp')
jobs=${CHECK_NAMING_JOBS:-$(nproc 2>/dev/null || echo 2)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$tidy" -quiet -p "$db" -j "$jobs" -extra-arg=-Wno-unknown-warning-option "${files[@]}" >"$log" 2>&1 || grep -q 'warning:\|error:' "$log"; then
    sed -E "s/\x1b\[[0-9;]*m//g" "$log" | grep -E "warning:|error:" | sort -u >&2 || cat "$log" >&2
    echo "check-naming: names outside the house style (see .clang-tidy)" >&2
    exit 1
fi
echo "naming: ok (${#files[@]} files)"
