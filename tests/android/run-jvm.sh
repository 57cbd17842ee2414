#!/usr/bin/env bash
# Runs the package's own activity code on the JVM: the APK's classes.dex translated to JVM
# classes by enjarify, driven through the framework stand-ins in tests/android/jvm under
# `java -Xverify:all` (lifecycle, focus, back, configuration changes, every request and
# navigation case). Then a control run with one stand-in of the wrong type, which the
# verifier must reject, so a green run means the package's code was checked against the
# stand-ins' types. Takes seconds.
#   usage: tests/android/run-jvm.sh [--only CASE-NAME-PREFIX]     (after scripts/build-android.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tests/android/jvm"
apk="$root/build/android/heptad.apk"
[ -f "$apk" ] || { echo "run-jvm: $apk is missing: run scripts/build-android.sh first" >&2; exit 1; }
for tool in enjarify dexdump javac java aapt unzip; do
  command -v "$tool" >/dev/null || { echo "run-jvm: $tool is missing (scripts/install-android-deps.sh installs it)" >&2; exit 1; }
done
only=()
if [ "${1:-}" = --only ]; then only=(--only "${2:?a case name prefix}"); fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/apk" "$tmp/stubs" "$tmp/driver" "$tmp/control"
unzip -q "$apk" -d "$tmp/apk"

# The dex as JVM classes. enjarify keeps going past a class it cannot translate: that is a failure here.
PYTHON=/usr/bin/python3 enjarify "$tmp/apk/classes.dex" -o "$tmp/app.jar" -f >"$tmp/enjarify.log" 2>&1 ||
  { cat "$tmp/enjarify.log" >&2; exit 1; }
grep -q ' 0 classes had errors' "$tmp/enjarify.log" || { cat "$tmp/enjarify.log" >&2; echo "run-jvm: enjarify could not translate every class" >&2; exit 1; }

# Every framework class and member the dex names (calls, fields, super classes, interfaces), for
# the check that each has a stand-in.
dexdump -d "$tmp/apk/classes.dex" >"$tmp/dexdump.txt"
{
  grep -oE 'L(android|dalvik)/[A-Za-z0-9_/$]+;(\.[A-Za-z0-9_<>$]+:[^ ]+)?' "$tmp/dexdump.txt" || true
} | sort -u >"$tmp/refs.txt"

# The methods marked @JavascriptInterface (kept for the runtime), which are all a page can call on
# an interface object; enjarify does not carry annotations over.
dexdump -a "$tmp/apk/classes.dex" | awk '
  /^Annotations on method #/ { m = $0; sub(/^[^\x27]*\x27/, "", m); sub(/\x27.*$/, "", m) }
  /VISIBILITY_RUNTIME Landroid\/webkit\/JavascriptInterface;/ { pending[m] = 1 }
  /Class descriptor/ { c = $0; sub(/^[^\x27]*\x27L/, "", c); sub(/;\x27.*$/, "", c); gsub(/\//, ".", c)
                       for (k in pending) print c "." k; delete pending }' | sort >"$tmp/js-methods.txt"

# The manifest values the system acts on.
xml=$(aapt dump xmltree "$apk" AndroidManifest.xml)
attr() { sed -n "s/.*android:$1([^)]*)=(type 0x[0-9a-f]*)\(0x[0-9a-f]*\).*/\1/p" <<<"$xml" | head -n1; }
target=$(attr targetSdkVersion); config=$(attr configChanges); opt=$(attr enableOnBackInvokedCallback)
[ -n "$target" ] || { echo "run-jvm: no targetSdkVersion in the manifest" >&2; exit 1; }
case "$opt" in "") back_opt= ;; 0x0) back_opt=false ;; *) back_opt=true ;; esac
# The build tag the assets' ETag carries (written into the code by the build).
tag=$(sed -n 's/.*const-string [^"]*""\([0-9a-f]*\)"" .*/\1/p' "$tmp/dexdump.txt" | head -n1)
props=(-Dheptad.targetSdk=$((target)) -Dheptad.configChanges=$((${config:-0})) -Dheptad.backOptIn="$back_opt" -Dheptad.buildTag="$tag")

javac -Xlint:all,-serial -Werror -d "$tmp/stubs" $(find "$here/stubs" -name '*.java')
javac -Xlint:all,-serial -Werror -cp "$tmp/stubs:$tmp/app.jar" -d "$tmp/driver" $(find "$here/driver" -name '*.java')

cp=(-cp "$tmp/stubs:$tmp/app.jar:$tmp/driver")
run=(heptad.jvm.ActivityRun --apk "$tmp/apk" --refs "$tmp/refs.txt" --mime "$root/platform/android/mime-types.tsv" --js-methods "$tmp/js-methods.txt")
echo "== the activity's dex on the JVM (java -Xverify:all, target API $((target)))"
java -Xverify:all "${props[@]}" "${cp[@]}" "${run[@]}" "${only[@]}"

# The control: the same run with a WebView stand-in that is not a View. The package hands its
# WebView to setContentView(View), so the verifier must refuse the activity class. Without
# verification the same run gets past that point, which shows it was the verifier that refused.
sed -e 's/extends android.widget.AbsoluteLayout //' -e 's/^    super("WebView", context);$//' \
  "$here/stubs/android/webkit/WebView.java" >"$tmp/control/WebView.java"
grep -q 'class WebView {' "$tmp/control/WebView.java" || { echo "run-jvm: the control WebView was not made" >&2; exit 1; }
javac -nowarn -cp "$tmp/stubs" -d "$tmp/control" "$tmp/control/WebView.java"
control_cp=(-cp "$tmp/control:$tmp/stubs:$tmp/app.jar:$tmp/driver")
control_case=(--only "onCreate on API 24")
if java -Xverify:all "${props[@]}" "${control_cp[@]}" "${run[@]}" "${control_case[@]}" >"$tmp/control.log" 2>&1; then
  cat "$tmp/control.log" >&2; echo "run-jvm: control: a WebView that is not a View was accepted" >&2; exit 1
fi
grep -q 'java.lang.VerifyError' "$tmp/control.log" || { cat "$tmp/control.log" >&2; echo "run-jvm: control: failed, but not with a VerifyError" >&2; exit 1; }
java -XX:-BytecodeVerificationRemote "${props[@]}" "${control_cp[@]}" "${run[@]}" "${control_case[@]}" >"$tmp/control-off.log" 2>&1 || true
if grep -q 'java.lang.VerifyError' "$tmp/control-off.log"; then
  cat "$tmp/control-off.log" >&2; echo "run-jvm: control: a VerifyError even without verification" >&2; exit 1
fi
echo "ok: control: the verifier rejects the activity against a WebView that is not a View ($(grep -o 'java.lang.VerifyError.*' "$tmp/control.log" | head -n1 | cut -c1-160))"
