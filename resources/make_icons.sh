#!/bin/sh
# Renders the icon PNGs from the SVGs with rsvg-convert (librsvg2-bin).
# The PNGs are committed, so a build needs no renderer; run this (or
# `make icons`) after changing a drawing.
set -eu
cd "$(dirname "$0")"
id=org.quillbox.Quillbox

for size in 16 24 32 48 64 128 256; do
    # The main drawing's outlines blur away below 32 px; the small one
    # is drawn on the 16 px grid instead.
    source=$id.svg
    [ "$size" -le 24 ] && source=icons/small.svg
    mkdir -p "icons/${size}x${size}"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "icons/${size}x${size}/$id.png" "$source"
done
