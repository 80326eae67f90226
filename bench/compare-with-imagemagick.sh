#!/usr/bin/env bash
# Joins the same generated pictures with plexmont-combine, with ImageMagick's own one-command
# join and, where vips is installed (Debian package libvips-tools), with `vips arrayjoin`, one
# after the other in one run, and prints the ratios of their wall times and peak memory (ours /
# theirs; below 1.0 means plexmont-combine is faster or smaller).
#
#   bench/compare-with-imagemagick.sh [BUILD_FOLDER] [WORK_FOLDER]
#
# BUILD_FOLDER defaults to build/release; WORK_FOLDER (inputs and outputs, several GB) defaults to
# a new temporary folder that is removed at the end. Needs GNU time (Debian package "time").
# SCENARIOS="photos-png photos-jpg small-png mixed-grid photos-side" chooses what runs.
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
scenarios=${SCENARIOS:-"photos-png photos-jpg small-png mixed-grid photos-side"}
vips=$(command -v vips || true)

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

# 30 pictures of mixed kinds and sizes: photos, pictures with alpha, GIFs.
make_mixed() {
    [ -f "$work/mixed/m-30.gif" ] && return
    make_photos
    mkdir -p "$work/mixed"
    for i in $(seq 1 30); do
        case $((i % 3)) in
        0) "$im" "$work/photos/photo-$(printf %02d $((i % 12 + 1))).jpg" -resize "$((400 + i * 20))x" \
               "$work/mixed/m-$(printf %02d "$i").jpg" ;;
        1) "$im" -size "$((200 + i * 7))x$((150 + i * 5))" xc:none -fill "hsla($((i * 37 % 360)),70%,50%,0.6)" \
               -draw "circle 80,60 80,10" "$work/mixed/m-$(printf %02d "$i").png" ;;
        2) "$im" -size "$((300 + i * 5))x$((220 + i * 3))" plasma: "$work/mixed/m-$(printf %02d "$i").gif" ;;
        esac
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

# measure_or_none NAME COMMAND...: like measure, but prints nothing when the command fails
measure_or_none() {
    local name=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 &&
        cat "$work/$name.time"
}

# scenario NAME LAYOUT GAP BACKGROUND OUTPUT INPUTS...   (LAYOUT: vertical, horizontal, grid5)
scenario() {
    local name=$1 layout=$2 gap=$3 background=$4 output=$5
    shift 5
    local im_background=$background vips_background="1 1 1"
    [ "$background" = transparent ] && im_background=none && vips_background="0 0 0 0"
    [ "$background" = black ] && im_background="#010101"
    [ "$background" = white ] && im_background="#FEFEFE" && vips_background="254 254 254"
    local ours=(--layout "$layout" --gap "$gap") across=1
    local -a im_args=()
    case $layout in
    vertical)
        im_args=("$@" -background "$im_background" -gravity northwest -splice "0x$gap"
                 -gravity center -append -gravity northwest -chop "0x$gap") ;;
    horizontal)
        across=$#
        im_args=("$@" -background "$im_background" -gravity northwest -splice "${gap}x0"
                 -gravity center +append -gravity northwest -chop "${gap}x0") ;;
    grid5)
        ours=(--layout grid --per-row 5 --gap "$gap")
        across=5
        # Each row joined side by side in parentheses, then the rows stacked.
        local -a inputs=("$@")
        local row
        for ((row = 0; row < ${#inputs[@]}; row += 5)); do
            im_args+=("(" "${inputs[@]:row:5}" -background "$im_background" -gravity northwest
                      -splice "${gap}x0" -gravity center +append -gravity northwest
                      -chop "${gap}x0" ")")
        done
        im_args+=(-background "$im_background" -gravity northwest -splice "0x$gap"
                  -gravity center -append -gravity northwest -chop "0x$gap") ;;
    esac
    rm -f "$work/ours-$output" "$work/im-$output" "$work/vips-$output"
    read -r our_time our_memory < <(measure "$name-ours" "$combine" "${ours[@]}" \
        --background "$background" --output "$work/ours-$output" "$@")
    # ImageMagick runs under the program's policy too: the system's refuses joins this large.
    read -r im_time im_memory < <(measure "$name-im" env MAGICK_CONFIGURE_PATH="$build/imagemagick" \
        "$im" "${im_args[@]}" "$work/im-$output")
    local our_size
    our_size=$(MAGICK_CONFIGURE_PATH="$build/imagemagick" identify -format "%wx%h" "$work/ours-$output")
    awk -v n="$name" -v s="$our_size" -v ot="$our_time" -v it="$im_time" -v om="$our_memory" \
        -v imm="$im_memory" 'BEGIN { printf "%-12s %-11s %8.1f s %8.1f s %6.2f %8d MB %8d MB %6.2f",
        n, s, ot, it, ot / it, om / 1024, imm / 1024, om / imm }'
    if [ -n "$vips" ]; then
        # vips places pictures in a regular grid of cells, each centred in its cell.
        # vips joins only pictures with the same number of bands; mixed lists show "-".
        local vips_time="" vips_memory=""
        read -r vips_time vips_memory < <(measure_or_none "$name-vips" "$vips" arrayjoin "$*" \
            "$work/vips-$output" --across "$across" --shim "$gap" --halign centre \
            --valign centre --background "$vips_background") || true
        if [ -n "$vips_time" ]; then
            awk -v ot="$our_time" -v vt="$vips_time" -v om="$our_memory" -v vm="$vips_memory" \
                'BEGIN { printf " %8.1f s %6.2f %8d MB %6.2f", vt, ot / vt, vm / 1024, om / vm }'
        else
            printf " %10s %6s %11s %6s" - - - -
        fi
    fi
    echo
}

printf "%-12s %-11s %10s %10s %6s %11s %11s %6s" scenario size ours imagemagick ratio \
    "ours peak" "im peak" ratio
[ -n "$vips" ] && printf " %10s %6s %11s %6s" vips ratio "vips peak" ratio
echo
for s in $scenarios; do
    case $s in
    photos-png) make_photos
        scenario photos-png vertical 10 black joined.png "$work"/photos/photo-*.jpg ;;
    photos-jpg) make_photos
        scenario photos-jpg vertical 10 black joined.jpg "$work"/photos/photo-*.jpg ;;
    small-png) make_small
        scenario small-png vertical 4 transparent joined.png "$work"/small/small-*.png ;;
    mixed-grid) make_mixed
        scenario mixed-grid grid5 10 white joined.png "$work"/mixed/m-*.* ;;
    photos-side) make_photos
        scenario photos-side horizontal 10 black joined.jpg "$work"/photos/photo-0[1-6].jpg ;;
    *) echo "unknown scenario $s" >&2; exit 1 ;;
    esac
done
