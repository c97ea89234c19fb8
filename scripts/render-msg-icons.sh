#!/bin/sh
# Renders the message window's icons (resources/icons/msg/*.svg) to the 32x32 PNGs that
# the program compiles in. Qt's SVG module is not part of the build, so the pictures are
# kept as PNGs beside their SVG sources; run this after changing an SVG.
set -eu
cd "$(dirname "$0")/../resources/icons/msg"
for svg in MSG_*.svg; do
    if command -v rsvg-convert >/dev/null 2>&1; then
        rsvg-convert -w 32 -h 32 -o "${svg%.svg}.png" "$svg"
    else
        convert -background none -density 768 "$svg" -resize 32x32 "PNG32:${svg%.svg}.png"
    fi
done
