#!/usr/bin/env bash
# Checks every name in the program, its tests and benchmarks against the naming rule in
# .clang-tidy. Takes the build folder whose compile_commands.json to use (default: the release
# preset's), so run it after configuring. With --fix, renames what it can in place. Compiler
# warnings are the build's business (warnings are errors there), so they are left out here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fix=()
if [ "${1:-}" = --fix ]; then
    fix=(-fix)
    shift
fi
build=${1:-$root/build/release}
sources="^$root/(src|tests|bench)/"
if ! run-clang-tidy -p "$build" -j "$(nproc)" -quiet -header-filter="$sources" -extra-arg=-w "${fix[@]}" \
    "$sources" >"$build/check-naming.log" 2>&1; then
    grep -E "error:|warning:" "$build/check-naming.log" | sort -u >&2 || cat "$build/check-naming.log" >&2
    echo "check-naming: names break the rule in .clang-tidy (the whole report: $build/check-naming.log)" >&2
    exit 1
fi
echo "check-naming: every name follows the rule."
