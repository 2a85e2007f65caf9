#!/usr/bin/env bash
# Builds the Debian packages the Debian way (debhelper with cmake, from
# debian/) and checks them (scripts/check-package.sh: lintian, AppStream, the
# installed files). The tracked files of the work tree (of a git checkout;
# elsewhere every file but the build directories) are copied into
# build-deb/vossa-cardela-<version>/ and built there, so the packages land in
# build-deb/:
#
#   vossa-cardela_<version>_<arch>.deb          the application
#   vossa-devsim_<version>_<arch>.deb           the device simulator
#   vossa-cardela-dbgsym_..., vossa-devsim-dbgsym_...   their debug symbols
#
# CARDELA_JOBS caps the compile jobs. The build's output goes to
# build-deb/build.log and is shown only when it fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"

ensure_packages "${CARDELA_PACKAGES[@]}" "${CARDELA_PACKAGE_TOOLS[@]}"

out=${CARDELA_DEB_DIR:-$ROOT_DIR/build-deb}
version=$(dpkg-parsechangelog -l "$ROOT_DIR/debian/changelog" -S Version)
upstream=${version%-*}
src=$out/vossa-cardela-$upstream
rm -rf "$src"
rm -f "$out"/*.deb "$out"/*.ddeb "$out"/*.changes "$out"/*.buildinfo
mkdir -p "$src"
# The tracked files of a git checkout; elsewhere every file but the builds'.
source_files() {
    if git -C "$ROOT_DIR" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$ROOT_DIR" ls-files -z --cached | while IFS= read -r -d '' f; do
            if [ -e "$ROOT_DIR/$f" ]; then printf '%s\0' "$f"; fi
        done
    else
        (cd "$ROOT_DIR" && find . -path './build*' -prune -o -path ./.git -prune -o -type f -print0)
    fi
}
source_files | tar -C "$ROOT_DIR" --null -T - -cf - | tar -xf - -C "$src"

echo "Building the Debian packages $version in $out (a few minutes) ..."
log=$out/build.log
if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=${CARDELA_JOBS:-$(nproc)} ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -us -uc -b) >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "$0: the package build failed (the whole output is in $log)." >&2
    exit 1
fi
rm -rf "$src"
for deb in "$out"/*.deb; do echo "  $deb"; done

"$ROOT_DIR/scripts/check-package.sh" "$out"
