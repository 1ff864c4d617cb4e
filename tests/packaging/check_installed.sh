#!/usr/bin/env bash
# Checks an installed Murafel under PREFIX: the programs run from there and say their version,
# the desktop entry and the AppStream metadata validate, the MIME type, the thumbnailer and the
# icons are where desktops look for them, and the thumbnailer's command writes a picture.
#
#   check_installed.sh PREFIX VERSION
set -euo pipefail
prefix=$1
version=$2
fail() { echo "check_installed: $*" >&2; exit 1; }
source "$(dirname "$0")/../../scripts/programs.sh"
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need update-mime-database shared-mime-info

[[ "$("$prefix/bin/murafel" --version)" == "murafel $version" ]] || fail "murafel --version"
"$prefix/bin/murafel-cli" --version | grep -q "$version" || fail "murafel-cli --version"

desktop="$prefix/share/applications/com.murafel.app.desktop"
desktop-file-validate "$desktop" || fail "desktop entry"
grep -qx 'Exec=murafel %f' "$desktop" || fail "Exec"
grep -qx 'MimeType=application/vnd.murafel.project+zip;' "$desktop" || fail "MimeType"
appstreamcli validate --no-net "$prefix/share/metainfo/com.murafel.app.metainfo.xml" || fail "metainfo"

mime="$prefix/share/mime/packages/com.murafel.app.xml"
grep -q '<glob pattern="\*.murafel"/>' "$mime" || fail "glob"
grep -q '<sub-class-of type="application/zip"/>' "$mime" || fail "sub-class"
# The MIME database builds from it without complaint.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/packages" && cp "$mime" "$tmp/packages/"
update-mime-database "$tmp" || fail "update-mime-database"
grep -q 'application/vnd.murafel.project+zip' "$tmp/globs2" || fail "not in the built globs"

thumbnailer="$prefix/share/thumbnailers/murafel.thumbnailer"
[[ -s "$thumbnailer" ]] || fail "thumbnailer"
grep -qx '\[Thumbnailer Entry\]' "$thumbnailer" || fail "thumbnailer group"
grep -qx 'TryExec=murafel-cli' "$thumbnailer" || fail "thumbnailer TryExec"
grep -qx 'Exec=murafel-cli thumbnail %i %o %s' "$thumbnailer" || fail "thumbnailer Exec"
grep -qx 'MimeType=application/vnd.murafel.project+zip;' "$thumbnailer" || fail "thumbnailer MimeType"
# What a file manager runs, with the installed program and its own assets.
example="$(dirname "$0")/../../examples/ejemplo.murafel"
"$prefix/bin/murafel-cli" thumbnail "$example" "$tmp/miniatura.png" 128 >/dev/null ||
  fail "thumbnail command"
[[ "$(head -c 8 "$tmp/miniatura.png" | od -An -tx1 | tr -d ' \n')" == 89504e470d0a1a0a ]] ||
  fail "thumbnail is no PNG"

icons="$prefix/share/icons/hicolor"
for kind in apps/com.murafel.app mimetypes/application-vnd.murafel.project+zip; do
  [[ -s "$icons/scalable/$kind.svg" ]] || fail "scalable $kind"
  for size in 16 24 32 48 64 128 256 512; do
    [[ -s "$icons/${size}x${size}/$kind.png" ]] || fail "${size}px $kind"
  done
done
[[ -s "$prefix/share/murafel/fonts/Inter-Regular.ttf" ]] || fail "fonts"
echo "check_installed: ok"
