#!/usr/bin/env bash
# Installs what building and testing Pinorun needs on Debian 12, when something is missing.
# Sourced by scripts/run and scripts/test.
PINORUN_PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev liblhasa-dev lhasa
                  jlha-utils mtools fonts-ipafont-gothic fonts-noto-cjk fonts-droid-fallback
                  qt6-translations-l10n xvfb xauth imagemagick dosbox nasm
                  desktop-file-utils lintian dpkg-dev
                  openmsx cbios pasmo libzip-dev zip unzip pigz python3 clang-format
                  libarchive-tools p7zip-full)

pinorun_install_deps() {
    local missing=()
    local p
    for p in "${PINORUN_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        apt-get update -qq >&2 || return 1
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 || return 1
    else
        echo "Missing packages. Run as root:" >&2
        echo "  apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}
