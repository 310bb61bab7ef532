#!/usr/bin/env bash
# Whole-process comparison: the I2C decoder written in HPL (tests/hpl/scripts/i2c_decoder.hpl,
# a READ section run once per sample) through `zftool-cli hpl run`, against `sigrok-cli -P i2c`,
# both over the same 4 M-sample raw capture (100 kHz I2C recorded at 2 MHz, SCL on channel 0,
# SDA on channel 1: the capture the HPL benchmark in hpl_run_bench.cpp builds).
# Usage: bench/hpl_i2c_vs_sigrok.sh [BUILD_DIR [RUNS]]   (run from the source tree's root)
set -euo pipefail
build=${1:-build}
runs=${2:-5}
cli="$build/zftool-cli"
script=tests/hpl/scripts/i2c_decoder.hpl
command -v sigrok-cli >/dev/null || { echo "sigrok-cli is not installed" >&2; exit 1; }
[ -x "$cli" ] || { echo "$cli is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/i2c.raw" <<'EOF'
import sys
n = 4 << 20
s = bytearray()
def put(scl, sda, k=10):
    s.extend(bytes([scl | sda << 1]) * k)
v = 0
while len(s) + 4000 < n:
    put(1, 1, 40); put(1, 0); put(0, 0)
    for byte in range(16):
        for bit in range(7, -2, -1):
            sda = (v >> bit) & 1 if bit >= 0 else 0
            put(0, sda); put(1, sda)
        v = (v * 13 + 7) & 0xFF
    put(0, 0); put(1, 0); put(1, 1, 40)
del s[n:]
s.extend(bytes([3]) * (n - len(s)))
open(sys.argv[1], "wb").write(s)
EOF
mkdir -p "$work/home"

# Median wall-clock seconds of `runs` runs of the command.
median() {
    local times=()
    for ((i = 0; i < runs; ++i)); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        times+=("$(echo "$end - $start" | bc)")
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

hpl=$(median "$cli" --home "$work/home" hpl run "$script" "$work/i2c.raw" --rate 2000000)
sr=$(median sigrok-cli -I binary:numchannels=8:samplerate=2000000 -i "$work/i2c.raw" \
    -P i2c:scl=0:sda=1)
echo "zftool-cli hpl run (HPL I2C decoder in READ): ${hpl} s"
echo "sigrok-cli -P i2c:                            ${sr} s"
echo "ratio: $(echo "scale=1; $sr / $hpl" | bc)x"
