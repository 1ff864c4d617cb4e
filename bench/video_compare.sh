#!/usr/bin/env bash
# Times a whole Murafel video export (load, draw, encode, write) beside FFmpeg's libx264 at
# -preset veryfast encoding the same frames, already drawn, from memory; and an animated WebP
# export beside the GIF of the same frames. Prints the tables with file sizes, PSNR, wall time,
# peak memory and the machine's load. FFmpeg is only needed for the comparison (apt-get install
# ffmpeg); Murafel does not use it.
#
#   bench/video_compare.sh [PROJECT.murafel] [ARTBOARD] [SECONDS] [RUNS] [WORK_DIR]
#
# The defaults are the example's Stories format (1080×1920) for a 15 s Reel at 30 fps. The raw
# frames are one loop; FFmpeg reads them `loops` times over (-stream_loop) from the page cache,
# so it encodes exactly the pictures our file holds. Each side runs RUNS times (default 3) and
# the median run is reported, since other work on the machine moves single runs.
set -euo pipefail
cd "$(dirname "$0")/.."

PROJECT="${1:-examples/ejemplo.murafel}"
ARTBOARD="${2:-formatostories01}"
SECONDS_WANTED="${3:-15}"
RUNS="${4:-3}"
WORK="${5:-$(mktemp -d)}"
BUILD="${MURAFEL_BUILD_DIR:-build}"
FRAMES_TOOL="$BUILD/tools/gif_frames"
CLI="$BUILD/src/cli/murafel-cli"
FPS=30
mkdir -p "$WORK/ours" "$WORK/webp" "$WORK/runtime"
chmod 700 "$WORK/runtime"
export XDG_RUNTIME_DIR="$WORK/runtime"

read -r W H N < <("$FRAMES_TOOL" render-project "$PROJECT" 1920 "$FPS" "$WORK/frames.rgba" "$ARTBOARD")
LOOP_MS=$((N * 1000 / FPS))
LOOPS=$(( (SECONDS_WANTED * 1000 + LOOP_MS / 2) / LOOP_MS ))
(( LOOPS < 1 )) && LOOPS=1
TOTAL=$((N * LOOPS))

# "seconds peak-kilobytes" of the median of RUNS runs of a command, its output thrown away
median() {
  local runs=()
  for ((i = 0; i < RUNS; i++)); do
    /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>&1
    runs+=("$(cat "$WORK/time.txt")")
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n "$(( (RUNS + 1) / 2 ))p"
}

# Y, U and V PSNR of a video against the raw frames (converted as the video tags say: BT.709)
video_psnr() {
  ffmpeg -v info -i "$1" -stream_loop $((LOOPS - 1)) -f rawvideo -pix_fmt rgba -s "${W}x${H}" \
    -r "$FPS" -i "$WORK/frames.rgba" -lavfi \
    "[1]scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[ref];[0][ref]psnr" \
    -f null - 2>&1 | sed -n 's/.*PSNR y:\([0-9.]*\) u:\([0-9.]*\) v:\([0-9.]*\) average:\([0-9.]*\).*/\1 \2 \3 \4/p'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
read -r OUR_T OUR_M < <(median "$CLI" export "$PROJECT" --out "$WORK/ours" --artboard "$ARTBOARD" \
  --format mp4 --fps "$FPS" --long-side 1920 --duration "$SECONDS_WANTED")
OUR_FILE="$(ls "$WORK"/ours/*.mp4)"
X264_FILE="$WORK/x264.mp4"
read -r X264_T X264_M < <(median ffmpeg -y -stream_loop $((LOOPS - 1)) -f rawvideo -pix_fmt rgba \
  -s "${W}x${H}" -r "$FPS" -i "$WORK/frames.rgba" \
  -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -c:v libx264 -preset veryfast \
  -colorspace bt709 -color_primaries bt709 -color_trc bt709 "$X264_FILE")
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "Video: $TOTAL frames ($LOOPS loops of $N) of ${W}×${H} at $FPS fps from $PROJECT ($ARTBOARD)"
echo "$(nproc) cores; load average $load_before before, $load_after after; median of $RUNS runs"
echo
echo "| | frames encoded | file | PSNR Y / U / V | time | peak memory |"
echo "|---|---|---|---|---|---|"
read -r y u v _ < <(video_psnr "$OUR_FILE")
printf '| murafel-cli export (load, draw, encode, write) | %d | %d KB | %s / %s / %s dB | %s s | %d MB |\n' \
  "$N" "$(($(stat -c %s "$OUR_FILE") / 1024))" "$y" "$u" "$v" "$OUR_T" "$((OUR_M / 1024))"
read -r y u v _ < <(video_psnr "$X264_FILE")
printf '| ffmpeg libx264 veryfast (frames already drawn) | %d | %d KB | %s / %s / %s dB | %s s | %d MB |\n' \
  "$TOTAL" "$(($(stat -c %s "$X264_FILE") / 1024))" "$y" "$u" "$v" "$X264_T" "$((X264_M / 1024))"
echo "ratio of times: $(echo "scale=2; $OUR_T / $X264_T" | bc)"

# Animated WebP against our GIF, at 1080 and 10 fps on the primary format.
read -r SW SH SN < <("$FRAMES_TOOL" render-project "$PROJECT" 1080 10 "$WORK/square.rgba")
echo
echo "Animated: $SN frames of ${SW}×${SH} at 10 fps (primary format)"
echo
echo "| | file | mean PSNR | worst frame | time | peak memory |"
echo "|---|---|---|---|---|---|"
for format in gif webp-anim webp-anim-lossless; do
  rm -rf "$WORK/webp"/*
  args=(--format "${format%-lossless}" --fps 10 --long-side 1080)
  [[ "$format" == *-lossless ]] && args+=(--lossless)
  read -r t m < <(median "$CLI" export "$PROJECT" --out "$WORK/webp" "${args[@]}")
  file="$(ls "$WORK"/webp/*)"
  read -r mean worst < <("$FRAMES_TOOL" psnr "$WORK/square.rgba" "$SW" "$SH" 10 "$file")
  printf '| %s | %d KB | %s dB | %s dB | %s s | %d MB |\n' "$format" \
    "$(($(stat -c %s "$file") / 1024))" "$mean" "$worst" "$t" "$((m / 1024))"
done
echo
echo "files in $WORK"
