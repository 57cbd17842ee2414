#!/usr/bin/env bash
# Keeps the folders' include directions as they are: a folder includes only the folders its
# line below allows, and only platform/ names the window, audio, network, image and browser
# libraries. Prints every include that breaks a rule, with its file and line, and fails when
# there is one.
#
#   scripts/check-includes.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The layers, lowest first, written down once: a layer includes itself and the layers on the
# lines above it, never one below (folders on one line stand side by side and include neither
# each other). An entry may name one folder inside another (platform/files: the atomic file
# writer that the save files and the video cache share with the preferences).
layers='
engine
ports
platform/files vast
shell
services
progression
board
scenes
app
'
# Beside the layers: the platform implements the engine's and the ports' interfaces, and only
# the app, which wires it to the game, includes it.
beside='
platform: engine ports vast
platform/video: engine platform/audio
app: platform
'
# tests/, bench/ and fuzz/ may include anything.
rules=$(printf '%s\n' "$layers" | awk -v extra="$beside" '
    NF {
        for (i = 1; i <= NF; i++) allowed[$i] = below
        for (i = 1; i <= NF; i++) below = below " " $i
        order[++n] = $0
    }
    END {
        m = split(extra, lines, "\n")
        for (i = 1; i <= m; i++) {
            if (split(lines[i], kv, ":") < 2) continue
            if (!(kv[1] in allowed)) allowed[kv[1]] = ""
            allowed[kv[1]] = allowed[kv[1]] " " kv[2]
        }
        for (f in allowed) print f ":" allowed[f]
    }')
# Libraries only the platform layer knows.
platform_libs='GLFW/|AL/|curl/|emscripten|png\.h|jpeglib\.h|GLES2/|GLES3/|libav[a-z]*/|libsw[a-z]*/'

status=0
# Every quoted include of the game's folders as "file:line:text", checked against the rules in
# one pass.
if ! grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' \
        $(printf '%s\n' "$rules" | awk -F: 'NF { print $1 }') --include='*.h' --include='*.cpp' |
    awk -v rules="$rules" '
        BEGIN {
            n = split(rules, lines, "\n")
            for (i = 1; i <= n; i++) {
                if (split(lines[i], kv, ":") < 1 || kv[1] == "") continue
                allowed[kv[1]] = " " kv[1] " " kv[2] " "
            }
        }
        {
            file = $0; sub(/:.*/, "", file)
            rest = substr($0, length(file) + 2); line = rest; sub(/:.*/, "", line)
            target = rest; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
            folder = file; sub(/\/.*/, "", folder)
            # a folder inside another with a line of its own keeps to that line
            inner = file; sub(/\/[^\/]*$/, "", inner)
            if (inner in allowed) folder = inner
            top = target; sub(/\/.*/, "", top)
            sub2 = target; sub(/\/[^\/]*$/, "", sub2)
            if (index(allowed[folder], " " top " ") || index(allowed[folder], " " sub2 " ")) next
            printf "%s:%s: %s/ may not include %s\n", file, line, folder, target
            bad = 1
        }
        END { exit bad }'; then
    status=1
fi

while IFS=: read -r file line text; do
    case "$file" in platform/*) continue ;; esac
    echo "$file:$line: only platform/ includes $(printf '%s' "$text" | sed -E 's/.*<([^>]+)>.*/\1/')"
    status=1
done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($platform_libs)" \
    engine ports board progression shell services vast scenes app --include='*.h' --include='*.cpp' || true)

# The engine opens no files itself: the files it has written (the log, the preferences) are
# the platform's, behind the engine's interfaces (platform/files, platform/desktop).
while IFS=: read -r file line text; do
    echo "$file:$line: engine/ keeps no OS file code ($(printf '%s' "$text" | sed -E 's/.*<([^>]+)>.*/\1/')); platform/ does"
    status=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(fcntl\.h|unistd\.h|sys/stat\.h|sys/file\.h|dirent\.h|fstream)>' \
    engine --include='*.h' --include='*.cpp' || true)

[ "$status" -eq 0 ] && echo "include directions: ok"
exit "$status"
