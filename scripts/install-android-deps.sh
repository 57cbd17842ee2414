#!/usr/bin/env bash
# The Debian packages the Android package is built and checked with: aapt and the platform's
# framework resources (it stands in for android.jar), the smali assembler (Dalvik code from
# assembly text), zipalign, apksigner, keytool, dexdump, zipinfo, and adb to put the package on
# a phone, python3 (the code's API-level check, the bundle's config) and enjarify (Dalvik code
# to JVM classes, so the tests run the activity). Safe to run again: it only calls apt-get when
# something is missing.
set -euo pipefail

android_packages=(
  aapt android-framework-res libsmali-java zipalign apksigner python3
  openjdk-17-jdk-headless dexdump android-sdk-platform-tools zip unzip enjarify
)

# Sourced by install-deps.sh, which installs everything in one go; run, it installs these.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  exec "$(dirname "$0")/apt-install.sh" "${android_packages[@]}"
fi
