#!/bin/sh
# Every include of a subsystem header under src/ stays within what cmake/layers.cmake allows. The
# build catches a wrong include only in the files it compiles; this also covers headers that only
# a higher layer happens to include.
#   check_includes.sh [SOURCE_DIR [CMAKE]]
set -eu
root=${1:-$(dirname "$0")/../..}
cmake=${2:-cmake}
cd "$root"
table=$("$cmake" -P cmake/layers.cmake)
files=$(find src -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \
  -o -name '*.inc' \) | sort)
folders=$(find src -mindepth 1 -maxdepth 1 -type d | sed 's|^src/||' | tr '\n' ' ')
printf '%s\n' "$table" | awk -v folders="$folders" '
  # The table comes first on stdin as "folder: visible folders" lines, then each file.
  FILENAME == "-" {
    layer = $1; sub(/:$/, "", layer)
    layers[layer] = 1
    allowed[layer] = layer " filespanel"
    for (i = 2; i <= NF; i++) allowed[layer] = allowed[layer] " " $i
    next
  }
  FNR == 1 {
    path = FILENAME; sub(/^src\//, "", path)
    own = path; sub(/\/.*/, "", own)
  }
  /^[ \t]*#[ \t]*include[ \t]*["<]/ {
    if (!(own in layers)) next
    line = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", line)
    quoted = substr(line, 1, 1) == "\""
    target = substr(line, 2)
    sub(/[">].*/, "", target)
    top = target; sub(/\/.*/, "", top)
    if (quoted && (top == ".." || index(target, "/../") > 0)) {
      printf "%s:%d: includes \"%s\", which climbs out of the folder; write it from src/\n",
             FILENAME, FNR, target
      bad++
      next
    }
    # Only a path into a subsystem folder is checked; system and library headers are not ours.
    if (top == target || !(top in layers || index(" " folders " ", " " top " ") > 0)) next
    if (index(" " allowed[own] " ", " " top " ") == 0) {
      printf "%s:%d: includes \"%s\", but %s may include only: %s\n",
             FILENAME, FNR, target, own, allowed[own]
      bad++
    }
  }
  END {
    for (i = 1; i < ARGC; i++) {
      path = ARGV[i]; sub(/^src\//, "", path)
      own = path; sub(/\/.*/, "", own)
      if (ARGV[i] != "-" && (own == path || !(own in layers))) {
        printf "%s: not in a subsystem folder listed in cmake/layers.cmake\n", ARGV[i]
        bad++
      }
    }
    if (bad) { printf "%d problem(s) with the layers of cmake/layers.cmake\n", bad; exit 1 }
    print "includes follow the layers of cmake/layers.cmake"
  }
' - $files
