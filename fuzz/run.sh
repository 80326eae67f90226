#!/bin/sh
# Runs one libFuzzer target of the fuzz preset's build.
#   fuzz/run.sh TARGET [SECONDS] [libFuzzer flags...]   fuzz for SECONDS (default 300)
#   fuzz/run.sh TARGET FILE...                          run the target once on each file
# TARGET is a folder of fuzz/ (bmpreader, phonedecoder, ...). The corpus grows in
# build/fuzz/corpus/TARGET, starting from the target's seeds and regressions, which are only
# read; an input that crashes the target, leaks or goes over the memory limit is written to
# build/fuzz/artifacts/TARGET/. Another build folder: PLEXMONT_FUZZ_BUILD=folder. The exit
# status is the fuzzer's: 0 when the time ran out without a finding.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${PLEXMONT_FUZZ_BUILD:-$(dirname "$here")/build/fuzz}

# The memory an input may cost, as the replays of the ordinary builds bound it (fuzz/replay.cpp),
# plus what the process holds whatever the input: about 80 MB of libraries and libFuzzer's
# tables at start, ASan's quarantine (sanitizeroptions.cpp) and its shadow, an eighth of the
# heap. The sanitizers' own options are built into the targets.
RssLimitMb=640

usage() {
    echo "usage: fuzz/run.sh TARGET [SECONDS] [libFuzzer flags...]" >&2
    echo "       fuzz/run.sh TARGET FILE..." >&2
    printf '%s' "targets:" >&2
    for seeds in "$here"/*/seeds; do
        printf ' %s' "$(basename "$(dirname "$seeds")")" >&2
    done
    echo >&2
    exit 2
}

[ $# -ge 1 ] || usage
target=$1
shift
case $target in
    "" | */* | .*) usage ;;
esac
[ -d "$here/$target/seeds" ] || {
    echo "fuzz/run.sh: no fuzz target named '$target'" >&2
    usage
}
fuzzer=$build/fuzz_$target
if [ ! -x "$fuzzer" ]; then
    echo "fuzz/run.sh: $fuzzer is not built; build it with:" >&2
    echo "  ./scripts/install-deps.sh --fuzz && cmake --preset fuzz && cmake --build --preset fuzz" >&2
    exit 1
fi

# Files named after the target: run it once on each, as a regression is replayed.
if [ $# -ge 1 ] && [ -f "$1" ]; then
    exec "$fuzzer" -rss_limit_mb=$RssLimitMb "$@"
fi

seconds=300
if [ $# -ge 1 ]; then
    case $1 in
        -*) ;;
        *[!0-9]* | "" | 0)
            echo "fuzz/run.sh: '$1' is neither a number of seconds nor a file" >&2
            usage
            ;;
        *)
            seconds=$1
            shift
            ;;
    esac
fi

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
exec "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=$RssLimitMb -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$@" "$corpus" "$here/$target/seeds" "$here/$target/regressions"
