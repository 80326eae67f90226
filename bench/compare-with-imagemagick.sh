#!/usr/bin/env bash
# Joins the same generated pictures with plexmont-combine, with ImageMagick's own one-command
# join and, where vips is installed (Debian package libvips-tools), with `vips arrayjoin`, one
# after the other in one run, and prints for each tool its wall time, peak memory and output size,
# and the ratios of ours to theirs (below 1.0 means plexmont-combine is faster or smaller).
#
#   bench/compare-with-imagemagick.sh [BUILD_FOLDER] [WORK_FOLDER]
#
# BUILD_FOLDER defaults to build/release; WORK_FOLDER (inputs and outputs, several GB) defaults to
# a new temporary folder that is removed at the end. Needs GNU time (Debian package "time").
# SCENARIOS="photos-png photos-jpg small-png mixed-grid photos-side screens-png photos-scaled
# giga-jpg giga-png" chooses what runs; the default leaves out the gigapixel grids (48 photos of 6000 x 4500, 8 to a
# row: 20 GB of disk for the inputs and outputs, and ImageMagick is not run on them).
set -euo pipefail

# shellcheck source=bench/benchsetup.sh
. "$(dirname "$0")/benchsetup.sh"
scenarios=${SCENARIOS:-"photos-png photos-jpg small-png mixed-grid photos-side screens-png photos-scaled"}
vips=$(command -v vips || true)

# make_photo_set FOLDER COUNT WIDTHxHEIGHT: photos with a camera's grain (smooth pictures flatter
# every encoder): one plasma picture with sensor-like noise, turned and tinted so that no two are
# alike.
make_photo_set() {
    local folder=$1 count=$2 size=$3
    [ -f "$folder/photo-$(printf %02d "$count").jpg" ] && return
    mkdir -p "$folder"
    "$im" -size "$size" -seed 7 plasma:fractal -blur 0x1 -attenuate 0.6 +noise Gaussian \
        "$folder/base.png"
    for i in $(seq 1 "$count"); do
        "$im" "$folder/base.png" -roll "+$((i * 311))+$((i * 177))" \
            -modulate 100,100,$((80 + i * 3 % 40)) -quality 90 "$folder/photo-$(printf %02d "$i").jpg"
    done
    rm "$folder/base.png"
}

# Twelve 4000 x 3000 photos.
make_photos() {
    make_photo_set "$work/photos" 12 4000x3000
}

# Forty-eight 6000 x 4500 photos: 8 to a row they make 1.3 gigapixels.
make_giga() {
    make_photo_set "$work/giga" 48 6000x4500
}

# Twelve 1920 x 1080 screenshots: flat colours, bars, panels and lines of text.
make_screens() {
    [ -f "$work/screens/screen-12.png" ] && return
    mkdir -p "$work/screens"
    for i in $(seq 1 12); do
        local -a draw=(-fill "#2b579a" -draw "rectangle 0,0 1919,56"
                       -fill "#e8e8e8" -draw "rectangle 0,57 279,1079")
        local y
        for ((y = 90; y < 1040; y += 26)); do
            draw+=(-fill "#333333" -annotate "+300+$y" "Line $y of window $i: the quick brown fox jumps over the lazy dog")
            (((y - 90) % 130 == 0)) && draw+=(-fill "#$(printf %02x%02x%02x $((i * 19 % 256)) $((y % 256)) 200)"
                                        -draw "rectangle 20,$((y - 16)) 260,$((y + 6))")
        done
        "$im" -size 1920x1080 xc:"#f7f7f7" -font DejaVu-Sans -pointsize 16 "${draw[@]}" \
            "$work/screens/screen-$(printf %02d "$i").png"
    done
}

# 400 small pictures with alpha of about 200 x 150: a textured disc on a clear ground.
make_small() {
    [ -f "$work/small/small-400.png" ] && return
    mkdir -p "$work/small"
    "$im" -size 220x165 -seed 3 plasma: "$work/small/texture.png"
    for i in $(seq 1 400); do
        local w=$((180 + i % 41)) h=$((135 + i % 31))
        "$im" "$work/small/texture.png" -crop "${w}x${h}+0+0" +repage -modulate 100,100,$((i % 200)) \
            \( -size "${w}x${h}" xc:none -fill "rgba(255,255,255,0.8)" \
               -draw "circle $((w / 2)),$((h / 2)) $((w / 2)),4" \) \
            -compose CopyOpacity -composite "$work/small/small-$(printf %03d "$i").png"
    done
    rm "$work/small/texture.png"
}

