#!/usr/bin/env bash
# Joins the same generated pictures with plexmont-combine and with ImageMagick's own one-command
# join, one after the other in one run, and prints the ratio of their wall times and peak memory
# (ours / ImageMagick's; below 1.0 means plexmont-combine is faster or smaller).
#
#   bench/compare-with-imagemagick.sh [BUILD_FOLDER] [WORK_FOLDER]
#
# BUILD_FOLDER defaults to build/release; WORK_FOLDER (inputs and outputs, several GB) defaults to
# a new temporary folder that is removed at the end. Needs GNU time (Debian package "time").
# SCENARIOS="photos-png photos-jpg small-png" chooses what runs.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build/release}" && pwd)
combine="$build/plexmont-combine"
[ -x "$combine" ] || { echo "No $combine: build first." >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is missing: apt-get install time" >&2; exit 1; }
im=$(command -v magick || command -v convert-im6.q16 || command -v convert)

if [ -n "${2:-}" ]; then
    work=$2
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
scenarios=${SCENARIOS:-"photos-png photos-jpg small-png"}

# Twelve 4000 x 3000 photos: one plasma picture, turned and tinted so that no two are alike.
make_photos() {
    [ -f "$work/photos/photo-12.jpg" ] && return
    mkdir -p "$work/photos"
    "$im" -size 4000x3000 -seed 7 plasma:fractal -blur 0x1 "$work/photos/base.png"
    for i in $(seq 1 12); do
        "$im" "$work/photos/base.png" -roll "+$((i * 311))+$((i * 177))" \
            -modulate 100,100,$((80 + i * 3)) -quality 90 "$work/photos/photo-$(printf %02d "$i").jpg"
    done
    rm "$work/photos/base.png"
}

# 400 small pictures with alpha, of varying sizes.
make_small() {
    [ -f "$work/small/small-400.png" ] && return
    mkdir -p "$work/small"
    for i in $(seq 1 400); do
        "$im" -size "$((40 + i % 41))x$((30 + i % 23))" xc:none \
            -fill "hsla($((i % 360)),60%,50%,0.7)" -draw "circle 20,15 20,2" \
            "$work/small/small-$(printf %03d "$i").png"
    done
}

# measure NAME COMMAND...: prints "seconds kilobytes"
measure() {
    local name=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 ||
        { echo "$name failed:" >&2; cat "$work/$name.log" >&2; exit 1; }
    cat "$work/$name.time"
}

# scenario NAME LAYOUT GAP BACKGROUND OUTPUT INPUTS...
scenario() {
    local name=$1 layout=$2 gap=$3 background=$4 output=$5
    shift 5
    local im_background=$background im_append=-append splice="0x$gap"
    [ "$background" = transparent ] && im_background=none
    [ "$background" = black ] && im_background="#010101"
    if [ "$layout" = horizontal ]; then
        im_append=+append
        splice="${gap}x0"
    fi
    rm -f "$work/ours-$output" "$work/im-$output"
    read -r our_time our_memory < <(measure "$name-ours" "$combine" --layout "$layout" \
        --gap "$gap" --background "$background" --output "$work/ours-$output" "$@")
    # The gap: every picture gets a strip of background before it, the first strip is cut off.
    # ImageMagick runs under the program's policy too: the system's refuses joins this large.
    read -r im_time im_memory < <(measure "$name-im" env MAGICK_CONFIGURE_PATH="$build/imagemagick" \
        "$im" "$@" -background "$im_background" -gravity northwest -splice "$splice" -gravity center "$im_append" \
        -gravity northwest -chop "$splice" "$work/im-$output")
    local our_size im_size
    our_size=$(MAGICK_CONFIGURE_PATH="$build/imagemagick" identify -format "%wx%h" "$work/ours-$output")
    im_size=$(MAGICK_CONFIGURE_PATH="$build/imagemagick" identify -format "%wx%h" "$work/im-$output")
    awk -v n="$name" -v s="$our_size" -v ot="$our_time" -v it="$im_time" -v om="$our_memory" \
        -v imm="$im_memory" 'BEGIN { printf "%-12s %-11s %8.1f s %8.1f s %6.2f %8d MB %8d MB %6.2f\n",
        n, s, ot, it, ot / it, om / 1024, imm / 1024, om / imm }'
    [ "$our_size" = "$im_size" ] || echo "  sizes differ: ImageMagick made $im_size" >&2
}

printf "%-12s %-11s %10s %10s %6s %11s %11s %6s\n" scenario size ours imagemagick ratio \
    "ours peak" "im peak" ratio
for s in $scenarios; do
    case $s in
    photos-png) make_photos
        scenario photos-png vertical 10 black joined.png "$work"/photos/photo-*.jpg ;;
    photos-jpg) make_photos
        scenario photos-jpg vertical 10 black joined.jpg "$work"/photos/photo-*.jpg ;;
    small-png) make_small
        scenario small-png vertical 4 transparent joined.png "$work"/small/small-*.png ;;
    *) echo "unknown scenario $s" >&2; exit 1 ;;
    esac
done
