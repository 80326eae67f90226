#!/bin/bash
# The package as a new user's machine takes it: a minimal Debian system made with debootstrap
# from this machine's own apt sources, where apt must pull every dependency of the package, both
# programs must run, the desktop entry must validate, and removing the package must leave nothing
# of it.
#
#   clean-system-test.sh PACKAGE.deb VERSION APP_ID
#
# The system is made once, under $PLEXMONT_CLEAN_SYSTEM_CACHE (default
# /var/cache/plexmont-clean-system), and kept with a stamp; a folder without its stamp is a
# system left half made, made again. Each run works on an overlay of it that is thrown away, so the
# kept system stays as debootstrap made it, and the packages apt downloads are kept beside it for
# the next run. Every mount is made in a mount namespace of the run's own, so the kernel takes
# them away however the run ends. Needs root and mount namespaces: exits 77 (skipped) otherwise.
set -euo pipefail

fail() {
    echo "clean system: $*" >&2
    exit 1
}

# Each step with the seconds since the run started, to see where the time goes.
step() {
    echo "== $* (at $(($(date +%s) - ${PLEXMONT_CLEAN_SYSTEM_START:-$(date +%s)})) s)"
}

if [ "${1:-}" = "--inside" ]; then
    inside=1
    shift
else
    inside=0
fi

cache=${PLEXMONT_CLEAN_SYSTEM_CACHE:-/var/cache/plexmont-clean-system}
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
arch=$(dpkg --print-architecture)
base=$cache/$codename-$arch
stamp=$base.made