# 30 pictures of mixed kinds from 300 x 200 to 1600 x 1200: photos, pictures with alpha, GIFs.
make_mixed() {
    [ -f "$work/mixed/m-30.gif" ] && return
    make_photos
    mkdir -p "$work/mixed"
    for i in $(seq 1 30); do
        local w=$((300 + (i - 1) * 1300 / 29)) h=$((200 + (i - 1) * 1000 / 29))
        case $((i % 3)) in
        0) "$im" "$work/photos/photo-$(printf %02d $((i % 12 + 1))).jpg" -resize "${w}x${h}!" \
               -quality 90 "$work/mixed/m-$(printf %02d "$i").jpg" ;;
        1) "$im" -size "${w}x${h}" -seed "$i" plasma: \
               \( -size "${w}x${h}" xc:none -fill "rgba(255,255,255,0.7)" \
                  -draw "circle $((w / 2)),$((h / 2)) $((w / 2)),10" \) \
               -compose CopyOpacity -composite "$work/mixed/m-$(printf %02d "$i").png" ;;
        2) "$im" -size "${w}x${h}" -seed "$i" plasma: "$work/mixed/m-$(printf %02d "$i").gif" ;;
        esac
    done
}

# measure NAME COMMAND...: prints "seconds kilobytes". What the tool before it wrote is flushed
# to the disk first, so that no tool pays for another's writes.
measure() {
    local name=$1
    shift
    sync
    /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 ||
        { echo "$name failed:" >&2; cat "$work/$name.log" >&2; exit 1; }
    cat "$work/$name.time"
}

# measure_or_none NAME COMMAND...: like measure, but prints nothing when the command fails
measure_or_none() {
    local name=$1
    shift
    sync
    /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" >"$work/$name.log" 2>&1 &&
        cat "$work/$name.time"
}

