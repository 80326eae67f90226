#!/bin/sh
# Fails when a C++ file of the repository differs from what the repository's .clang-format makes
# of it, and names the file and the line.
set -eu
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "check-format: every C++ file is formatted."
