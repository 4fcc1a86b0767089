# Checks of an installed dvdemo, shared by the install and package tests (sourced).
#
# check_installed_tree ROOT PREFIX VERSION WORK
#   ROOT: where the files are (PREFIX itself, or PREFIX under an unpacked package);
#   PREFIX: the prefix the installation was made for (named in its man pages);
#   VERSION: the version every program must print; WORK: a scratch folder.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

check_installed_tree() {
  local root=$1 prefix=$2 version=$3 work=$4

  # What a user gets: the programs, the narrator among dvdemo's helpers, the sample shows,
  # the man pages, the completions and the README.
  local f
  for f in bin/dvdemo bin/dvscript bin/pcllib libexec/dvdemo/Narrator \
      share/dvdemo/sample/DVScr.dat share/dvdemo/sample/DemoLib.pcl share/dvdemo/sample/keys.txt \
      share/dvdemo/sample-text/DVScr.dat share/dvdemo/sample-text/DemoLib.pcl \
      share/dvdemo/sample-text/keys.txt \
      share/man/man1/dvdemo.1 share/man/man1/dvscript.1 share/man/man1/pcllib.1 \
      share/bash-completion/completions/dvdemo share/bash-completion/completions/dvscript \
      share/bash-completion/completions/pcllib share/doc/dvdemo/README.md \
      share/doc/dvdemo/docs/script-format.md share/doc/dvdemo/sample/README.md; do
    [ -f "$root/$f" ] || fail "$f is not installed"
  done
  for f in bin/dvdemo bin/dvscript bin/pcllib libexec/dvdemo/Narrator; do
    [ -x "$root/$f" ] || fail "$f is not executable"
  done
  # One dvdemo holds the window, the terminal and headless: asked for the terminal off a
  # terminal, it says that itself. An export is handed over to the export program among the
  # helpers, which refuses a file of an unknown kind. (A dvdemo built without FFmpeg's
  # libraries has no export to hand over to.)
  out=$(cd "$work" && "$root/bin/dvdemo" --export show.avi </dev/null 2>&1 >/dev/null) || true
  if [[ "$out" != *"was built without FFmpeg's libraries"* ]]; then
    [ -x "$root/libexec/dvdemo/dvdemo-export" ] || fail "libexec/dvdemo/dvdemo-export is not installed"
    [[ "$out" == *'the ending ".avi" is not one dvdemo writes'* ]] ||
      fail "the installed dvdemo did not reach the export: $out"
  fi
  # A web export is dvdemo's own, from the installed web player: no Emscripten, nor any other
  # program along PATH, is used. A dvdemo built without the web player says how to build it.
  if [ -f "$root/share/dvdemo/web/index.html" ]; then
    (cd "$work" && PATH=/nonexistent "$root/bin/dvdemo" "$root/share/dvdemo/sample" \
      --export x.html >"$work/export.txt") || fail "the installed dvdemo's web export failed ($?)"
    grep -q "DemoLib.pcl" "$work/export.txt" || fail "the web export listed: $(cat "$work/export.txt")"
    grep -q 'id="dv-embedded-show"' "$work/x.html" || fail "x.html holds no show"
    rm -f "$work/x.html"
  else
    out=$(cd "$work" && "$root/bin/dvdemo" --export x.html </dev/null 2>&1 >/dev/null) || true
    [[ "$out" == *"built without the web player (configure it with -DDV_WEB=ON"* ]] ||
      fail "the installed dvdemo without the web player said: $out"
  fi
  out=$(cd "$work" && "$root/bin/dvdemo" --frontend terminal </dev/null 2>&1 >/dev/null) || true
  [[ "$out" == *"needs standard input and output to be a terminal"* ]] ||
    fail "the installed dvdemo did not reach the terminal: $out"

  # The voiced show finds the installed narrator: it carries no copy of its own.
  [ ! -e "$root/share/dvdemo/sample-voiced/Narrator" ] ||
    fail "the installed voiced sample holds a copy of the narrator"

  # One version for every program.
  local tool out
  for tool in bin/dvdemo bin/dvscript bin/pcllib libexec/dvdemo/Narrator; do
    out=$("$root/$tool" --version) || fail "$tool --version failed"
    [ "$out" = "$(basename "$tool") $version" ] || fail "$tool --version printed '$out'"
  done

  # The man pages render without a warning and name this installation's folders.
  local page
  for page in dvdemo dvscript pcllib; do
    page=$root/share/man/man1/$page.1
    groff -ww -man -Tutf8 "$page" >"$work/page.txt" 2>"$work/warnings.txt"
    [ ! -s "$work/warnings.txt" ] || fail "groff warns about $page: $(cat "$work/warnings.txt")"
    MANWIDTH=80 man --warnings=w -l "$page" >"$work/page.txt" 2>"$work/warnings.txt" ||
      fail "man -l $page failed"
    [ ! -s "$work/warnings.txt" ] || fail "man warns about $page: $(cat "$work/warnings.txt")"
    grep -q "$prefix/share/dvdemo/sample" "$work/page.txt" ||
      fail "$page does not name $prefix/share/dvdemo/sample"
  done
  # The script format and the sample's README, named by where they are installed.
  MANWIDTH=200 man -l "$root/share/man/man1/dvscript.1" >"$work/page.txt" 2>/dev/null
  for f in docs/script-format.md sample/README.md; do
    grep -q "$prefix/share/doc/dvdemo/$f" "$work/page.txt" ||
      fail "dvscript.1 does not name $prefix/share/doc/dvdemo/$f"
  done

  # Every link of an installed page leads to an installed file (the developers' pages, which
  # stay in the source tree, are named as plain text).
  local page target docs=$root/share/doc/dvdemo
  while IFS= read -r page; do
    while IFS= read -r target; do
      case $target in '' | *:*) continue ;; esac
      [ -e "$(dirname "$page")/$target" ] ||
        fail "${page#"$docs"/} links to $target, which is not installed"
    done < <(grep -o '](\([^)#]*\)' "$page" | sed 's/^](//')
  done < <(find "$docs" -name '*.md')
  [ -f "$docs/docs/images/title.png" ] || fail "the README's pictures are not installed"

  # The installed sample plays headless to its end, given as a folder from another folder.
  local elsewhere=$work/elsewhere show=$root/share/dvdemo/sample
  mkdir -p "$elsewhere"
  (cd "$elsewhere" && "$root/bin/dvdemo" "$show" --frontend headless \
    --keys "$show/keys.txt" --record "$work/run") || fail "the installed sample show failed ($?)"
  [ -z "$(ls -A "$elsewhere")" ] || fail "playing the sample left files in the current folder"
  ls "$work/run/screens/"*.png >/dev/null 2>&1 || fail "the sample show recorded no page"
  grep -q "Darlivette" "$work/run/screens/"*.txt || fail "no page of the sample show was shown"

  # The voiced sample runs the installed narrator (no "Bad command or file name").
  local voiced=$root/share/dvdemo/sample-voiced
  if [ -d "$voiced" ]; then
    (cd "$elsewhere" && "$root/bin/dvdemo" "$voiced" --frontend headless \
      --keys "$voiced/keys.txt" --record "$work/voiced") || fail "the voiced sample failed ($?)"
    grep -q '"argv":\["Narrator"' "$work/voiced/events.jsonl" || fail "the narrator never ran"
    ! grep -l "Bad command" "$work/voiced/screens/"*.txt >/dev/null ||
      fail "the voiced sample did not find the installed narrator"
  fi
}
