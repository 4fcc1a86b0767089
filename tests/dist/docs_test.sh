#!/usr/bin/env bash
# The man pages and bash completions against the programs themselves: every option a
# program's --help lists (for each of its commands) is in its man page and its completion,
# the pages render without warnings, and the completions offer what a user types next.
# Usage: docs_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
export LC_ALL=C
bin=$build/bin man=$build/man completions=$source/dist/bash-completion
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The long options of one --help text.
long_options() { sed -n '/^Options:/,/^$/p' | grep -o -- '^  \(-[a-z], *\)\?--[a-z][a-z-]*' | grep -o -- '--[a-z-]*'; }

check_options() { # TOOL COMMAND...
  local tool=$1 option
  shift
  for option in $("$bin/$tool" "$@" --help | long_options); do
    grep -q -- "${option//-/\\\\-}" "$man/$tool.1" || fail "$tool $* $option is not in $tool.1"
    grep -q -- "$option" "$completions/$tool" || fail "$tool $* $option is not completed"
  done
}
check_options dvdemo
check_options dvscript
for command in encode decode check new build; do
  check_options dvscript "$command"
  grep -q "^\.B dvscript $command" "$man/dvscript.1" || fail "dvscript $command is not in dvscript.1"
done
check_options pcllib
for command in convert create list extract render; do
  check_options pcllib "$command"
  grep -q "^\.B pcllib $command" "$man/pcllib.1" || fail "pcllib $command is not in pcllib.1"
done

for page in "$man"/*.1; do
  warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
done

# What each completion offers: the words typed so far, then the offers expected (sorted), in a folder
# holding one file and one folder.
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
touch "$files/show.txt"
mkdir "$files/rec"
complete_words() { # TOOL WORD... (the last word is the one being completed)
  local tool=$1
  shift
  (
    cd "$files"
    # The completions use compopt, which bash allows only inside a completion; here it
    # is a no-op.
    compopt() { :; }
    . "$completions/$tool"
    COMP_WORDS=("$tool" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    "_$tool"
    # In sorted order: files come in the folder's own order.
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '

  )
}
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086 # the words are split on purpose
  got=$(complete_words $words "")
  [ "$got" = "$expected" ] || fail "completing '$words ': '$got', expected '$expected'"
done <<'CASES'
dvdemo --adapter|cga ega vga
dvdemo --frontend|headless terminal window
dvdemo --clock|real virtual
dvscript|--help --version build check decode encode new
dvscript encode -f|rec show.txt
dvdemo --keys|rec show.txt
dvdemo --record|rec
dvdemo --capture-dir|rec
dvdemo|rec
dvdemo --mute|rec
pcllib|--help --version convert create extract list render
pcllib convert --palette|best ega
pcllib render x.pcl --display|0 5 7
CASES
while IFS='|' read -r words expected; do
  # shellcheck disable=SC2086
  got=$(complete_words $words)
  [ "$got" = "$expected" ] || fail "completing '$words': '$got', expected '$expected'"
done <<'CASES'
dvdemo --fro|--from-turn --frontend
dvdemo --fron|--frontend
dvdemo --v|--version --volume
dvscript en|encode
dvscript encode --f|--force
pcllib render --s|--screen
pcllib convert --d|--dither
CASES

[ "$failures" -eq 0 ] || exit 1
echo "man pages and completions agree with the programs"
