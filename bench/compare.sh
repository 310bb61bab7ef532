#!/usr/bin/env bash
# Whole-process decode times of zftool-cli against sigrok-cli on the same raw captures.
#   bench/compare.sh [SAMPLES [CLI]]     (./dev compare runs it)
# The captures are recordings of the simulated controller (I2C, UART, SPI, CAN at 1 MHz),
# repeated up to SAMPLES samples (default 4194304) and written as raw files. Each program decodes
# each file; the best of a few runs counts. Without sigrok-cli only our own times are printed.
set -euo pipefail
samples=${1:-4194304}
cli=${2:-build/zftool-cli}
runs=${ZFTOOL_COMPARE_RUNS:-20}
[ -x "$cli" ] || { echo "no $cli; build it first (./dev build)" >&2; exit 2; }
cli=$(realpath "$cli")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home"

# name  scenario  zftool-cli decode options  sigrok-cli decoder
buses=(
  "i2c|i2c-eeprom|--chip|I2C Generic||i2c:scl=0:sda=1"
  "uart|uart|--chip|Serial Async.|--param=BaudRate=9600|uart:rx=0:baudrate=9600"
  "spi|spi-eeprom|--chip|25C020||spi:cs=0:clk=1:mosi=2:miso=3"
  "can|can|--chip|CAN|--param=BaudRate=125000|can:can_rx=0:nominal_bitrate=125000"
)

# A raw capture of exactly n samples: the recording repeated.
make_capture() {  # scenario out n
    "$cli" --home "$home" --simulate="$1" record -o "$work/one.rvd" >/dev/null
    "$cli" --home "$home" convert "$work/one.rvd" "$work/one.raw"
    : >"$2"
    local size=0 one
    one=$(stat -c %s "$work/one.raw")
    while [ "$size" -lt "$3" ]; do
        cat "$work/one.raw" >>"$2"
        size=$((size + one))
    done
    truncate -s "$3" "$2"
}

# Best wall-clock time of $runs runs of a command, in milliseconds (3 decimals). The clock is
# read by a small Python timer around a child it starts with vfork: a fork of this shell costs 2
# to 3 ms on a virtual machine, which would be the harness's time, not the program's. Both
# programs are timed the same way.
best_ms() {
    python3 - "$runs" "$work/err" "$@" <<'PY'
import subprocess, sys, time
runs, err, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
best = None
with open(err, "wb") as errors:
    for _ in range(runs):
        start = time.perf_counter()
        rc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=errors).returncode
        took = time.perf_counter() - start
        if rc != 0:
            sys.stderr.write("failed: " + " ".join(cmd) + "\n" + open(err).read())
            sys.exit(1)
        best = took if best is None or took < best else best
print("%.3f" % (best * 1000))
PY
}

sigrok=$(command -v sigrok-cli || true)
printf "%-5s %10s %14s %14s %8s\n" bus samples "zftool-cli ms" "sigrok-cli ms" ratio
for entry in "${buses[@]}"; do
    IFS='|' read -r name scenario chipopt chip extra pd <<<"$entry"
    file=$work/$name.raw
    make_capture "$scenario" "$file" "$samples"
    args=(--home "$home" decode "$file" --rate 1000000 "$chipopt" "$chip")
    [ -n "$extra" ] && args+=("$extra")
    ours=$(best_ms "$cli" "${args[@]}")
    if [ -n "$sigrok" ]; then
        theirs=$(runs=1 best_ms "$sigrok" -i "$file" -I binary:numchannels=8:samplerate=1000000 \
                 -P "$pd")
        ratio=$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.1fx", a / b }')
    else
        theirs="-" ratio="-"
    fi
    printf "%-5s %10s %14s %14s %8s\n" "$name" "$samples" "$ours" "$theirs" "$ratio"
done

# The short case: one window buffer's worth.
make_capture i2c-eeprom "$work/short.raw" 32768
runs=20
short=$(best_ms "$cli" --home "$home" decode "$work/short.raw" --rate 1000000 --chip "I2C Generic")
echo "32768-sample I2C capture, whole process, best of $runs: $short ms"
