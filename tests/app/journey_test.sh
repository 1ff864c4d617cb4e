#!/usr/bin/env bash
# The musician's journey (journey.py) through the real binary in a virtual X server whose screen
# is the window's size times the pixel ratio: journey_test.sh MURAFEL MURAFEL_CLI WxH RATIO SHOTS
set -euo pipefail
murafel=$1 cli=$2 size=$3 ratio=$4 shots=$5
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/programs.sh"
need xvfb-run xvfb
need xauth xauth
need xdotool xdotool
need python3:Xlib python3-xlib
if [[ -z "${MURAFEL_JOURNEY_IN_X:-}" ]]; then
  export MURAFEL_JOURNEY_IN_X=1
  screen=$(/usr/bin/python3 -c "w,h='$size'.split('x'); r=float('$ratio'); print('%dx%d' % (round(int(w)*r), round(int(h)*r)))")
  exec xvfb-run -a -s "-screen 0 ${screen}x24" "$0" "$@"
fi
rm -rf "$shots"
exec /usr/bin/python3 "$here/journey.py" "$murafel" "$cli" "$size" "$ratio" "$shots"
