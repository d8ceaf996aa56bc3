#!/usr/bin/env bash
# The editor's command line: help and version answer without any display,
# and more than one file is refused with a message instead of being dropped.
set -uo pipefail
vemo=$1
failed=0
fail() { echo "command line: $*" >&2; failed=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
cd "$work"

# No X server, no Wayland compositor and the platform that needs one.
for option in --help -h --version -v; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$vemo" "$option" 2>&1)
  status=$?
  [ "$status" -eq 0 ] || fail "$option exited with $status: $out"
  case $option in
    --help|-h) grep -q '平面示意图编辑程序' <<<"$out" || fail "$option shows no help: $out" ;;
    *) grep -qx 'Vemo 1.0' <<<"$out" || fail "$option shows no version: $out" ;;
  esac
done

out=$(QT_QPA_PLATFORM=offscreen "$vemo" a.map b.map 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "two files exited with $status"
grep -q '一次只能打开一个文件' <<<"$out" || fail "two files gave no message: $out"
[ ! -e a.map ] && [ ! -e b.map ] || fail "a refused command line wrote a file"

[ "$failed" = 0 ] && echo "the command line answers without a display and refuses two files"
exit "$failed"
