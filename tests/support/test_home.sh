# Sourced by the scripts that start the real programs in tests: HOME and the
# XDG folders point into the folder given, as the test mains make them point
# for the test programs (TestHome.cpp), so that settings, recent drawings,
# recovery copies and caches stay out of the user's.
use_test_home() {
  local root=$1
  mkdir -p "$root/home/.config" "$root/home/.local/share" "$root/home/.cache" "$root/home/.local/state" \
    "$root/runtime"
  chmod 700 "$root/home" "$root/runtime"  # Qt refuses a runtime folder others may enter
  export HOME=$root/home XDG_CONFIG_HOME=$root/home/.config XDG_DATA_HOME=$root/home/.local/share \
    XDG_CACHE_HOME=$root/home/.cache XDG_STATE_HOME=$root/home/.local/state XDG_RUNTIME_DIR=$root/runtime
}
