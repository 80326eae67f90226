#!/usr/bin/env bash
# Joins the memory test's pictures (twelve noisy 3000 x 3000 JPEGs stacked) and a few small PNGs
# with plexmont-combine on 16 workers and on 2, into PNG, JPEG, BMP and TIFF, and prints for each
# join its wall time, its peak memory, its peak address space (VmPeak, read every 10 ms until it
# ends) and what it says it needs: the smallest address-space limit (`prlimit --as`, to 4 MiB)
# under which it starts the join rather than saying before it starts that it needs more.
#
#   bench/address-space.sh [BUILD_FOLDER] [WORK_FOLDER]
#
# BUILD_FOLDER defaults to build/release; WORK_FOLDER (about 200 MB) to a new temporary folder
# removed at the end. Needs GNU time (Debian package "time") and ImageMagick to make the inputs.
# Run it under `taskset -c 0,1` too: the program starts as many workers as it may use cores.
set -euo pipefail

# shellcheck source=bench/benchsetup.sh
. "$(dirname "$0")/benchsetup.sh"

mkdir -p "$work/photos" "$work/small"
[ -f "$work/photos/photo-12.jpg" ] || {
    "$im" -size 3000x3000 xc: +noise Random -quality 90 "$work/photos/photo-01.jpg"
    for i in $(seq 2 12); do cp "$work/photos/photo-01.jpg" "$work/photos/photo-$(printf %02d "$i").jpg"; done
}
[ -f "$work/small/small-3.png" ] ||
    for i in 1 2 3; do "$im" -size 200x150 -seed "$i" plasma: "$work/small/small-$i.png"; done

# peak ARGUMENTS...: prints "seconds peak-memory-KiB peak-address-space-KiB" of one join
peak() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$combine" "$@" >"$work/run.log" 2>&1 &
    local pid=$! space=0 now
    # GNU time's child is the program.
    local program
    while [ -z "${program:-}" ] && kill -0 "$pid" 2>/dev/null; do
        program=$(pgrep -P "$pid" || true)
    done
    while [ -n "${program:-}" ] && now=$(awk '/^VmPeak/ { print $2 }' "/proc/$program/status" 2>/dev/null) &&
        [ -n "$now" ]; do
        space=$now
        sleep 0.01
    done
    wait "$pid" || { echo "the join failed:" >&2; cat "$work/run.log" >&2; exit 1; }
    read -r seconds kilobytes <"$work/time"
    echo "$seconds $kilobytes $space"
}

# starts LIMIT_MIB ARGUMENTS...: whether the program starts the join under the limit; a join that
# starts is ended at once
starts() {
    local limit=$1
    shift
    : >"$work/run.log"
    prlimit --as=$((limit << 20)) "$combine" "$@" >"$work/run.log" 2>&1 &
    local pid=$!
    while kill -0 "$pid" 2>/dev/null && ! grep -q Processing "$work/run.log"; do
        sleep 0.01
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    ! grep -q -e "Joining these pictures needs" -e "error while loading" "$work/run.log"
}

# said ARGUMENTS...: the smallest limit in MiB, to 4 MiB, under which the join starts
said() {
    local low=64 high=8192
    while ((high - low > 4)); do
        local middle=$(((low + high) / 2))
        if starts "$middle" "$@"; then high=$middle; else low=$middle; fi
    done
    echo "$high"
}

printf "%-8s %-6s %-8s %9s %12s %14s %10s\n" join output workers "wall time" "peak memory" \
    "address space" "said need"
for set in photos small; do
    for jobs in 16 2; do
        for extension in png jpg bmp tif; do
            arguments=(--jobs "$jobs" --output "$work/joined.$extension" "$work/$set"/*)
            read -r seconds memory space < <(peak "${arguments[@]}")
            # A join that ends before the first look at it shows no address space.
            space=$([ "$space" -gt 0 ] && echo "$((space / 1024)) MB" || echo -)
            printf "%-8s %-6s %-8s %7.2f s %9d MB %14s %7d MB\n" "$set" "$extension" "$jobs" \
                "$seconds" $((memory / 1024)) "$space" "$(said "${arguments[@]}")"
        done
    done
done
