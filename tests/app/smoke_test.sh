#!/usr/bin/env bash
# The real binary in a virtual X server: the example opens in the editor, Ctrl+Z and
# Ctrl+Shift+Z act on the history stored in its working copy, a window squeezed to a few pixels
# keeps running and Qt's painters say nothing, a close request ends the process with 0; a
# second start hands its file to the running window and ends; two starts racing leave one
# window.
set -euo pipefail
murafel=$1
example=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/programs.sh"
need xvfb-run xvfb
need xauth xauth
need xdotool xdotool
need python3:Xlib python3-xlib
if [[ -z "${MURAFEL_SMOKE_IN_X:-}" ]]; then
  export MURAFEL_SMOKE_IN_X=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
export MURAFEL_DATA_DIR="$work/datos"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cp "$example" "$work/ejemplo.murafel"
cp "$example" "$work/segundo.murafel"

fail() { echo "smoke: $*" >&2; exit 1; }
# until SECONDS CONDITION...: polls the condition every 0.1 s.
until_true() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}
window_of() { xdotool search --all --pid "$1" --onlyvisible --name '^Murafel$' 2>/dev/null | head -1; }
history() { cat "$MURAFEL_DATA_DIR"/projects/*/history.ndjson 2>/dev/null; }
last_kind() { history | tail -1 | grep -o '"kind":"[a-z]*"' | head -1; }
has_window() { [[ -n "$(window_of "$1")$(window_of "${2:-0}")" ]]; }
has_history() { [[ -n "$(history)" ]]; }
last_is() { [[ "$(last_kind)" == "\"kind\":\"$1\"" ]]; }
pixel() { /usr/bin/python3 "$here/pixel.py" "$1" "$2"; }

# 1. The example on the command line opens in the editor.
"$murafel" "$work/ejemplo.murafel" 2>"$work/first.err" &
first=$!
pids+=("$first")
until_true 20 has_window "$first" || fail "no window"
wid=$(window_of "$first")
until_true 20 has_history || fail "the working copy was not made"
steps=$(history | wc -l)
sleep 1
colour=$(pixel 340 400)
[[ "$colour" != "#F6F5F2" && "$colour" != "#FFFFFF" ]] || fail "the canvas is not showing ($colour)"

# 2. Undo and redo with the keyboard reach the stored history.
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
xdotool key --clearmodifiers ctrl+z
until_true 10 last_is undo || fail "Ctrl+Z left no undo step: $(last_kind)"
xdotool key --clearmodifiers ctrl+shift+z
until_true 10 last_is redo || fail "Ctrl+Shift+Z left no redo step: $(last_kind)"
(( $(history | wc -l) == steps + 2 )) || fail "expected two more history lines"

# 3. A second start hands its file over and ends at once with 0.
before=$(ls "$MURAFEL_DATA_DIR/projects" | wc -l)
timeout 10 "$murafel" "$work/segundo.murafel" || fail "the second start did not end with 0"
until_true 10 grep -q segundo.murafel "$MURAFEL_DATA_DIR/recents.json" || fail "the running window did not open the handed file"
[[ $(xdotool search --onlyvisible --name '^Murafel$' | wc -l) == 1 ]] || fail "more than one window"

# 4. Squeezed to a few pixels and back, the window keeps running, without a word from Qt's
# painters.
for size in "160 120" "1 1" "1200 760"; do
  xdotool windowsize "$wid" $size
  sleep 0.7
done
kill -0 "$first" 2>/dev/null || fail "the squeezed window ended"
if grep -q "QPainter" "$work/first.err"; then
  fail "Qt's painters complained: $(grep -m 3 QPainter "$work/first.err")"
fi

# 5. A close request ends the process with 0.
/usr/bin/python3 "$here/close_window.py" "$wid"
code=0
timeout 20 tail --pid="$first" -f /dev/null || fail "the window did not close"
wait "$first" || code=$?
((code == 0)) || fail "exit code $code"

# 6. Two starts racing: one window, the other hands over and ends with 0.
"$murafel" "$work/ejemplo.murafel" 2>/dev/null &
a=$!
"$murafel" "$work/ejemplo.murafel" 2>/dev/null &
b=$!
pids+=("$a" "$b")
until_true 20 has_window "$a" "$b" || fail "no window after the race"
sleep 1
alive=0
for p in "$a" "$b"; do kill -0 "$p" 2>/dev/null && alive=$((alive + 1)); done
((alive == 1)) || fail "$alive windows running after the race"
for p in "$a" "$b"; do
  if kill -0 "$p" 2>/dev/null; then
    /usr/bin/python3 "$here/close_window.py" "$(window_of "$p")"
    timeout 20 tail --pid="$p" -f /dev/null || fail "the raced window did not close"
    wait "$p" || fail "the raced window ended with $?"
  else
    wait "$p" || fail "the start that handed over ended with $?"
  fi
done
echo "smoke: ok"
