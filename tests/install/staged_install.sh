#!/usr/bin/env bash
# The install as a user gets it: `cmake --install` into a staging folder, then the installed
# game plays 60 headless frames there, moved to another folder (it finds its assets beside
# itself), and a lone copy of the binary refuses to start, naming where it looked.
#   tests/install/staged_install.sh BUILD_DIR CMAKE
set -euo pipefail
build="$1"
cmake="${2:-cmake}"
stage="$(mktemp -d /tmp/chimney-install.XXXXXX)"
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$stage/a" >"$stage/install.log" || { cat "$stage/install.log"; fail "cmake --install"; }
for f in bin/chimney-drop bin/chimney-toolbox bin/chimney-services \
         share/chimney-drop/difficulty.json share/chimney-drop/level_palette.json \
         share/chimney-drop/localization/interface.csv share/chimney-drop/sounds/Throw.wav \
         share/chimney-drop/models/Santa.glb share/applications/chimney-drop.desktop \
         share/icons/hicolor/48x48/apps/chimney-drop.png share/icons/hicolor/128x128/apps/chimney-drop.png \
         share/icons/hicolor/256x256/apps/chimney-drop.png share/metainfo/chimney-drop.metainfo.xml \
         share/doc/chimney-drop/copyright; do
  [ -s "$stage/a/$f" ] || fail "the install lacks $f"
done

play() {  # PREFIX: the installed game, 60 headless frames on a data folder of its own
  mkdir -p "$stage/data"
  set +e
  SDL_AUDIODRIVER=dummy "$1/bin/chimney-drop" --headless --frames 60 --data-dir "$stage/data" \
    --services http://127.0.0.1:1 >"$stage/run.log" 2>&1
  code=$?
  set -e
  cat "$stage/run.log"
  [ "$code" -eq 0 ] || fail "the installed game exited with $code"
  ! grep -q '^\[error\]' "$stage/run.log" || fail "the installed game logged errors"
  grep -q '60 frames' "$stage/run.log" || fail "the installed game did not play 60 frames"
}
play "$stage/a"
mv "$stage/a" "$stage/b"
play "$stage/b"

mkdir "$stage/lone"
cp "$stage/b/bin/chimney-drop" "$stage/lone/"
set +e
"$stage/lone/chimney-drop" --headless --frames 1 --data-dir "$stage/data" >"$stage/lone.log" 2>&1
code=$?
set -e
cat "$stage/lone.log"
[ "$code" -eq 1 ] || fail "a binary without assets exited with $code, not 1"
grep -q "assets .* are missing" "$stage/lone.log" || fail "no message about the missing assets"
grep -q "$stage/lone/assets" "$stage/lone.log" || fail "the message does not name where it looked"
echo "staged install: ok"
