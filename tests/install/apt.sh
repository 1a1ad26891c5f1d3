#!/usr/bin/env bash
# Installs the Debian package of a build with apt, as on a fresh machine, runs what it put in
# /usr from another directory, and removes it again.
#   tests/install/apt.sh [BUILD]        (default build; as root or through sudo; after make package)
set -euo pipefail
cd "$(dirname "$0")/../.."
src=$(pwd)
build=${1:-build}
debs=("$src/$build"/kelmo_*.deb)
if [ ! -e "${debs[0]}" ]; then
  echo "apt.sh: no package in $build (make package makes it)" >&2
  exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "apt.sh: need root or sudo to install the package" >&2
  exit 1
fi
fail() {
  echo "apt.sh: $*" >&2
  exit 1
}

export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=300 "${debs[0]}" >/dev/null
work=$(mktemp -d)
trap '"${run[@]}" apt-get remove -y -qq -o DPkg::Lock::Timeout=300 kelmo >/dev/null; rm -rf "$work"' EXIT
cd "$work"

[ "$(command -v kelmo)" = /usr/bin/kelmo ] || fail "kelmo is not in /usr/bin"
[ "$(command -v kelmo-render)" = /usr/bin/kelmo-render ] || fail "kelmo-render is not in /usr/bin"
[ "$(kelmo --version)" = "Kelmo 0.67 (23-Feb-2005)" ] || fail "kelmo --version: $(kelmo --version)"
# No texture here: the one in /usr/share/kelmo is found beside the program.
kelmo-render "$src/data/torus.lwo" picture.png || fail "kelmo-render draws no picture"
kelmo-render --turntable 4 "$src/data/knot.lwo" turn.gif --size 64x48 --quiet || fail "no turntable"

# The thumbnailer as the file manager runs it: the installed Exec line, %s %i %o filled in.
read -ra words <<<"$(sed -n 's/^Exec=//p' /usr/share/thumbnailers/kelmo.thumbnailer)"
for i in "${!words[@]}"; do
  case ${words[$i]} in
    %s) words[$i]=128 ;;
    %i) words[$i]=$src/data/knot.lwo ;;
    %o) words[$i]=$work/thumb.png ;;
  esac
done
"${words[@]}" || fail "the thumbnailer's Exec line fails: ${words[*]}"
# PNG header: width 128, height 128, 8 bits, colour type 6 (RGBA).
header=$(od -An -tx1 -j16 -N10 thumb.png | tr -d ' \n')
[ "$header" = 00000080000000800806 ] || fail "the thumbnail is not a 128 x 128 RGBA PNG ($header)"

command -v desktop-file-validate >/dev/null && desktop-file-validate /usr/share/applications/kelmo.desktop
# The manual pages, the copyright and changelog of Debian's policy, the software centres' entry.
for f in man/man1/kelmo.1.gz man/man1/kelmo-render.1.gz doc/kelmo/copyright doc/kelmo/changelog.Debian.gz \
  metainfo/org.example.kelmo.metainfo.xml; do
  [ -f "/usr/share/$f" ] || fail "no /usr/share/$f"
done
if command -v man >/dev/null; then
  [ "$(man -w kelmo-render)" = /usr/share/man/man1/kelmo-render.1.gz ] || fail "man finds no kelmo-render page"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net /usr/share/metainfo/org.example.kelmo.metainfo.xml >/dev/null ||
    fail "appstreamcli refuses the installed metainfo"
fi
[ -f /usr/share/icons/hicolor/48x48/apps/kelmo.png ] || fail "no icon"
# .lwo is image/x-lwo to shared-mime-info, and the desktop's cache offers Kelmo for it.
grep -q ':image/x-lwo:\*\.lwo$' /usr/share/mime/globs2 || fail "shared-mime-info knows no image/x-lwo"
if [ -f /usr/share/applications/mimeinfo.cache ]; then
  grep -q '^image/x-lwo=.*kelmo\.desktop' /usr/share/applications/mimeinfo.cache ||
    fail "the desktop's MIME cache does not offer kelmo.desktop for image/x-lwo"
fi
echo "apt.sh: ${debs[0]##*/} installs with apt, runs from anywhere and is removed"
