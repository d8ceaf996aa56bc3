#!/usr/bin/env bash
# Starts the built editor under a headless Wayland compositor: it talks to the
# compositor natively, names itself by its desktop entry ("vemo", the app id),
# shows its window and closes cleanly on SIGTERM. Then the window tests that
# draw a line with the mouse and save it run on the same compositor.
# Skips (77) where no compositor can start.
# Usage: smoke_wayland.sh VEMO APP_TESTS
set -euo pipefail
vemo=$(readlink -f "$1")
app_tests=$(readlink -f "$2")
command -v weston >/dev/null || { echo "no weston: skipped"; exit 77; }
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  { echo "no Qt Wayland plugin: skipped"; exit 77; }

work=$(mktemp -d)
compositor=""
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; [ -z "$compositor" ] || kill "$compositor" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=vemo-smoke
unset DISPLAY
weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 >"$work/weston.log" 2>&1 &
compositor=$!
for _ in $(seq 1 100); do
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break
  kill -0 "$compositor" 2>/dev/null || break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || { echo "no compositor could start: skipped"; cat "$work/weston.log"; exit 77; }
export QT_QPA_PLATFORM=wayland
# By its full path, so that clients with a runtime folder of their own (the
# window tests make one) still find it.
export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
# A 1 by 1 white "背景图.bmp", so that start-up shows no message about it.
printf 'BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\0' > 背景图.bmp

# Qt's Wayland plugin keeps allocations to the end and is unloaded before a
# leak report could name it: under the sanitizers, leaks are looked for in
# every other run of the editor and its tests, not in these.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# The client's side of the protocol tells what the window did.
WAYLAND_DEBUG=client "$vemo" 2>"$work/wayland.log" & pid=$!
shown() {
  grep -aqF 'set_app_id("vemo")' "$work/wayland.log" &&
    grep -aqF 'set_title("无标题 - 平面示意图")' "$work/wayland.log" &&
    grep -aqE 'wl_surface@[0-9]+\.attach\(wl_buffer' "$work/wayland.log"
}
# Thirty seconds at most: a loaded machine starts a sanitizer build slowly.
for _ in $(seq 1 300); do
  shown && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
shown || { echo "the editor showed no window under Wayland"; grep -av '^\[' "$work/wayland.log" | head -20; exit 1; }
echo "the editor's window \"无标题 - 平面示意图\" is shown, app id vemo"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
echo "vemo exited with $status"
[ "$status" -eq 0 ] || { grep -av '^\[' "$work/wayland.log" | tail -20; exit 1; }

# Drawing with the mouse through the real window and saving it from the menu.
"$app_tests" --gtest_filter='DocumentWindowTest.ALineDrawnOnTheCanvasIsSavedFromTheFileMenu' | tee "$work/tests.log"
grep -q '^\[  PASSED  \] 1 test\.' "$work/tests.log" || { echo "the window test did not run"; exit 1; }
