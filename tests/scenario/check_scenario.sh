#!/bin/sh
# Plays the scripted session against the live host in a throwaway state folder and checks what
# it printed: it passed, and the panel went through the states of the session in order.
#   check_scenario.sh HOST PLUGIN SOURCE_DIR [HOST OPTIONS...]   (such as --engine syncthing)
set -eu
host=$1
plugin=$2
source=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
"$host" --live --scenario --scan-ms 100 --state "$work/state" --library "$plugin" \
  --applet-dir "$source/resources/FilesPanel_BL" --local-config "$source/examples/local-config.xml" \
  "$@" >"$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
if [ "$status" -ne 0 ]; then
  echo "check_scenario: the scenario exited with $status"
  exit 1
fi
grep -q '^scenario passed: 11 steps$' "$work/out.txt" || {
  echo "check_scenario: no pass line"
  exit 1
}
# The view the panel showed after each step, in order.
grep '^  panel: ' "$work/out.txt" | sed 's/^  panel: view \([A-Z_]*\),.*/\1/' >"$work/views.txt"
cat >"$work/expected.txt" <<'VIEWS'
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNC_PAUSED
FA_STATE_SYNCED
FA_STATE_SYNC_ERROR
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
VIEWS
if ! diff "$work/expected.txt" "$work/views.txt"; then
  echo "check_scenario: the panel's views differ from the session's (expected < > shown)"
  exit 1
fi
grep -q 'status bar "Sync paused", icon syncpaused' "$work/out.txt" || {
  echo "check_scenario: the paused status bar was not shown"
  exit 1
}
grep -q 'icon offline, alert "no_network"' "$work/out.txt" || {
  echo "check_scenario: the no-network alert was not shown"
  exit 1
}
grep -q 'tray "Your cloud storage is almost full."' "$work/out.txt" || {
  echo "check_scenario: the storage warning was not shown"
  exit 1
}
echo "check_scenario: passed"
