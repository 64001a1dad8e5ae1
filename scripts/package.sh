#!/usr/bin/env bash
# Builds the Debian package of the desktop app from an existing build directory:
# <build>/package/<executable>_<version>_<arch>.deb, then checks it with lintian,
# desktop-file-validate and appstreamcli. Prints the package's path on the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${1:-build}")
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD_DIR/CMakeCache.txt"; }
PRODUCT=$(cache BRIVAN_PRODUCT_NAME)
EXE=$(cache BRIVAN_EXECUTABLE)
VERSION=$(cache BRIVAN_VERSION)
APP_ID=$(cache BRIVAN_APP_ID)
MAINTAINER=$(cache BRIVAN_MAINTAINER)
ARCH=$(dpkg --print-architecture)
BIN="$BUILD_DIR/shell/$EXE"
[ -x "$BIN" ] || { echo "package: $BIN is missing; run make build first" >&2; exit 1; }

OUT="$BUILD_DIR/package"
ROOT="$OUT/root"
rm -rf "$OUT"
mkdir -p "$ROOT/DEBIAN" "$ROOT/usr/bin" "$ROOT/usr/share/applications" "$ROOT/usr/share/metainfo" \
  "$ROOT/usr/share/doc/$EXE" "$ROOT/usr/share/man/man1"

# Release date: the last commit's, so that rebuilding the same sources gives the same package.
EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH=$EPOCH
DAY=$(date -u -d "@$EPOCH" +%Y-%m-%d)
RFC_DATE=$(date -u -R -d "@$EPOCH")
fill() {
  sed -e "s|@PRODUCT_NAME@|$PRODUCT|g" -e "s|@EXECUTABLE@|$EXE|g" -e "s|@EXECUTABLE_UPPER@|${EXE^^}|g" \
    -e "s|@VERSION@|$VERSION|g" -e "s|@APP_ID@|$APP_ID|g" -e "s|@DATE@|$DAY|g" \
    -e "s|@RFC_DATE@|$RFC_DATE|g" -e "s|@MAINTAINER@|$MAINTAINER|g" "$1"
}

install -m 0755 "$BIN" "$ROOT/usr/bin/$EXE"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$ROOT/usr/bin/$EXE"
fill packaging/app.desktop.in > "$ROOT/usr/share/applications/$APP_ID.desktop"
fill packaging/app.metainfo.xml.in > "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml"
fill packaging/brivan.1.in | gzip -9n > "$ROOT/usr/share/man/man1/$EXE.1.gz"
fill packaging/changelog.in | gzip -9n > "$ROOT/usr/share/doc/$EXE/changelog.gz"
install -m 0644 packaging/copyright "$ROOT/usr/share/doc/$EXE/copyright"

# Icons at the hicolor sizes, drawn from the brand mark.
MARK=web/public/brand/wave-logo.svg
for size in 16 24 32 48 64 128 256 512; do
  dir="$ROOT/usr/share/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" "$MARK" -o "$dir/$APP_ID.png"
done
mkdir -p "$ROOT/usr/share/icons/hicolor/scalable/apps"
install -m 0644 "$MARK" "$ROOT/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"

# Runtime dependencies from the shared libraries the program links.
mkdir -p "$OUT/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$EXE" "$EXE" > "$OUT/debian/control"
DEPENDS=$(cd "$OUT" && dpkg-shlibdeps -O -e"$ROOT/usr/bin/$EXE" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$DEPENDS" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
rm -rf "$OUT/debian"

SIZE=$(du -sk --exclude=DEBIAN "$ROOT" | cut -f1)
cat > "$ROOT/DEBIAN/control" <<CONTROL
Package: $EXE
Version: $VERSION
Architecture: $ARCH
Maintainer: $MAINTAINER
Installed-Size: $SIZE
Depends: $DEPENDS
Section: net
Priority: optional
Homepage: https://brivan.pro/
Description: desktop client of an on-premise AI workspace
 $PRODUCT connects to an organisation's own Vesk AI workspace server:
 chat with the organisation's models, search its knowledge bases, open
 documents in a built-in viewer and work in projects.
CONTROL
(cd "$ROOT" && find usr -type f -exec md5sum {} + | sort -k2) > "$ROOT/DEBIAN/md5sums"
find "$ROOT" -type d -exec chmod 0755 {} +
find "$ROOT/usr/share" -type f -exec chmod 0644 {} +
chmod 0644 "$ROOT/DEBIAN/control" "$ROOT/DEBIAN/md5sums"
find "$ROOT" -exec touch -h -d "@$EPOCH" {} +

DEB="$OUT/${EXE}_${VERSION}_${ARCH}.deb"
dpkg-deb --root-owner-group -Zxz --build "$ROOT" "$DEB" >/dev/null

# Checks: a desktop entry and metadata the desktop accepts, and no lintian errors.
desktop-file-validate "$ROOT/usr/share/applications/$APP_ID.desktop"
appstreamcli validate --no-net --pedantic "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" >&2 ||
  appstreamcli validate --no-net "$ROOT/usr/share/metainfo/$APP_ID.metainfo.xml" >&2
if [ "${BRIVAN_SKIP_LINTIAN:-0}" != 1 ]; then
  lintian --fail-on error --suppress-tags-from-file packaging/lintian-accepted "$DEB" >&2
fi
echo "$DEB"
