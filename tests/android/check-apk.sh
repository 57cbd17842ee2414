#!/usr/bin/env bash
# Checks the built Android package without a phone: what the platform reads from it (aapt's
# badging and manifest tree), its signature (apksigner: v2 and v3), its code (dexdump: the
# classes and methods, and every framework method the code calls or overrides looked up in
# api24-methods.tsv, the table checked against the Android reference), and the layout the
# platform needs (resources.arsc stored and 4-byte aligned, zipalign -c).
#   usage: tests/android/check-apk.sh [build/android/heptad.apk]
# Prints one line per failed check and exits 1 if any failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
apk=${1:-$root/build/android/heptad.apk}
table="$root/tests/android/api24-methods.tsv"
min_sdk=24
failures=0
fail() { echo "check-apk: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check-apk: ok: $*"; }
[ -f "$apk" ] || { echo "check-apk: $apk not found: run scripts/build-android.sh" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- what the platform and the store read
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt" | head -n1)
IFS=. read -r v_major v_minor v_patch <<<"$version"
code=$((v_major * 10000 + ${v_minor:-0} * 100 + ${v_patch:-0}))
aapt dump badging "$apk" >"$tmp/badging"
expect_line() {  # a line that badging must hold exactly
  if grep -qxF -- "$1" "$tmp/badging"; then pass "badging: $1"; else fail "badging has no line: $1"; fi
}
pkg="package: name='com.korvan.heptad' versionCode='$code' versionName='$version' "
if grep -q "^$pkg" "$tmp/badging"; then pass "badging: $pkg"; else fail "badging has no line starting: $pkg"; fi
expect_line "sdkVersion:'$min_sdk'"
expect_line "targetSdkVersion:'36'"
expect_line "application-label:'Heptad'"
expect_line "launchable-activity: name='com.korvan.heptad.MainActivity'  label='' icon=''"
expect_line "  uses-feature: name='android.hardware.screen.portrait'"
perms=$(sed -n "s/^uses-permission: name='\([^']*\)'.*/\1/p" "$tmp/badging" | sort | tr '\n' ' ')
if [ "$perms" = "android.permission.ACCESS_NETWORK_STATE android.permission.INTERNET android.permission.VIBRATE " ]; then pass "permissions: $perms"
else fail "permissions are '$perms', want ACCESS_NETWORK_STATE, INTERNET and VIBRATE only"; fi
if grep -q "^application-icon-640:'res/mipmap-xxxhdpi-v4/ic_launcher.png'" "$tmp/badging"; then pass "launcher icon up to xxxhdpi"
else fail "no xxxhdpi launcher icon"; fi

# Full screen and portrait, from the compiled manifest: the theme's resource id is the
# framework's full-screen Material theme, the orientation is portrait (1).
framework=$(dpkg -L android-framework-res | grep '/framework-res\.apk$' | head -n1)
aapt dump xmltree "$apk" AndroidManifest.xml >"$tmp/manifest"
theme_id=$(aapt dump resources "$framework" | sed -n 's/^ *spec resource \(0x[0-9a-f]*\) android:style\/Theme.Material.NoActionBar.Fullscreen:.*/\1/p' | head -n1)
if [ -n "$theme_id" ] && grep -q "android:theme(0x01010000)=@$theme_id\$" "$tmp/manifest"; then pass "theme: Theme.Material.NoActionBar.Fullscreen ($theme_id)"
else fail "the application's theme is not Theme.Material.NoActionBar.Fullscreen"; fi
if grep -q 'android:screenOrientation(0x0101001e)=(type 0x10)0x1$' "$tmp/manifest"; then pass "orientation: portrait"
else fail "the activity is not portrait"; fi
# Back through OnBackInvokedCallback (R.attr.enableOnBackInvokedCallback, 0x0101066c, true),
# written in by resource id (platform/android/patch-manifest.py).
if grep -q 'A: android:enableOnBackInvokedCallback(0x0101066c)=(type 0x12)0xffffffff$' "$tmp/manifest"; then pass "enableOnBackInvokedCallback: true"
else fail "the application does not opt in to enableOnBackInvokedCallback"; fi
# The configuration changes the activity handles itself (ActivityInfo.CONFIG_*): locale 0x4,
# keyboard 0x10, keyboardHidden 0x20, navigation 0x40, orientation 0x80, screenLayout 0x100,
# uiMode 0x200, screenSize 0x400, smallestScreenSize 0x800, density 0x1000, layoutDirection
# 0x2000, fontWeightAdjustment 0x10000000, fontScale 0x40000000.
config=$(sed -n 's/.*A: android:configChanges(0x0101001f)=(type 0x11)\(0x[0-9a-f]*\)$/\1/p' "$tmp/manifest" | head -n1)
want_config=$((0x4 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x10000000 | 0x40000000))
if [ -n "$config" ] && [ $((config & want_config)) -eq "$want_config" ]; then pass "configChanges: $config"
else fail "configChanges is '${config:-none}', want every bit of $(printf '0x%x' "$want_config")"; fi

# --- the signature
if apksigner verify --verbose "$apk" >"$tmp/verify" 2>&1; then pass "apksigner verify"; else fail "apksigner verify: $(head -n3 "$tmp/verify")"; fi
for scheme in v2 v3; do
  if grep -q "^Verified using $scheme scheme (APK Signature Scheme $scheme): true" "$tmp/verify"; then pass "signed with scheme $scheme"
  else fail "not verified with scheme $scheme"; fi
done

# --- the layout: resources.arsc stored (not deflated) at a 4-byte boundary, everything aligned
if zipinfo -v "$apk" resources.arsc | grep -q 'compression method: *none (stored)'; then pass "resources.arsc stored"
else fail "resources.arsc is compressed"; fi
if zipalign -c -p 4 "$apk" >/dev/null 2>&1; then pass "zipalign -c -p 4"; else fail "the package is not 4-byte aligned"; fi

# --- the code
unzip -q -o "$apk" classes.dex -d "$tmp"
dexdump "$tmp/classes.dex" >"$tmp/dex"
dexdump -d "$tmp/classes.dex" >"$tmp/dex-code"
# One line per method: class, superclass, section (direct/virtual), name, type, access.
awk '
  /Class descriptor/ { gsub(/\x27/, "", $4); cls = $4 }
  /Superclass/ { gsub(/\x27/, "", $3); sup = $3 }
  /Direct methods/ { sect = "direct" } /Virtual methods/ { sect = "virtual" }
  /Instance fields|Static fields/ { sect = "field" }
  sect != "field" && $1 == "name" { gsub(/\x27/, "", $3); name = $3 }
  sect != "field" && $1 == "type" { gsub(/\x27/, "", $3); type = $3 }
  sect != "field" && $1 == "access" { print cls, sup, sect, name, type, $4 }
' "$tmp/dex" | sort -u >"$tmp/methods"
expect_methods() {  # class superclass methods...
  local cls=$1 sup=$2; shift 2
  local have
  have=$(awk -v c="$cls" '$1 == c { print $4 ":" $5 }' "$tmp/methods" | sort | tr '\n' ' ')
  if ! awk -v c="$cls" -v s="$sup" '$1 == c && $2 == s { found = 1 } END { exit !found }' "$tmp/methods"; then
    fail "class $cls with superclass $sup is not in classes.dex"; return
  fi
  local want
  want=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
  if [ "$have" = "$want" ]; then pass "class $cls: $# methods"; else fail "class $cls has methods [$have], want [$want]"; fi
}
expect_methods Lcom/korvan/heptad/MainActivity\; Landroid/app/Activity\; \
  '<init>:()V' 'onCreate:(Landroid/os/Bundle;)V' 'onPause:()V' 'onResume:()V' 'onDestroy:()V' \
  'onBackPressed:()V' 'onWindowFocusChanged:(Z)V' 'openPage:()V' 'makeWebView:()Landroid/webkit/WebView;' \
  'back:()V' 'pageStarted:()V' 'setScreenAwake:(Z)V' 'insetsChanged:(Landroid/view/WindowInsets;)V' \
  'sendInsets:()V' 'renderGone:(Landroid/webkit/WebView;)Z' 'replaceWebView:(Landroid/webkit/WebView;)V'
expect_methods Lcom/korvan/heptad/PageBridge\; Ljava/lang/Object\; \
  '<init>:(Lcom/korvan/heptad/MainActivity;)V' 'started:()V' 'keepScreenOn:(Z)V'
expect_methods Lcom/korvan/heptad/UiCall\; Ljava/lang/Object\; \
  '<init>:(Lcom/korvan/heptad/MainActivity;IZ)V' 'run:()V'
expect_methods Lcom/korvan/heptad/BackCallback\; Ljava/lang/Object\; \
  '<init>:(Lcom/korvan/heptad/MainActivity;)V' 'onBackInvoked:()V'
expect_methods Lcom/korvan/heptad/InsetsListener\; Ljava/lang/Object\; \
  '<init>:(Lcom/korvan/heptad/MainActivity;)V' \
  'onApplyWindowInsets:(Landroid/view/View;Landroid/view/WindowInsets;)Landroid/view/WindowInsets;'
expect_methods Lcom/korvan/heptad/AssetClient\; Landroid/webkit/WebViewClient\; \
  '<init>:(Landroid/content/Context;Landroid/content/res/AssetManager;)V' 'isOwnOrigin:(Landroid/net/Uri;)Z' \
  'assetPath:(Ljava/lang/String;)Ljava/lang/String;' \
  'shouldInterceptRequest:(Landroid/webkit/WebView;Landroid/webkit/WebResourceRequest;)Landroid/webkit/WebResourceResponse;' \
  'shouldOverrideUrlLoading:(Landroid/webkit/WebView;Landroid/webkit/WebResourceRequest;)Z' \
  'cacheHeaders:()Ljava/util/Map;' \
  'openOutside:(Landroid/content/Context;Landroid/net/Uri;)Z' 'startView:(Landroid/content/Context;Landroid/net/Uri;)Z' \
  'storeWebPage:(Landroid/net/Uri;)Landroid/net/Uri;' \
  'onRenderProcessGone:(Landroid/webkit/WebView;Landroid/webkit/RenderProcessGoneDetail;)Z'
expect_methods Lcom/korvan/heptad/PageLinks\; Ljava/lang/Object\; \
  '<init>:(Landroid/content/Context;)V' 'open:(Ljava/lang/String;)Z'
expect_methods Lcom/korvan/heptad/MimeTypes\; Ljava/lang/Object\; \
  'typeOf:(Ljava/lang/String;)Ljava/lang/String;' 'charsetOf:(Ljava/lang/String;)Ljava/lang/String;'

# The page reaches only the bridge's methods marked @JavascriptInterface (kept at run time).
dexdump -a "$tmp/classes.dex" >"$tmp/dex-annotations"
for cm in PageBridge.started PageBridge.keepScreenOn PageLinks.open; do
  m=${cm#*.}
  if grep -A1 "^Annotations on method #[0-9]* '$m'" "$tmp/dex-annotations" | grep -q 'VISIBILITY_RUNTIME Landroid/webkit/JavascriptInterface;'; then
    pass "$cm is a JavaScript interface"
  else fail "$cm is not marked @JavascriptInterface (runtime)"; fi
done

# Framework methods, fields and classes by API level (check-api-levels.py): every call and
# override looked up in the table, and each one above minSdkVersion reached only where the code
# has tested Build.VERSION.SDK_INT for its level; no other framework field read.
levels_status=0
python3 "$root/tests/android/check-api-levels.py" --table "$table" --min-sdk "$min_sdk" "$tmp/dex-code" \
  >"$tmp/levels" 2>&1 || levels_status=$?
while IFS= read -r line; do
  case "$line" in ok:*) pass "api levels: ${line#ok: }" ;; *) fail "$line" ;; esac
