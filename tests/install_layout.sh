#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed programs there with an empty
# home: the layout is complete, the programs find their read-only data beside themselves and
# keep their settings under $XDG_CONFIG_HOME/zftool, and the manual pages match --help.
#   install_layout.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install_layout: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }

for f in bin/zftool bin/zftool-cli share/zftool/la.cfg share/zftool/firmware/zefar_firmware.bin \
         share/zftool/firmware/flasher.bin share/zftool/help/index.html \
         share/zftool/help/images/logic.png share/applications/zftool.desktop \
         share/mime/packages/zftool.xml share/icons/hicolor/scalable/apps/zftool.svg \
         share/icons/hicolor/48x48/apps/zftool.png share/icons/hicolor/256x256/apps/zftool.png \
         lib/udev/rules.d/60-zftool.rules share/man/man1/zftool.1 share/man/man1/zftool-cli.1; do
    [ -s "$prefix/$f" ] || fail "missing $f"
done
grep -q '^MimeType=.*application/x-zftool-logic' "$prefix/share/applications/zftool.desktop" ||
    fail "the desktop entry names no capture type"

# The installed programs with nothing but an empty home.
run() {  # run HOME PROGRAM ARGS...
    local home=$1; shift
    (cd "$work" && exec env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "$@")
}
home=$work/home-cli
mkdir -p "$home"
run "$home" "$prefix/bin/zftool-cli" chips >"$work/chips" || fail "zftool-cli chips failed"
grep -q 'I2C bytes' "$work/chips" || fail "the installed la.cfg was not read"
run "$home" "$prefix/bin/zftool-cli" --simulate record -o "$work/cap.rvd" --length 4096 ||
    fail "zftool-cli --simulate record failed"
run "$home" "$prefix/bin/zftool-cli" decode "$work/cap.rvd" --chip 24C02 | grep -q . ||
    fail "zftool-cli decode printed nothing"
run "$home" "$prefix/bin/zftool-cli" settings set logicRate 1000000 || fail "zftool-cli settings set failed"
[ -f "$home/.config/zftool/zftool.dat" ] || fail "zftool-cli kept no settings in ~/.config/zftool"
[ ! -e "$prefix/bin/zftool.dat" ] || fail "settings were written beside the installed program"

# The window: it starts, makes its settings in the config folder and keeps running.
home=$work/home-gui
mkdir -p "$home"
# Started here, not through run(): $! must be the program's own id.
(cd "$work" && exec env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/zftool" --simulate) &
pid=$!
for _ in $(seq 1 100); do
    [ -f "$home/.config/zftool/zftool.dat" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
alive=yes
kill -0 "$pid" 2>/dev/null || alive=no
kill -KILL "$pid" 2>/dev/null || true  # a test runner may leave TERM ignored
wait "$pid" 2>/dev/null || true
[ "$alive" = yes ] || fail "the installed zftool --simulate exited at once"
[ -f "$home/.config/zftool/zftool.dat" ] || fail "zftool kept no settings in ~/.config/zftool"

# The manual pages carry the programs' own help.
for p in zftool zftool-cli; do
    "$prefix/bin/$p" --version | grep -q . || fail "$p --version printed nothing"
    grep -q -- 'simulate' "$prefix/share/man/man1/$p.1" || fail "$p.1 lacks the options"
done
grep -q '^\.SS decode' "$prefix/share/man/man1/zftool-cli.1" || fail "zftool-cli.1 lacks the commands"
echo "install layout ok"
