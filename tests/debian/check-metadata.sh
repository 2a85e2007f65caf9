#!/usr/bin/env bash
# The package's people and licence, stated once and alike everywhere: the
# maintainer of debian/control signs the changelog and is the copyright
# file's contact, the copyright file is machine-readable with one licence
# whose text it carries, and the AppStream metainfo names the same licence.
#
#   tests/debian/check-metadata.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
control=$root/debian/control
copyright=$root/debian/copyright
changelog=$root/debian/changelog
metainfo=$(ls "$root"/app/desktop/*.metainfo.xml)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
field() { sed -n "s/^$2: *//p" "$1" | head -n 1; }

maintainer=$(field "$control" Maintainer)
[[ $maintainer =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\>$ ]] || fail "Maintainer \"$maintainer\" is not \"Name <address>\""
signed=$(sed -n 's/^ -- \(.*>\)  .*$/\1/p' "$changelog" | head -n 1)
[ "$signed" = "$maintainer" ] || fail "the changelog is signed by \"$signed\", not by the maintainer \"$maintainer\""
contact=$(field "$copyright" Upstream-Contact)
[ "$contact" = "$maintainer" ] || fail "Upstream-Contact \"$contact\" is not the maintainer \"$maintainer\""

[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "debian/copyright is not in the machine-readable format"
grep -q '^Files: \*$' "$copyright" || fail "debian/copyright has no paragraph for every file"
holder=$(field "$copyright" Copyright)
[[ $holder =~ ^[0-9]{4}(-[0-9]{4})?\ .+ ]] || fail "Copyright \"$holder\" gives no years and holder"
licence=$(field "$copyright" License)
[ -n "$licence" ] || fail "debian/copyright names no licence"
text=$(awk '/^License:/ { on = 1; next } on && /^ / { print } on && !/^ / { on = 0 }' "$copyright")
[ -n "$text" ] || fail "the licence \"$licence\" has no text in debian/copyright"
project=$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' "$metainfo")
case "$licence" in
proprietary)
    [ "$project" = LicenseRef-proprietary ] || fail "the metainfo's licence \"$project\" is not proprietary"
    grep -q 'All rights reserved' <<<"$text" || fail "the proprietary licence does not reserve the rights"
    ;;
*) [ "$project" = "$licence" ] || fail "the metainfo's licence \"$project\" is not \"$licence\"" ;;
esac

if [ "$failures" -gt 0 ]; then
    echo "$failures problems in the package's metadata"
    exit 1
fi
echo "The package's maintainer and licence agree: $maintainer, $licence."
