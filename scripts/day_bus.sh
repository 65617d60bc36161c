# shellcheck shell=bash disable=SC2154
# Sourced by scripts/day and scripts/smoke inside their X server, with $tmp (the run's folder) and $bin (the
# program) set: a session bus of its own with the accessibility bus on it, before the program starts, so that the
# program shows its widgets there and day_driver.py finds them; both go when the shell ends.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
buspid=${bus##*$'\n'}
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$tmp/a11y.log" 2>&1 &
a11y=$!
trap 'kill "$a11y" 2>/dev/null; kill "$buspid" 2>/dev/null' EXIT
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
export PYTHONDONTWRITEBYTECODE=1
export VELMORA_DAY_DIR=$tmp VELMORA_DAY_BIN=$bin
