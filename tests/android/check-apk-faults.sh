#!/usr/bin/env bash
# Shows that check-apk.sh catches the faults it is there for: it rebuilds the package built last
# (build/android/work) with one fault each and expects the check to fail with the right line.
#   usage: tests/android/check-apk-faults.sh     (after scripts/build-android.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/android"
work="$out/work"
check="$root/tests/android/check-apk.sh"
[ -f "$work/unaligned.apk" ] && [ -d "$work/smali" ] || { echo "check-apk-faults: run scripts/build-android.sh first" >&2; exit 1; }
[ -f "$out/debug.keystore.pass" ] || { echo "check-apk-faults: needs the debug key of scripts/build-android.sh" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# package NAME [sign|nosign] [stored|deflated]: the built package with $tmp/NAME/smali as its code.
package() {
  local dir="$tmp/$1"
  cp "$work/unaligned.apk" "$dir/unaligned.apk"
  smali assemble --api 24 -o "$dir/classes.dex" "$dir"/smali/*.smali
  (cd "$dir" && zip -q unaligned.apk classes.dex)
  if [ "$3" = deflated ]; then
    (cd "$dir" && unzip -q unaligned.apk resources.arsc && zip -q -d unaligned.apk resources.arsc && zip -q -9 unaligned.apk resources.arsc)
  fi
  zipalign -f -p 4 "$dir/unaligned.apk" "$dir/aligned.apk"
  if [ "$2" = sign ]; then
    apksigner sign --ks "$out/debug.keystore" --ks-key-alias heptad-debug --ks-pass "file:$out/debug.keystore.pass" \
      --min-sdk-version 24 --v1-signing-enabled false --out "$dir/heptad.apk" "$dir/aligned.apk"
  else
    cp "$dir/aligned.apk" "$dir/heptad.apk"
  fi
}

# name | signing | resources.arsc | edit (sed on AssetClient.smali) | the line the check must print
cases=(
  "sound|sign|stored||"
  "override-typo|sign|stored|s#shouldOverrideUrlLoading(Landroid/webkit/WebView;Landroid/webkit/WebResourceRequest;)Z#shouldOverrideUrlLoading(Landroid/webkit/WebView;Ljava/lang/String;)Z#|framework method Landroid/webkit/WebViewClient;.shouldOverrideUrlLoading:(Landroid/webkit/WebView;Ljava/lang/String;)Z is not in"
  # WebView.getWebViewClient came with API 26: not in the table, so not allowed.
  "newer-api|sign|stored|s#invoke-interface {p2}, Landroid/webkit/WebResourceRequest;->getUrl()Landroid/net/Uri;#invoke-virtual {p1}, Landroid/webkit/WebView;->getWebViewClient()Landroid/webkit/WebViewClient;\n    invoke-interface {p2}, Landroid/webkit/WebResourceRequest;->getUrl()Landroid/net/Uri;#|framework method Landroid/webkit/WebView;.getWebViewClient:()Landroid/webkit/WebViewClient; is not in"
  "own-missing|sign|stored|s#AssetClient;->assetPath(#AssetClient;->assetName(#|which the package does not define"
  "unsigned|nosign|stored||not verified with scheme v2"
  "arsc-deflated|sign|deflated||resources.arsc is compressed"
)
failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r name signing arsc edit want <<<"$c"
  mkdir -p "$tmp/$name/smali"
  cp "$work"/smali/*.smali "$tmp/$name/smali/"
  [ -z "$edit" ] || sed -i "$edit" "$tmp/$name/smali/AssetClient.smali"
  package "$name" "$signing" "$arsc"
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
[ "$failures" -eq 0 ] || exit 1
