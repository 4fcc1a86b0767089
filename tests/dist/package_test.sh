#!/usr/bin/env bash
# The Debian package: made with cpack into a temporary folder, its control file and contents
# checked, then unpacked (dpkg-deb -x, no root needed) and used as installed.
# Usage: package_test.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
. "$(dirname "$0")/installed_tree.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work/out/"dvdemo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single dvdemo_*.deb"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "dvdemo_${version}_${arch}.deb" ] || fail "package named $(basename "$deb")"

# The control file: the name, the version, and the packages dvdemo needs at run time.
[ "$(dpkg-deb -f "$deb" Package)" = dvdemo ] || fail "Package is not dvdemo"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture is not $arch"
depends=$(dpkg-deb -f "$deb" Depends)
for need in libsdl2-2.0-0 libncursesw6 libfreetype6 libpng16-16 libstdc++6 libc6 fonts-pc; do
  [[ ", $depends," == *", $need"[\ ,]* ]] || fail "Depends lacks $need: $depends"
done

# The contents: everything under /usr, nothing from the build folder.
dpkg-deb -c "$deb" >"$work/contents.txt"
for f in ./usr/bin/dvdemo ./usr/libexec/dvdemo/Narrator ./usr/share/dvdemo/sample/DVScr.dat \
    ./usr/share/man/man1/dvdemo.1 ./usr/share/bash-completion/completions/dvdemo; do
  grep -q " $f\$" "$work/contents.txt" || fail "the package lacks $f"
done
if awk '{print $6}' "$work/contents.txt" | grep -v '^\./usr/\|^\./$\|^\./usr$' | grep -q .; then
  fail "the package holds files outside /usr: $(awk '{print $6}' "$work/contents.txt" | grep -v '^\./usr')"
fi

# A build with the web player (-DDV_WEB=ON) carries it.
if [ -f "$build/share/dvdemo/web/index.html" ]; then
  for f in index.html player.js zip.js dvdemo.js dvdemo.wasm pcfonts.bin; do
    grep -q " ./usr/share/dvdemo/web/$f\$" "$work/contents.txt" || fail "the package lacks the web player's $f"
  done
fi

dpkg-deb -x "$deb" "$work/root"
check_installed_tree "$work/root/usr" /usr "$version" "$work"
echo "made, checked and used $(basename "$deb")"
