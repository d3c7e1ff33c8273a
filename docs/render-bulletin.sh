#!/bin/sh
# Renders a coloured bulletin as a PNG picture, the way a caller's ANSI
# terminal shows it: code page 437 in the PC's 80x25 font, at twice its
# size so that the picture stays sharp on large screens.
#
#   render-bulletin.sh BULLETIN PICTURE
#
# BULLETIN is any board's bulletin, usually the .ANS file (the .ASC file
# gives the same table without colour); PICTURE is the PNG file to write.
# The picture is made beside PICTURE and takes its name only when it is
# complete, so a web server never sends half a picture. Nothing else is
# written. Needs ansilove (Debian and Raspberry Pi OS package "ansilove");
# when it is missing this says so and ends with status 1 without writing
# anything.
#
# The README's picture of the sample board is made in a clone of the source
# with:
#
#   cmake -S . -B build && cmake --build build --target sample
#   docs/render-bulletin.sh build/sample-bbs/BULLET01.ANS docs/sample-bulletin.png
set -eu

me=render-bulletin.sh

if [ "$#" -ne 2 ]; then
  echo "usage: $me BULLETIN PICTURE" >&2
  echo "  renders BULLETIN (a .ANS or .ASC bulletin) as the PNG file PICTURE" >&2
  exit 2
fi
bulletin=$1
picture=$2

if ! command -v ansilove >/dev/null 2>&1; then
  echo "$me: ansilove is not installed; install it (as root: apt-get install ansilove)" >&2
  exit 1
fi
if [ ! -f "$bulletin" ] || [ ! -r "$bulletin" ]; then
  echo "$me: $bulletin is no readable file" >&2
  exit 1
fi
if [ -d "$picture" ]; then
  echo "$me: $picture is a directory; name the picture file" >&2
  exit 1
fi

partial="$picture.render-$$.png"
trap 'rm -f "$partial"' EXIT
trap 'exit 1' HUP INT TERM
# -t ans: whatever the bulletin's name, its escapes are ANSI colours.
if ! ansilove -q -R 2 -t ans -o "$partial" "$bulletin" >&2 || [ ! -s "$partial" ]; then
  echo "$me: ansilove could not render $bulletin into $partial" >&2
  exit 1
fi
mv -f "$partial" "$picture"
echo "$me: wrote $picture"
