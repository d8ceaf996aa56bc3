#!/usr/bin/env bash
# Starts the built editor under a virtual X server, waits until its maximized
# window "平面示意图" is mapped, then closes it with SIGTERM, which the editor
# answers like a click on the close box. Skips (77) without Xvfb.
set -euo pipefail
vemo=$(readlink -f "$1")
if [ -z "${VEMO_SMOKE_INSIDE_X:-}" ]; then
  command -v xvfb-run >/dev/null && command -v xwininfo >/dev/null || { echo "no xvfb-run/xwininfo: skipped"; exit 77; }
  export VEMO_SMOKE_INSIDE_X=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A 1 by 1 white "背景图.bmp", so that start-up shows no message about it.
printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\0' > 背景图.bmp

unset QT_QPA_PLATFORM
"$vemo" & pid=$!
mapped=""
for _ in $(seq 1 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '平面示意图'; then mapped=yes; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$mapped" ]; then
  echo "the editor's window did not appear"
  kill "$pid" 2>/dev/null || true
  exit 1
fi
xwininfo -root -tree | grep '平面示意图' | head -1
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
echo "vemo exited with $status"
[ "$status" -eq 0 ]
