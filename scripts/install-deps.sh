#!/bin/sh
# Installs the Debian packages that Plexmont builds, runs and tests with. Does nothing when all
# are present. Runs as root, or through sudo otherwise. Non-interactive.
#   scripts/install-deps.sh          everything needed to build, run and test
#   scripts/install-deps.sh --fuzz   the same, plus clang for the libFuzzer targets and
#                                    llvm-symbolizer for their stack traces
set -eu

packages="cmake ninja-build g++ pkg-config clang-format clang-tidy
qt6-base-dev qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins fonts-dejavu-core
libjpeg62-turbo-dev libimagequant-dev libcgif-dev libtiff-dev
libpng-dev zlib1g-dev libdeflate-dev libwebp-dev liblcms2-dev libheif-dev libjxl-dev
libswscale-dev libavutil-dev
imagemagick libheif-examples libjxl-tools libvips-tools
libcurl4-openssl-dev libpcre2-dev libsystemd-dev
libgtest-dev libgmock-dev libbenchmark-dev
libcpp-httplib-dev libssl-dev openssl
xvfb xauth dbus-daemon xdotool xclip xdg-utils file
desktop-file-utils appstream groff-base python3-minimal
dpkg-dev lintian debootstrap zsh strace"

if [ "${1:-}" = "--fuzz" ]; then
    packages="$packages clang libclang-rt-dev llvm"
fi

missing=""
for package in $packages; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    if [ "$status" != "installed" ]; then
        missing="$missing $package"
    fi
done
if [ -z "$missing" ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    run=""
elif command -v sudo >/dev/null 2>&1; then
    run="sudo"
else
    echo "install-deps: these packages are missing and neither root nor sudo is available:$missing" >&2
    exit 1
fi

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$run env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$run env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
