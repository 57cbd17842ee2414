#!/usr/bin/env bash
# Puts pugixml's sources into a folder for the web build, which compiles them with Emscripten
# (Debian's libpugixml-dev has the headers and a library for this machine only). They come
# from Debian's own source package, the same version as the desktop's libpugixml-dev, through
# apt with a private list of bookworm's source index: the system's apt setup is left as it is,
# apt checks the files against the signed index, and this script checks them once more against
# the hashes below. Safe to run again: nothing is fetched when the folder is already there.
#   scripts/fetch-pugixml-source.sh DIR   (leaves DIR/src/pugixml.cpp, pugixml.hpp, pugiconfig.hpp)
set -euo pipefail

version=1.13-0.2
# The upstream tarball of that version and Debian's description of it (pugixml_1.13-0.2.dsc).
orig=pugixml_1.13.orig.tar.gz
orig_sha256=5c5ad5d7caeb791420408042a7d88c2c6180781bf218feca259fd9d840a888e1
dsc=pugixml_$version.dsc
dsc_sha256=f0ef481b50b6d01b04269fe109a2cace8d9dad6f6eb089f1c9aac5a0913aa7c2
mirror=${HEPTAD_DEBIAN_MIRROR:-http://deb.debian.org/debian}

out=${1:?usage: scripts/fetch-pugixml-source.sh DIR}
if [ -f "$out/src/pugixml.cpp" ] && [ -f "$out/.version" ] && [ "$(cat "$out/.version")" = "$version" ]; then
  exit 0
fi
command -v apt-get >/dev/null || { echo "fetch-pugixml-source: apt-get is missing (a Debian machine is needed)" >&2; exit 1; }

work="$out.download"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/files" "$work/empty.d"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" >"$work/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/empty.d"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o "APT::Sandbox::User=$(id -un)")
echo "fetch-pugixml-source: pugixml $version from Debian's source package"
apt-get "${apt_opts[@]}" -qq update
(cd "$work/files" && apt-get "${apt_opts[@]}" -qq source --download-only "pugixml=$version")

check() {
  local file=$1 want=$2
  local got
  got=$(sha256sum "$work/files/$file" | cut -d' ' -f1)
  if [ "$got" != "$want" ]; then
    echo "fetch-pugixml-source: $file has sha256 $got, expected $want" >&2
    exit 1
  fi
}
check "$orig" "$orig_sha256"
check "$dsc" "$dsc_sha256"

# Debian's only patch touches the documentation; the sources are upstream's as they stand.
rm -rf "$out"
mkdir -p "$out"
tar -xzf "$work/files/$orig" -C "$out" --strip-components=1 pugixml-1.13/src pugixml-1.13/LICENSE.md
echo "$version" >"$out/.version"
rm -rf "$work"
