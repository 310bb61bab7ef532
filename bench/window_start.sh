#!/usr/bin/env bash
# The window's start under Xvfb: when each start-up step ends, the first paint, and the resident
# memory at rest.
#   bench/window_start.sh [RUNS [CAPTURE]]
# RUNS starts (default 5) on a fresh data directory each, with the simulated controller; CAPTURE,
# when given, is opened at start (as from a file manager). Needs xvfb-run (package xvfb).
set -euo pipefail
runs=${1:-5}
capture=${2:-}
gui=${ZFTOOL_GUI_PATH:-build/zftool}
[ -x "$gui" ] || { echo "no $gui; build it first (./dev build)" >&2; exit 2; }
gui=$(realpath "$gui")
[ -n "$capture" ] && capture=$(realpath "$capture")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/one.sh" <<'INNER'
#!/usr/bin/env bash
# One start inside the X server: prints the steps as milliseconds since the exec, the CPU
# milliseconds the process used up to its first paint (less sensitive to other load), then the
# resident memory one second after the start ended (the controller opened after the first paint
# and the page started: step "started").
gui=$1 home=$2 capture=$3
log=$home/trace.log
t0=$(date +%s%N)
ZFTOOL_TRACE_START=1 "$gui" --home "$home" --simulate ${capture:+"$capture"} 2>"$log" &
pid=$!
for _ in $(seq 200); do grep -q "^start painted" "$log" 2>/dev/null && break; sleep 0.05; done
for _ in $(seq 40); do grep -q "^start started" "$log" 2>/dev/null && break; sleep 0.05; done
sleep 1
rss=$(awk '/^VmRSS/ { print $2 }' /proc/$pid/status)
kill $pid; wait $pid 2>/dev/null || true
awk -v t0="$t0" '/^start / { printf "%s=%.1f ", $2, ($3 - t0) / 1e6 }
    /^start painted/ && NF > 3 { cpu = sprintf("cpu_to_paint=%.1f ", $4 / 1e6) }
    END { printf "%s", cpu }' "$log"
echo "rss_kb=$rss"
INNER
chmod +x "$work/one.sh"

for ((n = 0; n < runs; n++)); do
    home=$work/home$n
    mkdir -p "$home"
    xvfb-run -a -s "-screen 0 1280x800x24" "$work/one.sh" "$gui" "$home" "$capture"
done
