#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh built into DIR (default
# build-deb/): unpacks each into a scratch root (dpkg -x) and checks that every
# file below is there, that the programs are stripped (their symbols are in
# the -dbgsym packages), that the libraries they need were found by the
# tools, and that the desktop entry (desktop-file-validate), the MIME types
# and the icons fit together; then runs lintian (no error, no warning) and
# validates the AppStream metainfo (appstreamcli, without the network).
#
#   scripts/check-package.sh [--contents] [DIR]
#
# --contents checks the unpacked files only (no lintian, no appstreamcli): the
# ctest test "package_contents" runs it so, and skips (exit status 77) when no
# package was built.
set -euo pipefail

contents_only=
if [ "${1:-}" = --contents ]; then
    contents_only=1
    shift
fi
root_dir=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root_dir/build-deb}
version=$(sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' "$root_dir/debian/changelog")
arch=$(dpkg --print-architecture)
app_deb=$dir/vossa-cardela_${version}_$arch.deb
sim_deb=$dir/vossa-devsim_${version}_$arch.deb

if [ ! -f "$app_deb" ]; then
    if [ -n "$contents_only" ]; then
        echo "SKIP: no package built in $dir (scripts/package.sh builds it and runs the whole check)"
        exit 77
    fi
    echo "$0: $app_deb is missing (scripts/package.sh builds it)." >&2
    exit 1
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

scratch=$(mktemp -d /tmp/cardela-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

file_icons=(application-x-vossa-cardela-session application-x-vossa-cardela-machine
    application-x-vossa-cardela-eq application-x-vossa-cardela-presetbank)
app_files=(
    usr/bin/vossa-cardela
    usr/share/applications/vossa-cardela.desktop
    usr/share/metainfo/com.vossa_audio.VossaCardela.metainfo.xml
    usr/share/mime/packages/vossa-cardela.xml
    usr/share/man/man1/vossa-cardela.1.gz
    usr/share/doc/vossa-cardela/README.md.gz
    usr/share/doc/vossa-cardela/copyright
    usr/share/doc/vossa-cardela/changelog.Debian.gz
    usr/share/lintian/overrides/vossa-cardela
    usr/share/icons/hicolor/scalable/apps/vossa-cardela.svg
)
for icon in "${file_icons[@]}"; do
    app_files+=("usr/share/icons/hicolor/scalable/mimetypes/$icon.svg")
done
for size in 16 22 24 32 48 64 128 256; do
    app_files+=("usr/share/icons/hicolor/${size}x$size/apps/vossa-cardela.png")
    for icon in "${file_icons[@]}"; do
        app_files+=("usr/share/icons/hicolor/${size}x$size/mimetypes/$icon.png")
    done
done
sim_files=(
    usr/bin/vossa-devsim
    usr/share/man/man1/vossa-devsim.1.gz
    usr/share/doc/vossa-devsim/copyright
    usr/share/doc/vossa-devsim/changelog.Debian.gz
    usr/share/lintian/overrides/vossa-devsim
)

# check_package DEB ROOT FILES...: unpacks DEB into ROOT and checks that it
# holds FILES and nothing else.
check_package() {
    local deb=$1 root=$2 f
    shift 2
    mkdir -p "$root"
    dpkg -x "$deb" "$root" || { fail "dpkg -x $deb"; return; }
    for f in "$@"; do
        [ -f "$root/$f" ] || fail "$(basename "$deb") lacks /$f"
    done
    while IFS= read -r f; do
        f=${f#./}
        printf '%s\n' "$@" | grep -qxF "$f" || fail "$(basename "$deb") has an unexpected /$f"
    done < <(cd "$root" && find . -type f -o -type l)
}

app_root=$scratch/vossa-cardela
sim_root=$scratch/vossa-devsim
check_package "$app_deb" "$app_root" "${app_files[@]}"
if [ -f "$sim_deb" ]; then
    check_package "$sim_deb" "$sim_root" "${sim_files[@]}"
else
    fail "$sim_deb is missing"
fi

for pkg in vossa-cardela vossa-devsim; do
    ls "$dir/$pkg-dbgsym_${version}_$arch".*deb >/dev/null 2>&1 || fail "no debug symbol package of $pkg"
done

# Stripped programs, and the libraries they need computed by the tools.
for program in "$app_root/usr/bin/vossa-cardela" "$sim_root/usr/bin/vossa-devsim"; do
    [ -f "$program" ] || continue
    if readelf -S "$program" | grep -qE '\.debug_info|\.symtab'; then
        fail "$(basename "$program") is not stripped"
    fi
done
depends=$(dpkg-deb -f "$app_deb" Depends)
for lib in libqt5core5a libqt5quick5 liblo7 zlib1g libc6; do
    grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "vossa-cardela does not depend on $lib: $depends"
done
grep -q libqt5network5 <<<"$(dpkg-deb -f "$sim_deb" Depends 2>/dev/null)" ||
    fail "vossa-devsim does not depend on libqt5network5"

# The desktop entry, its MIME types and its icon fit together.
entry=$app_root/usr/share/applications/vossa-cardela.desktop
if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "desktop-file-validate on the installed entry"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$app_root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon for Icon=$icon"
    mime_xml=$app_root/usr/share/mime/packages/vossa-cardela.xml
    for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
        grep -q "type=\"$type\"" "$mime_xml" || fail "the entry's $type is not in the MIME types"
    done
fi
if [ -f "$app_root/usr/share/mime/packages/vossa-cardela.xml" ]; then
    python3 - "$app_root/usr/share/mime/packages/vossa-cardela.xml" "$app_root/usr/share/icons/hicolor" <<'PY' ||
import os, sys, xml.etree.ElementTree as ET
ns = "{http://www.freedesktop.org/standards/shared-mime-info}"
types = {t.get("type"): [g.attrib for g in t.findall(ns + "glob")] for t in ET.parse(sys.argv[1]).getroot()}
want = {"crd": "session", "crdmc": "machine", "crdeq": "eq", "crdpb": "presetbank"}
bad = []
for ext, kind in want.items():
    name = "application/x-vossa-cardela-" + kind
    globs = types.get(name, [])
    if not any(g.get("pattern") == "*." + ext and g.get("case-sensitive") == "true" for g in globs):
        bad.append(f"{name}: no case-sensitive glob *.{ext}")
    if not os.path.isfile(os.path.join(sys.argv[2], "scalable/mimetypes", name.replace("/", "-") + ".svg")):
        bad.append(f"{name}: no icon")
for line in bad:
    print("FAIL:", line)
sys.exit(1 if bad else 0)
PY
        failures=$((failures + 1))
fi

if [ -z "$contents_only" ]; then
    changes=$dir/vossa-cardela_${version}_$arch.changes
    echo "lintian $(basename "$changes") ..."
    lintian --fail-on error,warning "$changes" || fail "lintian"
    appstreamcli validate --no-net "$app_root/usr/share/metainfo/com.vossa_audio.VossaCardela.metainfo.xml" ||
        fail "appstreamcli validate"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) of the packages in $dir failed."
    exit 1
fi
echo "The packages in $dir are complete${contents_only:+ (files only; scripts/package.sh also runs lintian and appstreamcli)}."
