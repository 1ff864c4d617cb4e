#!/usr/bin/env bash
# Compares Murafel's GIF export with ImageMagick and ffmpeg on the same frames of a project and
# prints the table: mean and worst-frame PSNR against the PNG-equivalent renders, file size,
# wall time and peak memory. ffmpeg and ImageMagick are only needed for the comparison
# (apt-get install ffmpeg imagemagick); Murafel does not use them.
#
#   tools/gif_compare.sh [PROJECT.murafel] [LONG_SIDE] [FPS] [WORK_DIR]
#
# Our time is a whole `murafel-cli export` (load, draw every frame, encode, write); the others'
# is encoding frames already drawn. Every GIF is decoded by Qt for the PSNR, and the frame counts
# ffmpeg's own decoder sees are checked against ours.
set -euo pipefail
cd "$(dirname "$0")/.."

PROJECT="${1:-examples/ejemplo.murafel}"
SIDE="${2:-1080}"
FPS="${3:-10}"
WORK="${4:-$(mktemp -d)}"
BUILD="${MURAFEL_BUILD_DIR:-build}"
FRAMES_TOOL="$BUILD/tools/gif_frames"
CLI="$BUILD/src/cli/murafel-cli"
mkdir -p "$WORK/ours"

read -r W H N < <("$FRAMES_TOOL" render-project "$PROJECT" "$SIDE" "$FPS" "$WORK/frames.rgba")
DELAY_CS=$((100 / FPS))
RAW=(-f rawvideo -pix_fmt rgba -s "${W}x${H}" -r "$FPS" -i "$WORK/frames.rgba")

# seconds and peak kilobytes of one command, its output thrown away
measure() {
  /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>&1
  cat "$WORK/time.txt"
}

declare -A TIME MEM FILE
read -r TIME[murafel] MEM[murafel] < <(measure "$CLI" export "$PROJECT" --out "$WORK/ours" \
  --format gif --long-side "$SIDE" --fps "$FPS")
FILE[murafel]="$(ls "$WORK"/ours/*.gif)"

FILE[ffmpeg]="$WORK/ffmpeg.gif"
read -r TIME[ffmpeg] MEM[ffmpeg] < <(measure ffmpeg -y "${RAW[@]}" \
  -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" "${FILE[ffmpeg]}")

FILE[ffmpeg_fs]="$WORK/ffmpeg-fs.gif"
read -r TIME[ffmpeg_fs] MEM[ffmpeg_fs] < <(measure ffmpeg -y "${RAW[@]}" \
  -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=floyd_steinberg" "${FILE[ffmpeg_fs]}")

FILE[imagemagick]="$WORK/imagemagick.gif"
read -r TIME[imagemagick] MEM[imagemagick] < <(measure convert -size "${W}x${H}" -depth 8 \
  -delay "$DELAY_CS" "rgba:$WORK/frames.rgba" -dither FloydSteinberg -colors 256 -loop 0 \
  "${FILE[imagemagick]}")

echo "$N frames of $W×$H at $FPS fps from $PROJECT"
echo
echo "| encoder, same frames | mean PSNR | worst frame | file | time | peak memory | decoded frames (ffmpeg) |"
echo "|---|---|---|---|---|---|---|"
for name in murafel imagemagick ffmpeg ffmpeg_fs; do
  file="${FILE[$name]}"
  read -r mean worst < <("$FRAMES_TOOL" psnr "$WORK/frames.rgba" "$W" "$H" "$FPS" "$file")
  bytes=$(stat -c %s "$file")
  decoded=$(ffmpeg -v error -i "$file" -f framecrc - 2>/dev/null | grep -vc '^#' || true)
  printf '| %s | %s dB | %s dB | %d KB | %s s | %d MB | %s |\n' "$name" "$mean" "$worst" \
    "$((bytes / 1024))" "${TIME[$name]}" "$((${MEM[$name]} / 1024))" "$decoded"
done
echo
echo "files in $WORK"
