#!/usr/bin/env bash
# Packs the web build (build/web/dist, from scripts/build-web.sh) into an Android package:
# build/android/heptad.apk, one activity holding a WebView that plays the game from the
# package's assets (platform/android); and, from the same manifest, resources, assets and code,
# build/android/heptad.aab, the app bundle the store takes.
#   usage: scripts/build-android.sh
# Signing (the APK with v2 and v3, the bundle with a JAR signature, both with one key):
# with HEPTAD_KEYSTORE set, the release key in that keystore:
#   HEPTAD_KEYSTORE        the keystore file
#   HEPTAD_KEYSTORE_PASS   its password (read from the environment, never printed)
#   HEPTAD_KEY_ALIAS       the key's alias
#   HEPTAD_KEY_PASS        the key's password, when it differs from the keystore's
# Without it, a debug key made on first use and kept in build/android/ (its password, random,
# in build/android/debug.keystore.pass, readable by its owner only).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-android-deps.sh"

src="$root/platform/android"
dist="$root/build/web/dist"
out="$root/build/android"
work="$out/work"
apk="$out/heptad.apk"
aab="$out/heptad.aab"
# The bundle format's version (bundletool's releases number it) this bundle follows.
bundle_format=1.15.6
app_id=com.korvan.heptad
min_sdk=24

for f in index.html heptad.js heptad.wasm icon-192.png; do
  [ -f "$dist/$f" ] || { echo "build-android: $dist/$f is missing: run scripts/build-web.sh first" >&2; exit 1; }
done
framework=$(dpkg -L android-framework-res | grep '/framework-res\.apk$' | head -n1)
[ -f "$framework" ] || { echo "build-android: framework-res.apk not found (package android-framework-res)" >&2; exit 1; }

# The version: the project's, and a code that grows with it (major * 10000 + minor * 100 + patch).
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt" | head -n1)
IFS=. read -r v_major v_minor v_patch <<<"$version"
v_minor=${v_minor:-0}; v_patch=${v_patch:-0}
if [ -z "$v_major" ] || [ "$v_minor" -ge 100 ] || [ "$v_patch" -ge 100 ]; then
  echo "build-android: cannot make a version code from '$version'" >&2; exit 1
fi
version_code=$((v_major * 10000 + v_minor * 100 + v_patch))
[ "$version_code" -gt 0 ] || { echo "build-android: version $version gives no version code" >&2; exit 1; }

# A failed build leaves no package behind, never the one of an earlier build.
rm -rf "$work" "$apk" "$aab"
mkdir -p "$work/res" "$work/smali"

# 1. The manifest and the launcher icon, drawn by the web build's icon tool at each density.
sed -e "s/@APP_ID@/$app_id/" -e "s/@VERSION_CODE@/$version_code/" -e "s/@VERSION_NAME@/$version/" \
  "$src/AndroidManifest.xml.in" >"$work/AndroidManifest.xml"
icon_tool="$root/build/web/native/web-page-tools/heptad_icon"
if [ ! -x "$icon_tool" ]; then
  icon_tool="$out/icon-tool/heptad_icon"
  env -u CC -u CXX cmake -S "$root/platform/web/page/tools" -B "$out/icon-tool" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$out/icon-tool" -j"${HEPTAD_JOBS:-6}" >/dev/null
fi
mkdir -p "$work/icons"
"$icon_tool" --out "$work/icons" --sizes 48,72,96,144,192 >/dev/null
for d in mdpi:48 hdpi:72 xhdpi:96 xxhdpi:144 xxxhdpi:192; do
  mkdir -p "$work/res/mipmap-${d%%:*}"
  cp "$work/icons/icon-${d##*:}.png" "$work/res/mipmap-${d%%:*}/ic_launcher.png"
done

