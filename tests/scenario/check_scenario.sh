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

# Over Syncthing the session leaves out the two steps that need the mirror stand-in's switches
# (items made to fail, files refused over a limit).
case " $* " in
  *" --engine syncthing "*) engine=syncthing steps=14 ;;
  *) engine=mirror steps=18 ;;
esac

status=0
"$host" --live --scenario --scan-ms 100 --state "$work/state" --library "$plugin" \
  --applet-dir "$source/resources/FilesPanel_BL" --local-config "$source/examples/local-config.xml" \
  "$@" >"$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
if [ "$status" -ne 0 ]; then
  echo "check_scenario: the scenario exited with $status"
  # The host's log goes with the throwaway folder: its end is the evidence of what went wrong.
  if [ -f "$work/state/host.log" ]; then
    echo "check_scenario: the host's log, its lines on the quota, then its last 300 lines"
    grep -n -i "quota\|space" "$work/state/host.log" | tail -n 80 || true
    tail -n 300 "$work/state/host.log"
  fi
  exit 1
fi
grep -q "^scenario passed: $steps steps\$" "$work/out.txt" || {
  echo "check_scenario: no pass line"
  exit 1
}
# The view the panel showed after each step, in order.
grep '^  panel: ' "$work/out.txt" | sed 's/^  panel: view \([A-Z_]*\),.*/\1/' >"$work/views.txt"
if [ "$engine" = mirror ]; then
cat >"$work/expected.txt" <<'VIEWS'
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCING
FA_STATE_SYNCED
FA_STATE_SYNC_PAUSED
FA_STATE_SYNCED
FA_STATE_SYNC_ERROR
FA_STATE_SYNCED
FA_STATE_SYNC_ERROR
FA_STATE_SYNC_ERROR
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNC_ERROR
FA_STATE_SYNCED
FA_STATE_SYNC_ERROR
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
VIEWS
else
  cat >"$work/expected.txt" <<'VIEWS'
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCING
FA_STATE_SYNCED
FA_STATE_SYNC_PAUSED
FA_STATE_SYNCED
FA_STATE_SYNC_ERROR
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNC_ERROR
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
FA_STATE_SYNCED
VIEWS
fi
if ! diff "$work/expected.txt" "$work/views.txt"; then
  echo "check_scenario: the panel's views differ from the session's (expected < > shown)"
  exit 1
fi
# Lines the session's output must hold: the pattern, then what is missing without it.
expect_line() {
  grep -q "$1" "$work/out.txt" || {
    echo "check_scenario: $2"
    exit 1
  }
}
expect_line 'status bar "Sync paused", icon syncpaused' "the paused status bar was not shown"
expect_line 'icon offline, alert "no_network"' "the no-network alert was not shown"
expect_line 'tray "Your cloud storage is almost full."' "the storage warning was not shown"
if [ "$engine" = mirror ]; then
  expect_line 'status "Out of storage"' "the cloud over its limit was not shown out of storage"
fi
expect_line 'status "Files are not being synced"' "the stopped engine was not shown"
if grep -q 'wrong text shown' "$work/out.txt"; then
  echo "check_scenario: a text shown to a person did not read whole"
  exit 1
fi
echo "check_scenario: passed"
