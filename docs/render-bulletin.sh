#!/usr/bin/env bash
# Renders the sample board's coloured bulletin as a picture, the way a
# caller's ANSI terminal shows it.
#
#   docs/render-bulletin.sh [BUILD_DIR [PICTURE]]
#
# Builds brimlow in BUILD_DIR (default: build), runs it on a fresh copy of
# examples/bbs in BUILD_DIR/sample-bbs, and renders BULLET01.ANS with
# ansilove in its code-page-437 PC font into PICTURE (default:
# docs/sample-bulletin.png, the picture in the README). Run it again after
# a change to the sample board or to the bulletins, and commit the picture.
# ansilove comes from the Debian package of that name; it is installed when
# missing and this runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
picture=${2:-docs/sample-bulletin.png}

if ! command -v ansilove >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "render-bulletin.sh: ansilove is needed (apt-get install ansilove)" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y ansilove
fi

cmake -S . -B "$build" >/dev/null
cmake --build "$build" --target brimlow >/dev/null
build=$(cd "$build" && pwd)
cmake -DPROGRAM="$build/brimlow" -DSOURCE="$PWD/examples/bbs" \
      -DBOARD="$build/sample-bbs" -DSHOW=OFF -P examples/run-sample.cmake

# Twice the font's size, so that the picture stays sharp on large screens.
ansilove -q -R 2 -o "$picture" "$build/sample-bbs/BULLET01.ANS"
echo "render-bulletin.sh: wrote $picture"
