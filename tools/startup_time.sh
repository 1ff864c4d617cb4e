#!/usr/bin/env bash
# Start-up of the window with a project, as a whole process: `murafel FILE` with
# MURAFEL_MEDIR=pintado, which ends the process once the canvas is first painted and prints the
# time from its start. Each run opens the file into a fresh data folder (the container unpacked
# into the working area, as on a first open); with --warm the working copy of an earlier run is
# kept, as when a project is opened again. Prints every run, then min / median / max of the
# window's own figure and of the whole process's wall time, and the machine's load.
#
#   tools/startup_time.sh [--warm] PROJECT.murafel [RUNS]
#
# bench/make_large_project writes a 40 MB project. Runs under one Xvfb server of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

WARM=0
if [[ "${1:-}" == "--warm" ]]; then
  WARM=1
  shift
fi
PROJECT="$(realpath "${1:?uso: tools/startup_time.sh [--warm] PROYECTO.murafel [VECES]}")"
RUNS="${2:-5}"
BUILD="${MURAFEL_BUILD_DIR:-build}"
APP="$(pwd)/$BUILD/src/app/murafel"
WORK="$(mktemp -d)"
trap 'kill "$XVFB" 2>/dev/null || true; rm -rf "$WORK"' EXIT

# A display number no one holds.
DISPLAY_NUMBER=$((100 + RANDOM % 800))
while [[ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" || -e "/tmp/.X$DISPLAY_NUMBER-lock" ]]; do
  DISPLAY_NUMBER=$((DISPLAY_NUMBER + 1))
done
Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 50); do
  [[ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ]] && break
  sleep 0.1
done
export DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb MURAFEL_MEDIR=pintado
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

spread() {
  sort -g | awk '{ v[NR] = $1 } END { printf "min %s  mediana %s  max %s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg)"
window=() wall=()
for ((i = 1; i <= RUNS; i++)); do
  if [[ $WARM == 0 || $i == 1 ]]; then
    rm -rf "$WORK/datos"
    mkdir -p "$WORK/datos"
  fi
  export MURAFEL_DATA_DIR="$WORK/datos"
  start=$EPOCHREALTIME
  line="$("$APP" "$PROJECT" 2>&1 >/dev/null | grep '^medida' || true)"
  end=$EPOCHREALTIME
  [[ -n "$line" ]] || { echo "la ejecución $i no pintó el lienzo" >&2; exit 1; }
  ms="$(sed -E 's/.*ms=([0-9]+).*/\1/' <<<"$line")"
  total="$(echo "($end - $start) * 1000" | bc -l | cut -d. -f1)"
  echo "ejecución $i: $line  proceso_ms=$total"
  window+=("$ms")
  wall+=("$total")
done
echo "pintado (ms desde main):  $(printf '%s\n' "${window[@]}" | spread)"
echo "proceso entero (ms):      $(printf '%s\n' "${wall[@]}" | spread)"
echo "carga antes: $LOAD_BEFORE  después: $(cut -d' ' -f1-3 /proc/loadavg)  ($(nproc) núcleos)"