# 2. The code: the activity, its WebView client, and the MIME lookup from the shared table.
cp "$src"/smali/com/korvan/heptad/*.smali "$work/smali/"
# The build tag the asset answers carry as their ETag: it changes whenever any asset does (and
# with the version), so the WebView's cached copies of an older install are never kept.
build_tag=$( (cd "$dist" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum; echo "$version_code") |
  sha256sum | cut -c1-16)
sed -i "s/@BUILD_TAG@/$build_tag/g" "$work/smali/AssetClient.smali"
"$src/gen-mime-smali.sh" "$src/mime-types.tsv" >"$work/smali/MimeTypes.smali"
# One thread: smali orders its output by which thread finishes first, and the bundle and the
# checks compare dex files byte for byte.
smali assemble -j 1 --api "$min_sdk" -o "$work/classes.dex" "$work"/smali/*.smali

# 3. The package: resources, the game's files as assets, the code. resources.arsc stays
# uncompressed (-0 arsc), as Android 11 and later require of apps that target them.
aapt package -f -0 arsc -M "$work/AndroidManifest.xml" -S "$work/res" -A "$dist" -I "$framework" \
  -F "$work/unaligned.apk"
# The attributes newer than those resources, written into the compiled manifest by resource id.
mkdir -p "$work/manifest"
unzip -q -o "$work/unaligned.apk" AndroidManifest.xml -d "$work/manifest"
"$src/patch-manifest.py" "$work/manifest/AndroidManifest.xml"
(cd "$work/manifest" && zip -q "$work/unaligned.apk" AndroidManifest.xml)
(cd "$work" && zip -q -9 unaligned.apk classes.dex)
zipalign -f -p 4 "$work/unaligned.apk" "$work/aligned.apk"

# 3b. The bundle: the very package above (its patched manifest, resources, assets and code)
# turned into protobuf form by aapt2 (the store makes the APKs for each phone from it), laid
# out as one base module:
#   base/manifest/AndroidManifest.xml  base/resources.pb  base/res/...  base/assets/...
#   base/dex/classes.dex  and BundleConfig.pb at the top.
aapt2 convert --output-format proto -o "$work/base-proto.zip" "$work/aligned.apk"
mkdir -p "$work/bundle/base/manifest" "$work/bundle/base/dex" "$work/base-proto"
unzip -q "$work/base-proto.zip" -d "$work/base-proto"
mv "$work/base-proto/AndroidManifest.xml" "$work/bundle/base/manifest/"
mv "$work/base-proto/resources.pb" "$work/base-proto/res" "$work/base-proto/assets" "$work/bundle/base/"
mv "$work/base-proto/classes.dex" "$work/bundle/base/dex/classes.dex"
leftover=$(ls -A "$work/base-proto")
[ -z "$leftover" ] || { echo "build-android: aapt2 made files the bundle has no place for: $leftover" >&2; exit 1; }
python3 "$src/bundle-config.py" "$bundle_format" "$work/bundle/BundleConfig.pb"
(cd "$work/bundle" && zip -q -r -D -9 -X ../unsigned.aab BundleConfig.pb base)

# 4. The signature: v2 and v3 (the JAR signature only serves Android 6 and older).
if [ -n "${HEPTAD_KEYSTORE:-}" ]; then
  : "${HEPTAD_KEYSTORE_PASS:?set HEPTAD_KEYSTORE_PASS to the keystore password}"
  : "${HEPTAD_KEY_ALIAS:?set HEPTAD_KEY_ALIAS to the key alias}"
  [ -f "$HEPTAD_KEYSTORE" ] || { echo "build-android: keystore $HEPTAD_KEYSTORE not found" >&2; exit 1; }
  export HEPTAD_KEY_PASS=${HEPTAD_KEY_PASS:-$HEPTAD_KEYSTORE_PASS}
  keystore=$HEPTAD_KEYSTORE alias=$HEPTAD_KEY_ALIAS
  pass_args=(--ks-pass env:HEPTAD_KEYSTORE_PASS --key-pass env:HEPTAD_KEY_PASS)
  echo "build-android: signing with the release key '$alias' from $keystore"
else
  keystore="$out/debug.keystore" alias=heptad-debug pass_file="$out/debug.keystore.pass"
  if [ ! -f "$keystore" ] || [ ! -s "$pass_file" ]; then
    rm -f "$keystore" "$pass_file"
    (umask 077 && { head -c 24 /dev/urandom | base64 | tr -d '/+=\n'; echo; } >"$pass_file")
    keytool -genkeypair -keystore "$keystore" -storetype PKCS12 -alias "$alias" \
      -storepass:file "$pass_file" -keypass:file "$pass_file" -keyalg RSA -keysize 2048 -validity 10000 \
      -dname "CN=Heptad Debug, O=Korvan, C=US" >/dev/null 2>&1
    chmod 600 "$keystore"
    echo "build-android: made a debug key in $keystore"
  fi
  # One password for the store and its key (PKCS12 has no other kind).
  pass_args=(--ks-pass "file:$pass_file")
fi
apksigner sign --ks "$keystore" --ks-key-alias "$alias" "${pass_args[@]}" \
  --min-sdk-version "$min_sdk" --v1-signing-enabled false --v2-signing-enabled true --v3-signing-enabled true \
  --out "$work/signed.apk" "$work/aligned.apk"
# The bundle carries a JAR signature by the same key (the store checks it is its upload key).
if [ -n "${HEPTAD_KEYSTORE:-}" ]; then
  jar_pass_args=(-storepass:env HEPTAD_KEYSTORE_PASS -keypass:env HEPTAD_KEY_PASS)
else
  jar_pass_args=(-storepass:file "$pass_file" -keypass:file "$pass_file")
fi
jarsigner -keystore "$keystore" "${jar_pass_args[@]}" -sigalg SHA256withRSA -digestalg SHA-256 \
  -signedjar "$work/signed.aab" "$work/unsigned.aab" "$alias" >"$work/jarsigner.log" 2>&1 ||
  { echo "build-android: jarsigner failed:" >&2; grep -iv pass "$work/jarsigner.log" >&2; exit 1; }
mv "$work/signed.apk" "$apk"
mv "$work/signed.aab" "$aab"

echo "android build: $apk, $app_id $version ($version_code), $(wc -c <"$apk") bytes"
echo "android build: $aab, $(wc -c <"$aab") bytes"
