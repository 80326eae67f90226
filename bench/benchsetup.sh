# Sourced by the bench scripts with their arguments: finds plexmont-combine in BUILD_FOLDER
# (default build/release), GNU time and ImageMagick, and sets $work to WORK_FOLDER, or to a new
# temporary folder removed when the script ends.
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
