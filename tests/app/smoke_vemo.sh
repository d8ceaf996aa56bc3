#!/usr/bin/env bash
# Starts the built editor under a virtual X server, waits until its maximized
# window "无标题 - 平面示意图" is mapped, then closes it with SIGTERM, which the
# editor answers like a click on the close box. A second run draws a line with
# the tool bar's buttons and the mouse, saves it with Ctrl+S and finds it in the
# file, then cuts it, pastes it back and saves again. Windows are found by the editor's process id, never by title alone, so
# that other programs' windows are never taken for its own. Skips (77) without
# Xvfb or xdotool.
set -euo pipefail
vemo=$(readlink -f "$1")
source "$(dirname "$(readlink -f "$0")")/../support/test_home.sh"
if [ -z "${VEMO_SMOKE_WORK:-}" ]; then
  for tool in xvfb-run xwininfo xdotool; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
  done
  # The X server and the editor both live in a home of the test's own.
  VEMO_SMOKE_WORK=$(mktemp -d)
  export VEMO_SMOKE_WORK
  trap 'rm -rf "$VEMO_SMOKE_WORK"' EXIT
  use_test_home "$VEMO_SMOKE_WORK"
  # The search for a free display starts somewhere at random, so that smoke
  # tests of several builds started together rarely race for one display.
  xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x800x24" "$0" "$@"
  exit
fi

work=$VEMO_SMOKE_WORK
use_test_home "$work"  # again, for a run started inside an X server of its own
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true' EXIT
cd "$work"
# A 1 by 1 white "背景图.bmp", so that start-up shows no message about it.
printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\0' > 背景图.bmp
unset QT_QPA_PLATFORM

# Waits up to thirty seconds (a loaded machine starts a sanitizer build
# slowly) for a window of the editor (process $pid) titled exactly $1; prints
# its id.
wait_for_window() {
  for _ in $(seq 1 300); do
    for id in $(xdotool search --pid "$pid" 2>/dev/null || true); do
      if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then
        echo "$id"
        return 0
      fi
    done
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "no window \"$1\" of process $pid appeared" >&2
  kill "$pid" 2>/dev/null || true
  return 1
}

# The child windows of window $1, one a line: id, width, height, x and y on the screen.
children() {
  xwininfo -children -id "$1" | awk '/^ +0x/ {
    for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+-]/) {
      split($i, size, /[x+-]/); split($(i + 1), at, "+"); print $1, size[1], size[2], at[2], at[3]
    } }'
}

# Waits until the child windows of window $1 have kept their places for a
# moment: the title is set before the window is maximized and laid out.
wait_until_laid_out() {
  local before="" now
  for _ in $(seq 1 100); do
    now=$(children "$1" | sort)
    [ -n "$now" ] && [ "$now" = "$before" ] && return 0
    before=$now
    sleep 0.3
  done
  echo "the children of window $1 kept moving" >&2
  return 1
}

close_and_check() {
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  echo "vemo exited with $status"
  [ "$status" -eq 0 ]
}

"$vemo" & pid=$!
main=$(wait_for_window '无标题 - 平面示意图')
xwininfo -id "$main" | grep 'Window id'
close_and_check

# With every widget a window of its own, the buttons can be found by their places.
QT_USE_NATIVE_WINDOWS=1 "$vemo" plan.map & pid=$!
frame=$(wait_for_window 'plan.map - 平面示意图')
wait_until_laid_out "$frame"
# The tool bar is the child with the most children, the canvas the largest one.
toolbar=$(for id in $(children "$frame" | awk '{print $1}'); do echo "$id $(children "$id" | wc -l)"; done |
          sort -k2 -n | tail -1 | awk '{print $1}')
read -r canvas_x canvas_y < <(children "$frame" | awk '{print $2 * $3, $4, $5}' | sort -n | tail -1 | cut -d' ' -f2-)
# Buttons left to right; the narrow children are separators.
mapfile -t buttons < <(children "$toolbar" | awk '$2 > 16 {print $4 + $2 / 2, $5 + $3 / 2}' | sort -n)
drawing_switch=8  # 新建 打开 保存 | 撤消 重做 | 剪切 复制 粘贴 | 允许绘制 | 直线 ...
line_tool=9
# shellcheck disable=SC2086
xdotool mousemove ${buttons[$drawing_switch]} click 1
sleep 0.2
# shellcheck disable=SC2086
xdotool mousemove ${buttons[$line_tool]} click 1
sleep 0.2
xdotool mousemove $((canvas_x + 100)) $((canvas_y + 100)) && sleep 0.2
xdotool mousedown 1 && sleep 0.2
xdotool mousemove $((canvas_x + 250)) $((canvas_y + 180)) && sleep 0.2
xdotool mousemove $((canvas_x + 300)) $((canvas_y + 200)) && sleep 0.2
xdotool mouseup 1
wait_for_window 'plan.map* - 平面示意图' >/dev/null  # the unsaved mark
xdotool windowfocus --sync "$frame" key ctrl+s
wait_for_window 'plan.map - 平面示意图' >/dev/null
# The saved file holds one line figure (type 2).
grep -ac '^2 ' plan.map | grep -qx 1 || { echo "plan.map holds no line"; cat -A plan.map; exit 1; }
echo "a line drawn with the tool bar was saved"

# The line is the current figure: Ctrl+X takes it away and puts it on the
# clipboard, Ctrl+V brings back a copy ten pixels off, and Ctrl+S saves that.
drawn=$(grep -a -A1 '^2 ' plan.map | tail -1)
xdotool windowfocus --sync "$frame" key ctrl+x
wait_for_window 'plan.map* - 平面示意图' >/dev/null
# What other programs are offered, when the X server's clipboard answers
# without a clipboard manager (the editor owns the selection itself).
if command -v xclip >/dev/null; then
  targets=$(timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null || true)
  if [ -n "$targets" ]; then
    for type in application/x-vemo-figures image/png image/svg+xml; do
      grep -qx "$type" <<<"$targets" || { echo "the clipboard offers no $type:"; echo "$targets"; exit 1; }
    done
    timeout 5 xclip -selection clipboard -t application/x-vemo-figures -o | grep -aq '^2 ' ||
      { echo "the clipboard's figures hold no line"; exit 1; }
    echo "the cut line is on the X clipboard as figures and pictures"
  else
    echo "the X clipboard did not answer: its offer is not checked"
  fi
else
  echo "no xclip: the X clipboard's offer is not checked"
fi
xdotool windowfocus --sync "$frame" key ctrl+v
sleep 0.3
xdotool windowfocus --sync "$frame" key ctrl+s
wait_for_window 'plan.map - 平面示意图' >/dev/null
grep -ac '^2 ' plan.map | grep -qx 1 || { echo "plan.map holds not one line after cut and paste"; cat -A plan.map; exit 1; }
pasted=$(grep -a -A1 '^2 ' plan.map | tail -1)
[ "$pasted" != "$drawn" ] || { echo "the pasted line lies where the cut one was: $pasted"; exit 1; }
echo "a line cut and pasted was saved"
close_and_check
