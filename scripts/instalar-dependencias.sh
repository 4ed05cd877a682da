#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the package and the demo need.
# Run as root.
set -euo pipefail

pacotes=(
    g++ cmake make pkg-config ccache
    qt6-base-dev qt6-qpa-plugins libgl-dev
    firebird3.0-server firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2
    libcurl4-openssl-dev libssl-dev libx11-dev
    libgtest-dev libgmock-dev googletest
    xvfb xauth trayer openbox x11-utils x11-apps xdotool
    clang-format ca-certificates xdg-utils fonts-dejavu-core fonts-liberation2 locales
    dpkg-dev file
)

exec "$(dirname "${BASH_SOURCE[0]}")/instalar-pacotes.sh" "${pacotes[@]}"