# The suites of this release that the machine's apt reads, one "URI SUITE COMPONENTS" a line,
# from both the one-line and the deb822 form. Other vendors' sources are left out: the clean
# system has only Debian's keys.
debianSources() {
    local files=()
    [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
    for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && files+=("$file")
    done
    [ ${#files[@]} -gt 0 ] || return 0
    awk -v codename="$codename" '
        function emit(uri, suite, components) {
            if (suite == codename || index(suite, codename "-") == 1) {
                print uri, suite, components
            }
        }
        FILENAME ~ /\.list$/ {
            sub(/#.*/, "")
            if ($1 != "deb") next
            field = 2
            if ($2 ~ /^\[/) {
                while (field <= NF && $field !~ /\]$/) field++
                field++
            }
            uri = $field; suite = $(field + 1); components = ""
            for (i = field + 2; i <= NF; i++) components = components " " $i
            emit(uri, suite, components)
            next
        }
        function flush(   s, n, u, m, k, suites, uris) {
            if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                n = split(suitesText, suites, " ")
                m = split(urisText, uris, " ")
                for (u = 1; u <= m; u++)
                    for (s = 1; s <= n; s++) emit(uris[u], suites[s], " " componentsText)
            }
            types = ""; urisText = ""; suitesText = ""; componentsText = ""; enabled = ""
        }
        FILENAME ~ /\.sources$/ {
            if (FNR == 1) flush()
            if ($0 ~ /^[ \t]*$/) { flush(); next }
            if ($0 ~ /^#/) next
            key = tolower($1); sub(/:$/, "", key)
            value = $0; sub(/^[^:]*:[ \t]*/, "", value)
            if (key == "types") types = value
            else if (key == "uris") urisText = value
            else if (key == "suites") suitesText = value
            else if (key == "components") componentsText = value
            else if (key == "enabled") enabled = tolower(value)
        }
        END { flush() }
    ' "${files[@]}"
}

# Runs the rest of this script in the kept system's overlay: called in the run's own mount
# namespace, so nothing mounted here outlives it.
runInside() {
    local run=$1 deb=$2 version=$3 appId=$4
    local root=$run/root
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$run/upper,workdir=$run/work" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --bind "$cache/archives" "$root/var/cache/apt/archives"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    install -m 644 "$deb" "$root/tmp/${deb##*/}"
    install -m 644 "$run/a.png" "$run/b.ppm" "$root/tmp/"

    chrooted() {
        chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
            LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
    }
    # The overlay is thrown away after the run: dpkg need not wait for each file to reach the disk.
    echo 'force-unsafe-io' >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
    chrooted apt-get update -qq || fail "apt-get update failed in the clean system"
    chrooted dpkg-query -W -f '${Package}\n' >"$run/packages-before"

    step "apt-get install ./${deb##*/}"
    chrooted sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./${deb##*/}" \
        >"$run/install.log" 2>&1 || {
        cat "$run/install.log"
        fail "apt-get could not install the package with its dependencies"
    }
    tail -n 3 "$run/install.log"
    chrooted dpkg-query -L plexmont >"$run/files"

    # A user, not root: the program folder is not theirs to write, as on any installed system.
    local user="/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups"
    chrooted mkdir -p /tmp/home
    chrooted chown 65534:65534 /tmp/home
    step "plexmont-combine"
    chrooted $user /usr/bin/env HOME=/tmp/home plexmont-combine --layout horizontal --gap 2 \
        --background white --output /tmp/home/joined.png /tmp/a.png /tmp/b.ppm \
        >"$run/combine.log" 2>&1 || {
        cat "$run/combine.log"
        fail "plexmont-combine failed in the clean system"
    }
    cat "$run/combine.log"
    cp "$root/tmp/home/joined.png" "$run/joined.png"

    step "plexmont --version"
    chrooted $user /usr/bin/env HOME=/tmp/home plexmont --version >"$run/version" 2>&1 || {
        cat "$run/version"
        fail "plexmont --version failed in the clean system"
    }
    cat "$run/version"
    head -n 1 "$run/version" | grep -qx "plexmont $version" ||
        fail "plexmont --version does not say $version"

    step "desktop-file-validate"
    local entry=/usr/share/applications/$appId.desktop
    local check
    check=$(chrooted desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $check"
    [ -z "$check" ] || fail "desktop-file-validate: $check"

    step "apt-get purge plexmont"
    chrooted apt-get purge -y -q plexmont >"$run/purge.log" 2>&1 || {
        cat "$run/purge.log"
        fail "apt-get could not remove the package"
    }
    if chrooted dpkg-query -W -f '${db:Status-Status}' plexmont 2>/dev/null |
        grep -qv '^not-installed$'; then
        fail "dpkg still knows the package after its removal"
    fi
    local left=()
    while IFS= read -r path; do
        if [ -e "$root$path" ] && [ ! -d "$root$path" ] || [ -L "$root$path" ]; then
            left+=("$path")
        fi
    done <"$run/files"
    [ -d "$root/usr/lib/plexmont" ] && left+=(/usr/lib/plexmont/)
    while IFS= read -r path; do
        left+=("$path")
    done < <(chrooted find / -xdev \( -path /tmp -o -path /proc -o -path /var/cache/apt/archives \
        \) -prune -o -iname '*plexmont*' -print)
    [ ${#left[@]} -eq 0 ] || fail "the removed package left: ${left[*]}"

    # What apt pulled in for the package is marked as such and goes with it, leaving the system's
    # packages as they were before.
    chrooted apt-get autoremove --purge -y -q -o APT::AutoRemove::RecommendsImportant=false \
        -o APT::AutoRemove::SuggestsImportant=false >"$run/autoremove.log" 2>&1 || {
        cat "$run/autoremove.log"
        fail "apt-get autoremove failed"
    }
    chrooted dpkg-query -W -f '${Package}\n' >"$run/packages-after"
    if ! diff "$run/packages-before" "$run/packages-after" >/dev/null; then
        fail "packages left after the removal:" \
            $(comm -13 <(sort "$run/packages-before") <(sort "$run/packages-after"))
    fi
}

if [ "$inside" = 1 ]; then
    runInside "$@"
    exit 0
fi

[ $# -eq 3 ] || fail "usage: clean-system-test.sh PACKAGE.deb VERSION APP_ID"
deb=$(realpath "$1")
version=$2
appId=$3
[ -f "$deb" ] || fail "no package at $deb"
if [ "$(id -u)" -ne 0 ]; then
    echo "clean system: skipped, making a system with debootstrap and chroot needs root"
    exit 77
fi
if ! unshare --mount --fork true 2>/dev/null; then
    echo "clean system: skipped, this machine lets no process make a mount namespace" \
        "(a container without CAP_SYS_ADMIN)"
    exit 77
fi
[ -n "$codename" ] || fail "/etc/os-release names no release (VERSION_CODENAME)"
for tool in debootstrap unshare chroot flock setpriv convert; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

mkdir -p "$cache/archives/partial"
# Runs share the kept system and the downloaded packages: one at a time.
exec 9>"$cache/lock"
flock 9

sources=$(debianSources)
mirror=$(awk -v codename="$codename" '$2 == codename { print $1; exit }' <<<"$sources")
[ -n "$mirror" ] || fail "no apt source of Debian $codename in /etc/apt/sources.list{,.d}"

PLEXMONT_CLEAN_SYSTEM_START=$(date +%s)
export PLEXMONT_CLEAN_SYSTEM_START
if [ ! -f "$stamp" ]; then
    if [ -e "$base" ]; then
        step "removing the half-made system $base"
        # Mounts of a run live only in its own namespace; one seen here is not ours to remove.
        if findmnt -rn -o TARGET | grep -q "^$base\(/\|$\)"; then
            fail "something is mounted under $base"
        fi
        rm -rf --one-file-system "$base"
    fi
    step "debootstrap $codename from $mirror"
    unshare --mount --propagation private --fork \
        debootstrap --variant=minbase --include=desktop-file-utils --cache-dir="$cache/archives" \
        "$codename" "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
        tail -n 30 "$cache/debootstrap.log"
        fail "debootstrap failed (the whole log: $cache/debootstrap.log)"
    }
    # The runs fill the shared archive; the kept system keeps no packages of its own.
    rm -f "$base"/var/cache/apt/archives/*.deb
    date -u >"$stamp"
    step "made the clean system"
fi

# A run killed outright leaves its folder; with the lock held, no other run is using one.
for stale in "$cache"/run.*; do
    [ -d "$stale" ] && rm -rf --one-file-system "$stale"
done
run=$(mktemp -d "$cache/run.XXXXXX")
trap 'rm -rf --one-file-system "$run"' EXIT
mkdir "$run/upper" "$run/work" "$run/root"
# The machine's sources as they are now, so that apt finds the versions the package was built
# against, updates and security fixes included.
while read -r uri suite components; do
    echo "deb $uri $suite $components"
done <<<"$sources" >"$run/sources.list"
# One picture for the program's own decoder, one that only the converter reads; the white
# background is written as 254, as everywhere.
convert -size 30x20 xc:red "$run/a.png"
convert -size 20x10 xc:blue "$run/b.ppm"

unshare --mount --propagation private --fork "$0" --inside "$run" "$deb" "$version" "$appId"

size=$(convert "$run/joined.png" -format '%wx%h' info:)
[ "$size" = "52x20" ] || fail "the joined picture is $size, not 52x20"
colours=$(convert "$run/joined.png" \
    -format '%[pixel:p{5,5}] %[pixel:p{31,5}] %[pixel:p{40,5}] %[pixel:p{40,2}]' info:)
[ "$colours" = "srgb(255,0,0) srgb(254,254,254) srgb(0,0,255) srgb(254,254,254)" ] ||
    fail "the joined picture's colours are $colours"
step "passed"
