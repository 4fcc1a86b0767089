#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from .clang-format's layout, and names it.
# Usage: scripts/check-format.sh        (clang-format -i on the named files mends them)
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -- src tools tests bench fuzz | grep -E '\.(h|hpp|cpp|cc|c)$')
clang-format --dry-run --Werror "${files[@]}"