# scenario NAME LAYOUT GAP BACKGROUND OUTPUT INPUTS...   (LAYOUT: vertical, horizontal, gridN)
# With NO_IMAGEMAGICK set, ImageMagick is left out (joins it would take hours over).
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
    grid*)
        across=${layout#grid}
        ours=(--layout grid --per-row "$across" --gap "$gap")
        # Each row joined side by side in parentheses, then the rows stacked.
        local -a inputs=("$@")
        local row
        for ((row = 0; row < ${#inputs[@]}; row += across)); do
            im_args+=("(" "${inputs[@]:row:across}" -background "$im_background" -gravity northwest
                      -splice "${gap}x0" -gravity center +append -gravity northwest
                      -chop "${gap}x0" ")")
        done
        im_args+=(-background "$im_background" -gravity northwest -splice "0x$gap"
                  -gravity center -append -gravity northwest -chop "0x$gap") ;;
    esac
    rm -f "$work/ours-$output" "$work/im-$output" "$work/vips-$output"
    # A JPEG is written by each tool as plexmont-combine writes it (quality 90, 4:2:0 chroma), so
    # that the times compare the same work: their defaults differ (vips 75, ImageMagick 4:4:4).
    local vips_out="$work/vips-$output" im_jpeg=()
    if [[ $output == *.jpg ]]; then
        vips_out+="[Q=90,subsample-mode=on]"
        im_jpeg=(-quality 90 -sampling-factor 4:2:0)
    fi
    local our_time our_memory im_time im_memory
    read -r our_time our_memory < <(measure "$name-ours" "$combine" "${ours[@]}" \
        --background "$background" --output "$work/ours-$output" "$@")
    # ImageMagick runs under the program's policy too: the system's refuses joins this large.
    if [ -z "${NO_IMAGEMAGICK:-}" ]; then
        read -r im_time im_memory < <(measure "$name-im" \
            env MAGICK_CONFIGURE_PATH="$build/imagemagick" "$im" "${im_args[@]}" "${im_jpeg[@]}" \
            "$work/im-$output")
    fi
    local picture
    picture=$(MAGICK_CONFIGURE_PATH="$build/imagemagick" identify -format "%wx%h" "$work/ours-$output")
    local our_bytes
    our_bytes=$(stat -c %s "$work/ours-$output")
    row "$name" "$picture" plexmont "$our_time" "$our_memory" "$our_bytes" \
        "$our_time" "$our_memory" "$our_bytes"
    if [ -z "${NO_IMAGEMAGICK:-}" ]; then
        row "" "" imagemagick "$im_time" "$im_memory" "$(stat -c %s "$work/im-$output")" \
            "$our_time" "$our_memory" "$our_bytes"
    fi
    if [ -n "$vips" ]; then
        # vips places pictures in a regular grid of cells, each centred in its cell, and joins
        # only pictures with the same number of bands: mixed lists show "-".
        local vips_time="" vips_memory=""
        read -r vips_time vips_memory < <(measure_or_none "$name-vips" "$vips" arrayjoin "$*" \
            "$vips_out" --across "$across" --shim "$gap" --halign centre \
            --valign centre --background "$vips_background") || true
        if [ -n "$vips_time" ]; then
            row "" "" vips "$vips_time" "$vips_memory" "$(stat -c %s "$work/vips-$output")" \
                "$our_time" "$our_memory" "$our_bytes"
        else
            printf "%-12s %-12s %-12s %s\n" "" "" vips "cannot join these pictures"
        fi
    fi
}

# scaled_scenario NAME WIDTH OUTPUT INPUTS...: the pictures stacked, each first brought to WIDTH
# pixels wide with a Lanczos filter: --scale WIDTH; ImageMagick's -resize (Lanczos when it
# shrinks); vips resize of each picture (Lanczos 3) into an uncompressed TIFF (its own format
# crashes arrayjoin in libvips 8.14), then arrayjoin, the two
# steps timed as one.
scaled_scenario() {
    local name=$1 width=$2 output=$3
    shift 3
    rm -f "$work/ours-$output" "$work/im-$output" "$work/vips-$output"
    local -a jpeg=()
    local vips_out="$work/vips-$output"
    if [[ $output == *.jpg ]]; then
        jpeg=(-quality 90 -sampling-factor 4:2:0)
        vips_out+="[Q=90,subsample-mode=on]"
    fi
    local our_time our_memory im_time im_memory
    read -r our_time our_memory < <(measure "$name-ours" "$combine" --scale "$width" \
        --output "$work/ours-$output" "$@")
    read -r im_time im_memory < <(measure "$name-im" \
        env MAGICK_CONFIGURE_PATH="$build/imagemagick" "$im" "$@" -filter Lanczos \
        -resize "${width}x" -append "${jpeg[@]}" "$work/im-$output")
    local picture our_bytes
    picture=$(MAGICK_CONFIGURE_PATH="$build/imagemagick" identify -format "%wx%h" "$work/ours-$output")
    our_bytes=$(stat -c %s "$work/ours-$output")
    row "$name" "$picture" plexmont "$our_time" "$our_memory" "$our_bytes" \
        "$our_time" "$our_memory" "$our_bytes"
    row "" "" imagemagick "$im_time" "$im_memory" "$(stat -c %s "$work/im-$output")" \
        "$our_time" "$our_memory" "$our_bytes"
    if [ -n "$vips" ]; then
        local script='set -e; out=$1; parts=$2; width=$3; shift 3; i=0; list=()
            for p in "$@"; do
                i=$((i + 1))
                w=$(vipsheader -f width "$p")
                vips resize "$p" "$parts-$i.tif" "$(echo "$width / $w" | bc -l)" --kernel lanczos3
                list+=("$parts-$i.tif")
            done
            vips arrayjoin "${list[*]}" "$out" --across 1'
        local vips_time vips_memory
        read -r vips_time vips_memory < <(measure "$name-vips" bash -c "$script" vips \
            "$vips_out" "$work/vips-part" "$width" "$@")
        rm -f "$work"/vips-part-*.tif
        row "" "" vips "$vips_time" "$vips_memory" "$(stat -c %s "$work/vips-$output")" \
            "$our_time" "$our_memory" "$our_bytes"
    fi
}

# row SCENARIO PICTURE TOOL SECONDS KB BYTES OUR_SECONDS OUR_KB OUR_BYTES
row() {
    awk -v n="$1" -v p="$2" -v t="$3" -v s="$4" -v m="$5" -v b="$6" -v os="$7" -v om="$8" -v ob="$9" \
        'BEGIN { printf "%-12s %-12s %-12s %8.2f s %8d MB %9.1f MB   ours/this: time %5.2f  memory %5.2f  size %5.2f\n",
                 n, p, t, s, m / 1024, b / 1048576, os / s, om / m, ob / b }'
}

printf "%-12s %-12s %-12s %10s %11s %12s\n" scenario picture tool "wall time" "peak memory" "output size"
for s in $scenarios; do
    case $s in
    photos-png) make_photos
        scenario photos-png vertical 10 black joined.png "$work"/photos/photo-*.jpg ;;
    photos-jpg) make_photos
        scenario photos-jpg vertical 10 black joined.jpg "$work"/photos/photo-*.jpg ;;
    small-png) make_small
        scenario small-png vertical 4 transparent joined.png "$work"/small/small-*.png ;;
    mixed-grid) make_mixed
        scenario mixed-grid grid5 8 white joined.png "$work"/mixed/m-*.* ;;
    screens-png) make_screens
        scenario screens-png vertical 0 white joined.png "$work"/screens/screen-*.png ;;
    giga-jpg) make_giga
        NO_IMAGEMAGICK=1 scenario giga-jpg grid8 10 black joined.jpg "$work"/giga/photo-*.jpg ;;
    giga-png) make_giga
        NO_IMAGEMAGICK=1 scenario giga-png grid8 10 black joined.png "$work"/giga/photo-*.jpg ;;
    photos-scaled) make_photos
        scaled_scenario photos-scaled 1500 joined.jpg "$work"/photos/photo-*.jpg ;;
    photos-side) make_photos
        scenario photos-side horizontal 10 black joined.jpg "$work"/photos/photo-0[1-6].jpg ;;
    *) echo "unknown scenario $s" >&2; exit 1 ;;
    esac
done
