#!/bin/sh
# The shared library defines exactly three dynamic symbols: the entry points.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ')
expected="finalize initialize processMessage "
if [ "$symbols" != "$expected" ]; then
  echo "unexpected exports: $symbols"
  exit 1
fi
echo "exports: $symbols"
