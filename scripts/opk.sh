#!/bin/sh
# Builds marvelo.opk for OpenDingux handhelds (mipsel): the musl window program of
# scripts/musl.sh, its desktop entry (offered by the system's menu for .gb and .dmg files), the
# icon and the licence, in a SquashFS image. Then unpacks it again and checks what the system
# reads: the entry's keys and the program's loader.
# usage: scripts/opk.sh            -> build-musl-mipsel/marvelo.opk
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build-musl-mipsel
command -v mksquashfs >/dev/null || {
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends squashfs-tools
}
./scripts/musl.sh mipsel "$@"

stage=$build/opk
rm -rf "$stage"
mkdir -p "$stage"
cp "$build/marvelo" "$stage/marvelo"
cp packaging/default.gcw0.desktop packaging/marvelo-32.png "$stage/"
mv "$stage/marvelo-32.png" "$stage/marvelo.png"
cp LICENSE "$stage/LICENSE"
chmod 755 "$stage/marvelo"
chmod 644 "$stage/default.gcw0.desktop" "$stage/marvelo.png" "$stage/LICENSE"
opk=$build/marvelo.opk
rm -f "$opk"
# The form OpenDingux's tools make: files owned by root, no export table, no extended attributes.
mksquashfs "$stage" "$opk" -all-root -noappend -no-exports -no-xattrs -no-progress >/dev/null
ls -l "$opk"

echo "== marvelo.opk: checks =="
check=$(mktemp -d)
trap 'rm -rf "$check"' EXIT
unsquashfs -q -d "$check/opk" "$opk" >/dev/null
status=0
entry=$check/opk/default.gcw0.desktop
[ -f "$entry" ] || { echo "FAIL: no default.gcw0.desktop in the image"; exit 1; }
[ "$(head -n 1 "$entry")" = "[Desktop Entry]" ] || { echo "FAIL: the entry has no [Desktop Entry] group"; status=1; }
key() { sed -n "s/^$1=//p" "$entry"; }
for pair in "Type=Application" "Terminal=false" "Categories=emulators" "X-OD-Filter=.gb,.dmg" \
  "Name=marvelo"; do
  k=${pair%%=*} v=${pair#*=}
  [ "$(key "$k")" = "$v" ] || { echo "FAIL: $k is '$(key "$k")', not '$v'"; status=1; }
done
[ -n "$(key Comment)" ] || { echo "FAIL: no Comment"; status=1; }
# Exec names a program of the image and hands it the chosen file.
exec_line=$(key Exec)
program=${exec_line%% *}
case "$exec_line" in *" %f" | *" %F") ;; *) echo "FAIL: Exec '$exec_line' takes no file"; status=1 ;; esac
[ -x "$check/opk/$program" ] || { echo "FAIL: Exec's program $program is not in the image"; status=1; }
icon=$(key Icon)
file "$check/opk/$icon.png" | grep -q 'PNG image data, 32 x 32' ||
  { echo "FAIL: the icon $icon.png is not a 32x32 PNG"; status=1; }
readelf -l "$check/opk/$program" | grep -q 'Requesting program interpreter: /lib/ld-musl-mipsel.so.1' ||
  { echo "FAIL: $program does not use musl's loader"; status=1; }
[ -f "$check/opk/LICENSE" ] || { echo "FAIL: no LICENSE in the image"; status=1; }
[ $status -eq 0 ] && echo "pass: marvelo.opk unpacks with a desktop entry the system's menu reads"
exit $status
