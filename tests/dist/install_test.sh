#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, then the installed programs as a user meets them.
# Usage: install_test.sh CMAKE BUILD_DIR VERSION
set -euo pipefail
cmake=$1 build=$2 version=$3
. "$(dirname "$0")/installed_tree.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"
check_installed_tree "$work/prefix" "$work/prefix" "$version" "$work"
echo "installed and played from $work/prefix"
