#!/usr/bin/env bash
# Checks the C++ formatting with the project's .clang-format (clang-format 14).
#   scripts/check_format.sh          every tracked C++ file (what CI runs)
#   scripts/check_format.sh BASE     only the C++ files changed since the merge base with BASE
# Prints clang-format's complaints and exits non-zero on any.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$#" -gt 0 ]; then
  base=$(git merge-base HEAD "$1")
  mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.hpp')
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp')
fi

if [ "${#files[@]}" -eq 0 ]; then
  exit 0
fi
printf '%s\0' "${files[@]}" | xargs -0 -n 50 clang-format --dry-run -Werror
