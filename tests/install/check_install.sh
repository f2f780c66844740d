#!/bin/sh
# Installs the build into a temporary prefix and builds the small host of this folder against
# the installed files twice, once through pkg-config and once through find_package, then runs
# both under a throwaway home.
#   check_install.sh BUILD_DIR CMAKE C_COMPILER
set -eu
build=$1
cmake=$2
cc=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log"
test -f "$work/prefix/include/filespanel/plugin.h"
pc=$(find "$work/prefix" -name filespanel.pc)
test -n "$pc"

echo "== pkg-config"
PKG_CONFIG_PATH=$(dirname "$pc")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir filespanel)
# shellcheck disable=SC2046 # the flags are meant to split
"$cc" -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags filespanel) "$here/host.c" \
  -o "$work/host-pkg-config" $(pkg-config --libs filespanel) -Wl,-rpath,"$libdir"

echo "== find_package"
unset PKG_CONFIG_PATH
"$cmake" -S "$here" -B "$work/find-package" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
"$cmake" --build "$work/find-package" >"$work/build.log" || { cat "$work/build.log"; exit 1; }

for host in "$work/host-pkg-config" "$work/find-package/host"; do
  # The library must be the installed one, not the build's.
  ldd "$host" | grep -q "$work/prefix/.*libfilespanel_bl.so" ||
    { echo "$host does not load the installed library"; ldd "$host"; exit 1; }
  mkdir -p "$work/home"
  HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
    FILESPANEL_PROGRAM_FILES="$work/programs" "$host"
done
