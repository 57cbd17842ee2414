#!/usr/bin/env bash
# Keeps the C++ in the house style of .clang-format: prints every file clang-format would
# change and fails when there is one. `scripts/check-format.sh --fix` rewrites them instead.
#
#   scripts/check-format.sh [--fix]
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "check-format: no clang-format (scripts/install-deps.sh installs clang-format-14)" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    "$format" -i "${files[@]}"
    exit 0
fi
# One run over every file; clang-format names each place it would change as "file:line:col: error".
bad=$("$format" --dry-run --Werror "${files[@]}" 2>&1 | sed -nE 's/^([^:]+):[0-9]+:[0-9]+: error:.*/\1/p' | sort -u || true)
if [ -n "$bad" ]; then
    printf '%s: not in the house style (scripts/check-format.sh --fix rewrites it)\n' $bad
    exit 1
fi
echo "format: ok"
