#!/usr/bin/env bash
# Renders the monitor's icons (our own drawings, the SVG files here) into the
# PNG files the desktop backend carries: 16, 22, 32 and 48 pixels each. Run it
# after changing a drawing; it needs ImageMagick's convert, whose own SVG reader strokes
# every shape unless told not to (hence stroke="none" in the drawings).
set -euo pipefail
cd "$(dirname "$0")"
for svg in *.svg; do
    for size in 16 22 32 48; do
        # Drawn large, then reduced, so that small sizes stay smooth.
        /usr/bin/convert -background none -density 768 "$svg" -resize "${size}x${size}" \
            -define png:exclude-chunks=date,time "png32:${svg%.svg}_${size}.png"
    done
done
