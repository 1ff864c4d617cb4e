#!/usr/bin/env bash
# Whole commands side by side with the usual tools on the same input, as the user meets them:
#
#   - the cover export (3000 × 3000 PNG) of a project, against ImageMagick writing the same pixels
#     (raw RGBA in, PNG out);
#   - `murafel-cli save` of a large project's working copy, against zip (images stored, the rest
#     deflated) followed by an fsync of the archive;
#   - `murafel-cli open` of the large project's file into a fresh data folder, against unzip
#     followed by an fsync of every file and folder it wrote.
#
# Prints min / median / max of the wall time and of the peak memory over RUNS runs of each, the
# PNG sizes and the machine's load. ImageMagick, zip and unzip are only needed for the comparison
# (apt-get install imagemagick zip unzip); the large project is bench/make_large_project's.
#
#   tools/files_compare.sh [PROJECT.murafel] [RUNS] [WORK_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

PROJECT="${1:-examples/ejemplo.murafel}"
RUNS="${2:-7}"
WORK="${3:-$(mktemp -d)}"
BUILD="${MURAFEL_BUILD_DIR:-build}"
CLI="$(pwd)/$BUILD/src/cli/murafel-cli"
# The Debian package's program: another "convert" earlier on the PATH may be something else.
if command -v magick >/dev/null; then
  IM=(magick)
  IDENTIFY=(magick identify)
else
  IM=(/usr/bin/convert)
  IDENTIFY=(/usr/bin/identify)
fi
LOAD_BEFORE="$(cut -d' ' -f1-3 /proc/loadavg)"
mkdir -p "$WORK"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Wall seconds and peak kilobytes of one command, its output thrown away.
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$WORK/memory.txt" "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  echo "$(echo "$end - $start" | bc -l) $(cat "$WORK/memory.txt")"
}

# "min median max" of the numbers on standard input.
spread() {
  sort -g | awk '{ v[NR] = $1 } END { printf "%s %s %s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

declare -A TIMES MEMORY
# run NAME SETUP COMMAND...: SETUP (a shell function, may be :) runs untimed before each run.
run() {
  local name=$1 setup=$2
  shift 2
  local times=() memory=()
  for ((i = 0; i < RUNS; i++)); do
    "$setup"
    read -r t m < <(measure "$@")
    times+=("$t")
    memory+=("$m")
  done
  TIMES[$name]=$(printf '%s\n' "${times[@]}" | spread)
  MEMORY[$name]=$(printf '%s\n' "${memory[@]}" | spread)
}

# ---- the cover export ----
export MURAFEL_DATA_DIR="$WORK/data-export"
mkdir -p "$WORK/png"
run export : "$CLI" export "$PROJECT" --preset cover-3000 --format png --out "$WORK/png"
OURS="$(ls "$WORK"/png/*.png)"
"${IM[@]}" "$OURS" -depth 8 "rgba:$WORK/cover.rgba"
read -r W H < <("${IDENTIFY[@]}" -format '%w %h\n' "$OURS")
run imagemagick : "${IM[@]}" -size "${W}x${H}" -depth 8 "rgba:$WORK/cover.rgba" "$WORK/imagemagick.png"

# ---- the large project: open, then save its working copy ----
"$BUILD/bench/make_large_project" "$WORK/large.murafel" >/dev/null
fresh_data() {
  rm -rf "$WORK/data-open"
  mkdir -p "$WORK/data-open"
}
export MURAFEL_DATA_DIR="$WORK/data-open"
run open fresh_data "$CLI" open "$WORK/large.murafel"
fresh_unzip() { rm -rf "$WORK/unzipped"; }
run unzip fresh_unzip sh -c 'unzip -q -o "$1" -d "$2" && find "$2" -exec sync {} +' sh \
  "$WORK/large.murafel" "$WORK/unzipped"

ID="$("$CLI" open "$WORK/large.murafel")"
COPY="$WORK/data-open/projects/$ID"
run save : "$CLI" save "$ID" --out "$WORK/saved.murafel"
run zip : sh -c 'cd "$1" && rm -f "$2" && zip -q -X -6 "$2" manifest.json document.json history.ndjson &&
  zip -q -X -0 -r "$2" assets $(ls -d thumbnail.png versions 2>/dev/null) && sync "$2"' sh \
  "$COPY" "$WORK/zipped.zip"

LARGE=$(stat -c %s "$WORK/large.murafel")
echo "$RUNS runs each on $(nproc) cores; load average before: $LOAD_BEFORE," \
  "after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "export: $PROJECT, cover-3000 ($W×$H); large project: $((LARGE / 1024 / 1024)) MB"
echo
echo "| command | time min / median / max | peak memory min / median / max |"
echo "|---|---|---|"
for name in export imagemagick open unzip save zip; do
  read -r t0 t1 t2 <<<"${TIMES[$name]}"
  read -r m0 m1 m2 <<<"${MEMORY[$name]}"
  printf '| %s | %.3f / %.3f / %.3f s | %d / %d / %d MB |\n' "$name" "$t0" "$t1" "$t2" \
    $((m0 / 1024)) $((m1 / 1024)) $((m2 / 1024))
done
echo
ratio() {
  read -r _ a _ <<<"${TIMES[$1]}"
  read -r _ b _ <<<"${TIMES[$2]}"
  echo "scale=2; $a / $b" | bc -l
}
echo "medians: export / ImageMagick $(ratio export imagemagick), open / unzip+fsync" \
  "$(ratio open unzip), save / zip+fsync $(ratio save zip)"
echo "PNG: ours $(stat -c %s "$OURS") bytes, ImageMagick's $(stat -c %s "$WORK/imagemagick.png") bytes"
echo "files in $WORK"
