#!/bin/sh
# The settings' vocabulary built with emscripten, as a settings page builds
# it (plain C++17, no exceptions), run under node: its output must be the
# native build's, byte for byte.
#   emscripten_test.sh EM++ SOURCE_DIR GENERATED_DIR NATIVE_DUMP
set -eu
emxx=$1 source=$2 generated=$3 native=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/quindle-emscripten.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/include"
ln -s "$source/settings" "$work/include/settings"
# Synchronous instantiation: node reads the .wasm itself instead of
# fetching it as a browser would.
"$emxx" -std=c++17 -fno-exceptions -Wall -Wextra -Wpedantic -Wshadow -Werror \
  -sENVIRONMENT=node -sWASM_ASYNC_COMPILATION=0 \
  -I "$work/include" -I "$generated" \
  "$source/tests/settings/vocabulary_dump.cpp" \
  "$source/settings/config_record.cpp" "$source/settings/config_store.cpp" "$source/settings/kinds.cpp" \
  "$source/settings/setting_options.cpp" "$source/settings/numbers.cpp" "$source/settings/monitors.cpp" \
  "$source/settings/on_battery.cpp" \
  -o "$work/dump.js"
node "$work/dump.js" >"$work/wasm.txt"
"$native" >"$work/native.txt"
if ! cmp -s "$work/native.txt" "$work/wasm.txt"; then
  echo "the emscripten build reads the vocabulary differently:" >&2
  diff "$work/native.txt" "$work/wasm.txt" >&2 || true
  exit 1
fi
echo "same vocabulary natively and in WebAssembly: $(wc -l <"$work/native.txt") lines"
