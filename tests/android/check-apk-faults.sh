#!/usr/bin/env bash
# Shows that check-apk.sh, check-api-levels.py and check-aab.sh catch the faults they are there
# for: it rebuilds the package and the bundle built last (build/android/work) with one fault each
# and expects the check to fail with the right line.
#   usage: tests/android/check-apk-faults.sh     (after scripts/build-android.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/android"
work="$out/work"
check="$root/tests/android/check-apk.sh"
framework=$(dpkg -L android-framework-res | grep '/framework-res\.apk$' | head -n1)
if [ ! -f "$work/unaligned.apk" ] || [ ! -d "$work/smali" ] || [ ! -d "$work/bundle" ]; then
  echo "check-apk-faults: run scripts/build-android.sh first" >&2; exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A throwaway key, whatever key the package itself was signed with.
(umask 077 && { head -c 24 /dev/urandom | base64 | tr -d '/+=\n'; echo; } >"$tmp/pass")
keytool -genkeypair -keystore "$tmp/key.p12" -storetype PKCS12 -alias faults -storepass:file "$tmp/pass" \
  -keypass:file "$tmp/pass" -keyalg RSA -keysize 2048 -validity 1 -dname "CN=Heptad check" >/dev/null 2>&1

# package NAME [sign|nosign] [stored|deflated] [manifest edit]: the built package with
# $tmp/NAME/smali as its code (and, given an edit, its manifest edited and packed again).
package() {
  local dir="$tmp/$1"
  if [ -n "${4:-}" ]; then
    sed "$4" "$work/AndroidManifest.xml" >"$dir/AndroidManifest.xml"
    aapt package -f -0 arsc -M "$dir/AndroidManifest.xml" -S "$work/res" -I "$framework" -F "$dir/unaligned.apk"
    mkdir -p "$dir/manifest"
    unzip -q -o "$dir/unaligned.apk" AndroidManifest.xml -d "$dir/manifest"
    "$root/platform/android/patch-manifest.py" "$dir/manifest/AndroidManifest.xml"
    (cd "$dir/manifest" && zip -q "$dir/unaligned.apk" AndroidManifest.xml)
  else
    cp "$work/unaligned.apk" "$dir/unaligned.apk"
  fi
  smali assemble -j 1 --api 24 -o "$dir/classes.dex" "$dir"/smali/*.smali
  (cd "$dir" && zip -q unaligned.apk classes.dex)
  if [ "$3" = deflated ]; then
    (cd "$dir" && unzip -q unaligned.apk resources.arsc && zip -q -d unaligned.apk resources.arsc && zip -q -9 unaligned.apk resources.arsc)
  fi
  zipalign -f -p 4 "$dir/unaligned.apk" "$dir/aligned.apk"
  if [ "$2" = sign ]; then
    apksigner sign --ks "$tmp/key.p12" --ks-key-alias faults --ks-pass "file:$tmp/pass" \
      --min-sdk-version 24 --v1-signing-enabled false --out "$dir/heptad.apk" "$dir/aligned.apk"
  else
    cp "$dir/aligned.apk" "$dir/heptad.apk"
  fi
}

# name | signing | resources.arsc | edit (sed on every smali file) | the line the check must print
# | edit (sed on AndroidManifest.xml)
cases=(
  "sound|sign|stored||"
  "override-typo|sign|stored|s#shouldOverrideUrlLoading(Landroid/webkit/WebView;Landroid/webkit/WebResourceRequest;)Z#shouldOverrideUrlLoading(Landroid/webkit/WebView;Ljava/lang/String;)Z#|framework method Landroid/webkit/WebViewClient;.shouldOverrideUrlLoading:(Landroid/webkit/WebView;Ljava/lang/String;)Z is not in"
  # WebView.getWebViewClient came with API 26: without a test of SDK_INT, not allowed.
  "newer-api|sign|stored|s#invoke-interface {p2}, Landroid/webkit/WebResourceRequest;->getUrl()Landroid/net/Uri;#invoke-virtual {p1}, Landroid/webkit/WebView;->getWebViewClient()Landroid/webkit/WebViewClient;\n    invoke-interface {p2}, Landroid/webkit/WebResourceRequest;->getUrl()Landroid/net/Uri;#|framework method Landroid/webkit/WebView;.getWebViewClient:()Landroid/webkit/WebViewClient; needs API 26: the call in Lcom/korvan/heptad/AssetClient;.shouldInterceptRequest"
  # A framework method the table does not know, whatever its level.
  "unlisted|sign|stored|s#invoke-interface {p2}, Landroid/webkit/WebResourceRequest;->getUrl()Landroid/net/Uri;#invoke-virtual {p1}, Landroid/webkit/WebView;->getUrl()Ljava/lang/String;\n    invoke-interface {p2}, Landroid/webkit/WebResourceRequest;->getUrl()Landroid/net/Uri;#|framework method Landroid/webkit/WebView;.getUrl:()Ljava/lang/String; is not in"
  "own-missing|sign|stored|s#AssetClient;->assetPath(#AssetClient;->assetName(#|which the package does not define"
  "unsigned|nosign|stored||not verified with scheme v2"
  "arsc-deflated|sign|deflated||resources.arsc is compressed"
  "extra-permission|sign|stored||want ACCESS_NETWORK_STATE, INTERNET and VIBRATE only|s#<uses-permission android:name=\"android.permission.VIBRATE\" />#&<uses-permission android:name=\"android.permission.CAMERA\" />#"
  "any-orientation|sign|stored||the activity is not portrait|s#android:screenOrientation=\"portrait\"#android:screenOrientation=\"unspecified\"#"
  "older-sdk|sign|stored||badging has no line: sdkVersion:'24'|s#android:minSdkVersion=\"24\"#android:minSdkVersion=\"21\"#"
  "restarts-on-font-size|sign|stored||configChanges is|s#|fontScale##"
  "bridge-unmarked|sign|stored|/^    .annotation runtime Landroid\/webkit\/JavascriptInterface;/,/^    .end annotation/d|PageBridge.started is not marked"
)
failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r name signing arsc edit want manifest <<<"$c"
  mkdir -p "$tmp/$name/smali"
  cp "$work"/smali/*.smali "$tmp/$name/smali/"
  [ -z "$edit" ] || sed -i "$edit" "$tmp/$name"/smali/*.smali
  package "$name" "$signing" "$arsc" "$manifest"
  status=0
  "$check" "$tmp/$name/heptad.apk" >"$tmp/$name/log" 2>&1 || status=$?
  if [ -z "$want" ]; then
    if [ "$status" -eq 0 ]; then echo "check-apk-faults: ok: $name passes"
    else echo "check-apk-faults: FAIL: $name should pass:"; grep FAIL "$tmp/$name/log"; failures=$((failures + 1)); fi
  elif [ "$status" -ne 0 ] && grep -qF -- "$want" "$tmp/$name/log"; then
    echo "check-apk-faults: ok: $name is caught"
  else
    echo "check-apk-faults: FAIL: $name: want a failure saying '$want', got status $status:"; grep FAIL "$tmp/$name/log" || true
    failures=$((failures + 1))
  fi
done

# The API-level rule on small classes of its own (fixtures/api-levels): each file says on its
# first line what the check must print ("# want: ..."), or that it must pass ("# want: pass").
# The classes in common/ are assembled with each.
fixtures="$root/tests/android/fixtures/api-levels"
for f in "$fixtures"/*.smali; do
  name=api-$(basename "$f" .smali)
  want=$(sed -n '1s/^# want: //p' "$f")
  [ -n "$want" ] || { echo "check-apk-faults: FAIL: $f has no '# want:' first line"; failures=$((failures + 1)); continue; }
  mkdir -p "$tmp/$name"
  smali assemble -j 1 --api 24 -o "$tmp/$name/classes.dex" "$f" "$fixtures"/common/*.smali
  dexdump -d "$tmp/$name/classes.dex" >"$tmp/$name/dex-code"
  status=0
  python3 "$root/tests/android/check-api-levels.py" --table "$root/tests/android/api24-methods.tsv" --min-sdk 24 \
    "$tmp/$name/dex-code" >"$tmp/$name/log" 2>&1 || status=$?
  if [ "$want" = pass ]; then
    if [ "$status" -eq 0 ]; then echo "check-apk-faults: ok: $name passes"
    else echo "check-apk-faults: FAIL: $name should pass:"; cat "$tmp/$name/log"; failures=$((failures + 1)); fi
  elif [ "$status" -eq 1 ] && grep -qF -- "$want" "$tmp/$name/log"; then
    echo "check-apk-faults: ok: $name is caught"
  else
    echo "check-apk-faults: FAIL: $name: want a failure saying '$want', got status $status:"; cat "$tmp/$name/log"
    failures=$((failures + 1))
  fi
done

# The bundle check: the bundle built last (build/android/work/bundle) with one fault each,
# against the sound APK above; both signed with the throwaway key unless the case says not.
check_aab="$root/tests/android/check-aab.sh"
keytool -genkeypair -keystore "$tmp/other.p12" -storetype PKCS12 -alias other -storepass:file "$tmp/pass" \
  -keypass:file "$tmp/pass" -keyalg RSA -keysize 2048 -validity 1 -dname "CN=Someone else" >/dev/null 2>&1
# name | key (faults, other or none) | shell run in the bundle's folder | the line the check must print
aab_cases=(
  "aab-sound|faults||"
  "aab-unsigned|none||jarsigner -verify"
  "aab-other-key|other||is not the APK's"
  "aab-dex|faults|printf x >>base/dex/classes.dex|classes.dex is not the APK's"
  "aab-dex-flat|faults|mv base/dex/classes.dex base/classes.dex && rmdir base/dex|entries outside the bundle's layout: base/classes.dex"
  "aab-asset|faults|printf x >>base/assets/index.html|the bundle's assets differ from the APK's"
  "aab-no-config|faults|rm BundleConfig.pb|no BundleConfig.pb"
  "aab-target|faults|sed 's/android:targetSdkVersion=\"[0-9]*\"/android:targetSdkVersion=\"30\"/' \"\$work/AndroidManifest.xml\" >m.xml && aapt2 compile --dir \"\$work/res\" -o rf.zip && aapt2 link --proto-format --manifest m.xml -I \"\$framework\" -o m.zip rf.zip && unzip -q -o -p m.zip AndroidManifest.xml >base/manifest/AndroidManifest.xml && rm m.xml m.zip rf.zip|badging differs from the APK's"
)
for c in "${aab_cases[@]}"; do
  IFS='|' read -r name key edit want <<<"$c"
  dir="$tmp/$name"
  mkdir -p "$dir"
  cp -r "$work/bundle" "$dir/bundle"
  [ -z "$edit" ] || (cd "$dir/bundle" && work="$work" framework="$framework" bash -c "$edit")
  (cd "$dir/bundle" && zip -q -r -D -X ../unsigned.aab .)
  if [ "$key" = none ]; then cp "$dir/unsigned.aab" "$dir/heptad.aab"
  else
    jarsigner -keystore "$tmp/$([ "$key" = other ] && echo other || echo key).p12" -storepass:file "$tmp/pass" \
      -signedjar "$dir/heptad.aab" "$dir/unsigned.aab" "$key" >/dev/null 2>&1
  fi
  status=0
  "$check_aab" "$dir/heptad.aab" "$tmp/sound/heptad.apk" >"$dir/log" 2>&1 || status=$?
  if [ -z "$want" ]; then
    if [ "$status" -eq 0 ]; then echo "check-apk-faults: ok: $name passes"
    else echo "check-apk-faults: FAIL: $name should pass:"; grep FAIL "$dir/log"; failures=$((failures + 1)); fi
  elif [ "$status" -ne 0 ] && grep -qF -- "$want" "$dir/log"; then
    echo "check-apk-faults: ok: $name is caught"
  else
    echo "check-apk-faults: FAIL: $name: want a failure saying '$want', got status $status:"; grep FAIL "$dir/log" || true
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
