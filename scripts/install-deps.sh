#!/usr/bin/env bash
# Installs every Debian package Quillon X needs to build, run, test and benchmark.
# Only missing packages are installed, so a second run returns at once.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential g++ cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  # file types for "Open With" (Qt reads the desktop's MIME database)
  shared-mime-info
  # image codecs, metadata and colour
  libexiv2-dev liblcms2-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev
  libopenjp2-7-dev libheif-dev libraw-dev libwebp-dev zlib1g-dev libopenexr-dev libjxl-dev
  libimage-exiftool-perl
  # a PDF written anew after a metadata removal
  libqpdf-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libplist-utils imagemagick libvips-tools libjpeg-turbo-progs poppler-utils
  liblcms2-utils exiv2
  # the locale sources from which a test builds a German locale (decimal comma) with localedef
  locales
  # the time-zone table whose cities the map's search finds (zone.tab)
  tzdata
  # fonts and a virtual display for widget tests and screenshots
  fonts-dejavu-core fontconfig xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (run as root to install): ${missing[*]}" >&2
  exit 1
fi

# Another package run may hold the package manager's locks: on a machine just started, the
# automatic updates often do. apt-get waits for dpkg's locks itself when given a timeout
# (DPkg::Lock::Timeout), but not for the package lists' lock "apt-get update" takes, nor the
# download cache's; a run refused for a lock is then tried again every few seconds. Either way
# the wait ends QUILLON_APT_LOCK_WAIT seconds (five minutes) after the first refusal.
LOCK_WAIT=${QUILLON_APT_LOCK_WAIT:-300}
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

# Runs apt-get with the arguments, waiting for a lock another package run holds; says which
# lock and which process before it waits.
apt_get() {
  local deadline='' timeout=0
  while :; do
    if LC_ALL=C apt-get -o DPkg::Lock::Timeout="$timeout" "$@" 2>"$errors"; then
      cat "$errors" >&2
      return 0
    fi
    if ! grep -qE "Could not get lock|Unable to (acquire|lock)" "$errors"; then
      cat "$errors" >&2
      return 1
    fi
    if [ -n "$deadline" ] && [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      echo "install-deps: the package manager's lock was still held after $LOCK_WAIT s; run this again when the other package run has finished" >&2
      return 1
    fi
    if [ -z "$deadline" ]; then
      deadline=$((SECONDS + LOCK_WAIT))
      echo "install-deps: another package run holds the package manager's lock" \
        "($(grep -m1 "Could not get lock" "$errors" | sed 's/^E: //; s/[.]$//'));" \
        "waiting up to $LOCK_WAIT s for it to finish (QUILLON_APT_LOCK_WAIT)" >&2
    else
      sleep 5
    fi
    timeout=$((deadline - SECONDS))
    if [ "$timeout" -lt 0 ]; then
      timeout=0
    fi
  done
}

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
