#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks what it holds and declares.
# Arguments: the build tree, the version the package must carry.
set -euo pipefail
build=$1
version=$2

# Every file of the package, and nothing else: a stray file from the build tree fails too.
expected_files=(
    usr/bin/korvo-lumdeck
    usr/libexec/korvo-lumdeck/korvo-lumdeck-guard
    usr/lib/udev/rules.d/70-korvo-lumdeck.rules
    usr/share/applications/korvo-lumdeck.desktop
    usr/share/doc/korvo-lumdeck/changelog.gz
    usr/share/doc/korvo-lumdeck/copyright
    usr/share/icons/hicolor/scalable/apps/korvo-lumdeck.svg
    usr/share/korvo-lumdeck/Kurzanleitung.pdf
    usr/share/korvo-lumdeck/lumdeck/gewebe.png
    usr/share/korvo-lumdeck/lumdeck/info.png
    usr/share/korvo-lumdeck/lumdeck/pad1.png
    usr/share/korvo-lumdeck/lumdeck/pad2.png
    usr/share/korvo-lumdeck/lumdeck/pad3.png
    usr/share/korvo-lumdeck/lumdeck/pad4.png
    usr/share/korvo-lumdeck/lumdeck/pad5.png
    usr/share/korvo-lumdeck/lumdeck/pad6.png
    usr/share/korvo-lumdeck/lumdeck/pad7.png
    usr/share/korvo-lumdeck/lumdeck/pad8.png
    usr/share/korvo-lumdeck/lumdeck/pad9.png
    usr/share/lintian/overrides/korvo-lumdeck
    usr/share/man/man1/korvo-lumdeck.1.gz
)

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

out=$build/packaging/test-package
rm -rf "$out"
mkdir -p "$out"
if ! cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log" >&2
    exit 1
fi
deb=$out/korvo-lumdeck_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { ls "$out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# dpkg-deb -c: mode, owner, size, date, time, ./path; directories end in a slash.
listing=$(dpkg-deb -c "$deb")
found=$(awk '$6 !~ /\/$/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | sort)
wanted=$(printf '%s\n' "${expected_files[@]}" | sort)
if [ "$found" != "$wanted" ]; then
    fail "file list differs (< expected, > in the package):"
    diff <(echo "$wanted") <(echo "$found") >&2 || true
fi
awk '$2 != "root/root" { print "FAIL: not owned by root: " $6; bad = 1 } END { exit bad }' \
    <<<"$listing" >&2 || failures=$((failures + 1))
grep -q '^-rwxr-xr-x .* \./usr/bin/korvo-lumdeck$' <<<"$listing" || fail "usr/bin/korvo-lumdeck is not executable"

field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
    local value
    value=$(field "$1")
    [ "$value" = "$2" ] || fail "$1 is '$value', expected '$2'"
}
expect_field Package korvo-lumdeck
expect_field Version "$version"
expect_field Architecture "$(dpkg --print-architecture)"
expect_field Section video
expect_field Priority optional
expect_field Maintainer 'Korvo <hallo@korvo.example>'

# Depends: the two that nothing links, and what dpkg-shlibdeps found in the executable.
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
for package in lsof qt6-qpa-plugins libqt6widgets6 libudev1 libplist3; do
    grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done

description=$(field Description)
for words in 'light desk for live streamers' 'Lichtpult für Streamer' 'steuert eine MiniSpider FX'; do
    grep -qF "$words" <<<"$description" || fail "Description lacks '$words'"
done

if ! lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1; then
    fail "lintian:"
    cat "$out/lintian.log" >&2
fi

[ "$failures" -eq 0 ] || exit 1
echo "package $deb: ${#expected_files[@]} files, control fields and lintian as expected"
