#!/usr/bin/env bash
# Installs the Debian packages the Android package is built and checked with: aapt and the
# platform's framework resources (it stands in for android.jar), the smali assembler (Dalvik
# code from assembly text), zipalign, apksigner, keytool, dexdump, zipinfo, and adb to put the
# package on a phone. Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  aapt android-framework-res libsmali-java zipalign apksigner
  openjdk-17-jdk-headless dexdump android-sdk-platform-tools zip unzip
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