done <"$tmp/levels"
if [ "$levels_status" -gt 1 ] || { [ "$levels_status" -eq 0 ] && ! grep -q '^ok:' "$tmp/levels"; }; then
  fail "check-api-levels.py did not finish (status $levels_status)"
fi

# The page's address and the back key's script, as the code holds them, for the browser run.
grep -o '"https://appassets.androidplatform.net/[^"]*"' "$tmp/dex-code" | head -n1 | tr -d '"' >"$(dirname "$apk")/start-url.txt" || true
sed -n 's/.*const-string[^"]*"\(window.dispatchEvent(.*)\);\?".*/\1/p' "$tmp/dex-code" | head -n1 >"$(dirname "$apk")/back-script.js" || true
# The asset answers' ETag, as the code holds it, for the browser run's stand-in host; the build
# must have written its tag in.
sed -n 's/.*const-string [^"]*""\([0-9a-f]*\)"" .*/\1/p' "$tmp/dex-code" | head -n1 >"$(dirname "$apk")/build-tag.txt" || true
if grep -qx '[0-9a-f]\{16\}' "$(dirname "$apk")/build-tag.txt"; then pass "assets answered with the build tag $(cat "$(dirname "$apk")/build-tag.txt")"
else fail "the code holds no build tag for its assets' ETag (found '$(cat "$(dirname "$apk")/build-tag.txt")')"; fi
# The page's links leave through the activity's own opener, by the name the page looks for.
if grep -q 'const-string [^"]*"HeptadLinks"' "$tmp/dex-code"; then pass "the page's link opener is named HeptadLinks"
else fail "no JavaScript interface named HeptadLinks"; fi
sed -n 's/.*const-string[^"]*"\((function(p){var r=window.devicePixelRatio.*(\[\)".*/\1/p' "$tmp/dex-code" | head -n1 >"$(dirname "$apk")/insets-script-start.js" || true
[ -s "$(dirname "$apk")/insets-script-start.js" ] || fail "the code holds no insets script"
[ -s "$(dirname "$apk")/start-url.txt" ] || fail "the code holds no start address on https://appassets.androidplatform.net/"
[ -s "$(dirname "$apk")/back-script.js" ] || fail "the code holds no back-key script"

if [ "$failures" -gt 0 ]; then echo "check-apk: $failures checks failed" >&2; exit 1; fi
echo "check-apk: all checks passed ($(wc -c <"$apk") bytes)"
