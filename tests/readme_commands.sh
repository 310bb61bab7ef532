#!/usr/bin/env bash
# Keeps the README true: its first fenced block holds exactly the two set-up commands, and every
# command in the other fenced blocks runs and succeeds, against the programs of this build, in
# an empty folder with an empty home and data directory (so the build tree stays untouched).
#   readme_commands.sh README.md BINDIR
set -euo pipefail
readme=$1
bindir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"

# Block number, then the line, for every line inside a fence.
# Fences may be indented inside a list item; so may the commands.
awk '/^[ \t]*```/ { inside = !inside; if (inside) block++; next }
     inside { sub(/^[ \t]+/, ""); print block "\t" $0 }' \
    "$readme" >"$work/lines"

setup=$(awk -F'\t' '$1 == 1 { print $2 }' "$work/lines")
if [ "$setup" != $'./dev run\n./dev test' ]; then
    echo "README: the first block must hold exactly ./dev run and ./dev test, not:" >&2
    echo "$setup" >&2
    exit 1
fi

count=0
while IFS=$'\t' read -r block line; do
    [ "$block" -gt 1 ] || continue
    case "$line" in '' | '#'*) continue ;; esac
    echo "\$ $line"
    if ! (cd "$work/run" && env -u ZFTOOL_DEVICE ZFTOOL_HOME="$work/data" HOME="$work/home" \
            XDG_CONFIG_HOME="$work/home/.config" PATH="$bindir:$PATH" QT_QPA_PLATFORM=offscreen \
            bash -c "$line" >"$work/out" 2>&1); then
        cat "$work/out" >&2
        echo "README command failed: $line" >&2
        exit 1
    fi
    head -n 5 "$work/out"
    count=$((count + 1))
done <"$work/lines"
[ "$count" -gt 0 ] || { echo "README: no commands found" >&2; exit 1; }
echo "$count README commands ran"
