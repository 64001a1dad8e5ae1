#!/usr/bin/env bash
# Idempotent set-up: installs the Debian packages the project needs (only the missing ones)
# and the web dependencies (only when package-lock.json changed since the last install).
set -euo pipefail
cd "$(dirname "$0")/.."

# Every Debian package the project needs, in one place.
PACKAGES=(
  build-essential cmake pkg-config git ccache
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  libbrotli-dev nlohmann-json3-dev libcpp-httplib-dev libsqlite3-dev libssl-dev zlib1g-dev
  libgtest-dev googletest
  libpugixml-dev libpoppler-cpp-dev libsmbclient-dev libldap-dev
  samba slapd rsyslog rsyslog-gnutls
  nodejs npm
  chromium xvfb xauth x11-utils xdotool
  python3-gi gir1.2-gtk-3.0
  zip unzip sqlite3
  lintian desktop-file-utils appstream dpkg-dev fakeroot librsvg2-bin dbus-daemon
  nginx-light openssl dunst dbus-bin util-linux
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# A machine that already has a newer Node.js (not from Debian) keeps it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # The server tests start a Samba server, an LDAP directory and a syslog collector of their own on
  # loopback ports; the system-wide services these packages switch on are not wanted, so the ones
  # installed here go off again.
  if [ -d /run/systemd/system ]; then
    [[ " ${missing[*]} " == *" samba "* ]] && { $SUDO systemctl disable --now smbd nmbd 2>/dev/null || true; }
    [[ " ${missing[*]} " == *" slapd "* ]] && { $SUDO systemctl disable --now slapd 2>/dev/null || true; }
    [[ " ${missing[*]} " == *" rsyslog "* ]] && { $SUDO systemctl disable --now rsyslog syslog.socket 2>/dev/null || true; }
    # The desktop tests start nginx of their own as the TLS front of a stand-in server.
    [[ " ${missing[*]} " == *" nginx-light "* ]] && { $SUDO systemctl disable --now nginx 2>/dev/null || true; }
  fi
fi

# Web dependencies: npm ci once per change of the lock file.
stamp=web/node_modules/.brivan-installed
if [ ! -f "$stamp" ] || [ web/package-lock.json -nt "$stamp" ]; then
  echo "bootstrap: npm ci"
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  touch "$stamp"
fi
