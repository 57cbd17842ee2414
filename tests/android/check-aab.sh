#!/usr/bin/env bash
# Checks the app bundle beside the APK without the store's tools: its layout (one base module
# as the bundle format lays it out, BundleConfig.pb at the top), its BundleConfig decoded, its
# protobuf manifest and resource table decoded by aapt2 and read as the platform would read the
# APK's (the same badging, the same manifest attributes), its code and assets byte for byte the
# APK's, and its JAR signature by the APK's own key.
#   usage: tests/android/check-aab.sh [build/android/heptad.aab [build/android/heptad.apk]]
# Prints one line per failed check and exits 1 if any failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
aab=${1:-$root/build/android/heptad.aab}
apk=${2:-$(dirname "$aab")/heptad.apk}
failures=0
fail() { echo "check-aab: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "check-aab: ok: $*"; }
for f in "$aab" "$apk"; do
  [ -f "$f" ] || { echo "check-aab: $f not found: run scripts/build-android.sh" >&2; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- the layout
zipinfo -1 "$aab" >"$tmp/entries"
bad=$(grep -vE '^(BundleConfig\.pb|META-INF/[^/]+|base/(manifest/AndroidManifest\.xml|dex/classes[0-9]*\.dex|res/.+|assets/.+|root/.+|lib/.+|resources\.pb|assets\.pb|native\.pb))$' "$tmp/entries" || true)
if [ -z "$bad" ]; then pass "every entry in the bundle's layout"; else fail "entries outside the bundle's layout: $(echo $bad)"; fi
for want in BundleConfig.pb base/manifest/AndroidManifest.xml base/resources.pb base/dex/classes.dex; do
  if grep -qxF "$want" "$tmp/entries"; then pass "has $want"; else fail "no $want"; fi
done
if [ -z "$(sort "$tmp/entries" | uniq -d)" ]; then pass "no entry twice"; else fail "entries twice: $(sort "$tmp/entries" | uniq -d | tr '\n' ' ')"; fi
mkdir -p "$tmp/aab" "$tmp/apk"
unzip -q "$aab" -d "$tmp/aab"
unzip -q "$apk" -d "$tmp/apk"

# --- BundleConfig.pb: the protobuf message decoded field by field (no protoc here).
config=$(python3 - "$tmp/aab/BundleConfig.pb" <<'EOF'
import sys
data = open(sys.argv[1], "rb").read()
def fields(buf):
    i = 0
    while i < len(buf):
        def varint():
            nonlocal i
            n = shift = 0
            while True:
                b = buf[i]; i += 1
                n |= (b & 0x7F) << shift; shift += 7
                if not b & 0x80:
                    return n
        key = varint(); number, wire = key >> 3, key & 7
        if wire == 0:
            yield number, varint()
        elif wire == 2:
            n = varint(); yield number, buf[i:i + n]; i += n
        else:
            raise SystemExit(f"wire type {wire} not expected in BundleConfig")
try:
    top = dict(fields(data))
    bundletool = dict(fields(top.get(1, b"")))
    print("bundletool.version=" + bundletool.get(2, b"").decode())
    print("fields=" + ",".join(str(n) for n, _ in fields(data)))
except (IndexError, UnicodeDecodeError, SystemExit) as e:
    print(f"undecodable: {e}")
EOF
)
if grep -qE '^bundletool\.version=[0-9]+\.[0-9]+\.[0-9]+$' <<<"$config"; then pass "BundleConfig.pb: $(echo $config)"
else fail "BundleConfig.pb has no bundletool version: $(echo $config)"; fi

# --- the manifest and resources: the base module as an APK-shaped zip, for aapt2 to read.
mkdir -p "$tmp/module"
cp "$tmp/aab/base/manifest/AndroidManifest.xml" "$tmp/aab/base/resources.pb" "$tmp/module/"
cp -r "$tmp/aab/base/res" "$tmp/module/"
(cd "$tmp/module" && zip -q -r ../module.zip .)
if aapt2 dump badging "$tmp/module.zip" >"$tmp/aab-badging" 2>"$tmp/aab-badging.err"; then
  pass "aapt2 decodes the protobuf manifest and resource table"
else
  fail "aapt2 cannot read the bundle's manifest: $(head -n2 "$tmp/aab-badging.err")"
fi
aapt2 dump badging "$apk" >"$tmp/apk-badging"
if diff "$tmp/apk-badging" "$tmp/aab-badging" >"$tmp/badging.diff"; then pass "badging: the bundle's is the APK's ($(wc -l <"$tmp/apk-badging") lines)"
else fail "badging differs from the APK's: $(head -n6 "$tmp/badging.diff" | tr '\n' ' ')"; fi
for what in "^package: name='[^']*' versionCode='[^']*' versionName='[^']*'" "^sdkVersion:'[0-9]*'" "^targetSdkVersion:'[0-9]*'"; do
  line=$(grep -o "$what" "$tmp/aab-badging" || true)
  if [ -n "$line" ] && grep -q "^$line" "$tmp/apk-badging"; then pass "bundle: $line"; else fail "the bundle has no '$what' line equal to the APK's"; fi
done
# Every element and attribute of the manifest, with its value where both tools write it alike
# (resource references are names in one and ids in the other: only the attribute is compared).
manifest_attrs() {
  aapt2 dump xmltree --file AndroidManifest.xml "$1" | awk '
    /^ *E: / { depth = index($0, "E:"); path[depth] = $2; cur = ""
               for (d = 1; d <= depth; d++) if (d in path) cur = cur "/" path[d]
               for (d = depth + 1; d <= 200; d++) delete path[d]; next }
    /^ *A: / { sub(/^ *A: /, ""); sub(/ \(Raw: .*\)$/, ""); if ($0 ~ /=@/) sub(/=@.*/, "=@ref"); print cur " " $0 }'
}
manifest_attrs "$apk" | sort >"$tmp/apk-manifest"
manifest_attrs "$tmp/module.zip" | sort >"$tmp/aab-manifest"
if [ -s "$tmp/apk-manifest" ] && diff "$tmp/apk-manifest" "$tmp/aab-manifest" >"$tmp/manifest.diff"; then
  pass "manifest: the same $(wc -l <"$tmp/apk-manifest") attributes as the APK's"
else fail "the bundle's manifest differs from the APK's: $(head -n6 "$tmp/manifest.diff" | tr '\n' ' ')"; fi

# --- the code, assets and resource files: the APK's
if cmp -s "$tmp/aab/base/dex/classes.dex" "$tmp/apk/classes.dex"; then pass "classes.dex is the APK's"
else fail "the bundle's classes.dex is not the APK's"; fi
(cd "$tmp/apk/assets" && find . -type f -exec sha256sum {} + | sort -k2) >"$tmp/apk-assets"
(cd "$tmp/aab/base/assets" && find . -type f -exec sha256sum {} + | sort -k2) >"$tmp/aab-assets"
if [ -s "$tmp/apk-assets" ] && cmp -s "$tmp/apk-assets" "$tmp/aab-assets"; then pass "assets: the APK's $(wc -l <"$tmp/apk-assets") files, byte for byte"
else fail "the bundle's assets differ from the APK's: $(diff "$tmp/apk-assets" "$tmp/aab-assets" | head -n4 | tr '\n' ' ')"; fi
(cd "$tmp/apk" && find res -type f | sort) >"$tmp/apk-res"
(cd "$tmp/aab/base" && find res -type f | sort) >"$tmp/aab-res"
if [ -s "$tmp/apk-res" ] && cmp -s "$tmp/apk-res" "$tmp/aab-res"; then pass "res: the APK's $(wc -l <"$tmp/apk-res") files"
else fail "the bundle's res/ files differ from the APK's: $(diff "$tmp/apk-res" "$tmp/aab-res" | head -n4 | tr '\n' ' ')"; fi

# --- the signature: a JAR signature over every entry, by the key that signed the APK. A
# self-signed upload key is what the store expects, so no certificate chain is asked for.
if jarsigner -verify -verbose "$aab" >"$tmp/jar-verify" 2>&1 && grep -q '^jar verified\.' "$tmp/jar-verify"; then
  pass "jarsigner -verify"
else fail "jarsigner -verify: $(grep -iE 'error|unsigned|not' "$tmp/jar-verify" | head -n3 | tr '\n' ' ')"; fi
unsigned=$(grep -E '^[a-z]* +[0-9]+ .* (BundleConfig\.pb|base/.*)$' "$tmp/jar-verify" | grep -vE '^sm' || true)
signed=$(grep -cE '^sm +[0-9]+ .* (BundleConfig\.pb|base/.*)$' "$tmp/jar-verify" || true)
if [ -z "$unsigned" ] && [ "$signed" -eq "$(grep -cvE '^META-INF/' "$tmp/entries")" ]; then pass "every entry signed ($signed)"
else fail "entries not covered by the signature: $(echo $unsigned | head -c 300)"; fi
apk_cert=$(apksigner verify --print-certs "$apk" | sed -n 's/^Signer #1 certificate SHA-256 digest: //p' | tr -d ':' | tr 'A-F' 'a-f')
aab_cert=$(keytool -printcert -jarfile "$aab" | sed -n 's/^[[:space:]]*SHA256: //p' | head -n1 | tr -d ':' | tr 'A-F' 'a-f')
if [ -n "$apk_cert" ] && [ "$apk_cert" = "$aab_cert" ]; then pass "signed by the APK's key (SHA-256 ${apk_cert:0:16}...)"
else fail "the bundle's signer ($aab_cert) is not the APK's ($apk_cert)"; fi

if [ "$failures" -gt 0 ]; then echo "check-aab: $failures checks failed" >&2; exit 1; fi
echo "check-aab: all checks passed ($(wc -c <"$aab") bytes)"
