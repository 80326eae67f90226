#!/usr/bin/env bash
# Joins the memory test's pictures (twelve noisy 3000 x 3000 JPEGs stacked) and a few small PNGs
# with plexmont-combine on 16 workers and on 2, into PNG, JPEG, BMP and TIFF, and prints for each
# join its wall time, its peak memory, the smallest address-space limit (`prlimit --as`) under
# which it is made whole, and the limit under which the program starts it rather than saying
# before it starts that it needs more (what it says the join needs).
#
#   bench/address-space.sh [BUILD_FOLDER] [WORK_FOLDER]
#
# BUILD_FOLDER defaults to build/release; WORK_FOLDER (about 200 MB) to a new temporary folder
# removed at the end. Needs GNU time (Debian package "time") and ImageMagick to make the inputs.
# Run it under `taskset -c 0,1` too: the program starts as many workers as it may use cores.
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

mkdir -p "$work/photos" "$work/small"
[ -f "$work/photos/photo-12.jpg" ] || {
    "$im" -size 3000x3000 xc: +noise Random -quality 90 "$work/photos/photo-01.jpg"
    for i in $(seq 2 12); do cp "$work/photos/photo-01.jpg" "$work/photos/photo-$(printf %02d "$i").jpg"; done
}
[ -f "$work/small/small-3.png" ] ||
    for i in 1 2 3; do "$im" -size 200x150 -seed "$i" plasma: "$work/small/small-$i.png"; done

# joins LIMIT_MIB ARGUMENTS...: whether the join is made whole under the limit (0 for none)
joins() {
    local limit=$1
    shift
    local -a run=("$combine" "$@")
    [ "$limit" -gt 0 ] && run=(prlimit --as=$((limit << 20)) "${run[@]}")
    "${run[@]}" >"$work/run.log" 2>&1 && ! grep -q ERROR "$work/run.log"
}

# starts LIMIT_MIB ARGUMENTS...: whether the program starts the join under the limit
starts() {
    local limit=$1
    shift
    prlimit --as=$((limit << 20)) "$combine" "$@" >"$work/run.log" 2>&1 || true
    ! grep -q -e "Joining these pictures needs" -e "error while loading" "$work/run.log"
}

# smallest TEST ARGUMENTS...: the smallest limit in MiB, to 4 MiB, under which TEST holds
smallest() {
    local test=$1 low=64 high=4096
    shift
    while ((high - low > 4)); do
        local middle=$(((low + high) / 2))
        if "$test" "$middle" "$@"; then high=$middle; else low=$middle; fi
    done
    echo "$high"
}

printf "%-8s %-6s %-8s %9s %12s %16s %12s\n" join output workers "wall time" "peak memory" \
    "smallest limit" "said need"
for set in photos small; do
    for jobs in 16 2; do
        for extension in png jpg bmp tif; do
            output="$work/joined.$extension"
            arguments=(--jobs "$jobs" --output "$output" "$work/$set"/*)
            /usr/bin/time -f "%e %M" -o "$work/time" "$combine" "${arguments[@]}" >"$work/run.log" 2>&1 ||
                { echo "$set to $extension failed:" >&2; cat "$work/run.log" >&2; exit 1; }
            read -r seconds kilobytes <"$work/time"
            printf "%-8s %-6s %-8s %7.2f s %9d MB %13d MB %9d MB\n" "$set" "$extension" "$jobs" \
                "$seconds" $((kilobytes / 1024)) "$(smallest joins "${arguments[@]}")" \
                "$(smallest starts "${arguments[@]}")"
        done
    done
done
