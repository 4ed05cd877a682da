#!/usr/bin/env bash
# Fetches Firebird client libraries for Windows (fbclient.dll with what it needs beside it) into
# /var/cache/melkora-fbclient/<version>/<arch>/, for the Windows build's tests under Wine. They
# come from PyPI's firebird-embedded wheels, pinned by hash; nothing of them goes into the
# repository. A client already in the cache is kept. Run as root.
set -euo pipefail

cache="${MELKORA_FBCLIENT_CACHE:-/var/cache/melkora-fbclient}"

# version, arch (the folder name), wheel platform, wheel sha256
clientes=(
    "3.0.14.4 win32-x86-64 win_amd64 775f70b35835f5474a1f89e9343492d39cde41bde6e89a7f1262cfeac734f521"
    "3.0.14.4 win32-x86 win32 ace72f6c5c02d8bf1bf386e7fd4e3197d20c35d533c3fb1548470d53a272d08c"
    "5.0.4.4 win32-x86-64 win_amd64 5abe82598d36e4cec180c1695c3106b7fb3b90da89cea91e6b9a3325df2afa05"
    "5.0.4.4 win32-x86 win32 c483df7fd15faeb9851a341f89532dd9e902b7f9927c35b1ac5d929d5e6049a9"
)

"$(dirname "${BASH_SOURCE[0]}")/instalar-pacotes.sh" python3-pip unzip

# Put together beside the cache and renamed into place: another run never sees half a client.
mkdir -p "$cache"
temporario="$(mktemp -d "$cache/.baixando.XXXXXX")"
trap 'rm -rf "$temporario"' EXIT

for cliente in "${clientes[@]}"; do
    read -r versao arquitetura plataforma hash <<<"$cliente"
    destino="$cache/$versao/$arquitetura"
    [ -f "$destino/fbclient.dll" ] && continue

    echo "Baixando o cliente Firebird $versao para Windows ($arquitetura)"
    trabalho="$temporario/$versao-$arquitetura"
    mkdir -p "$trabalho"
    echo "firebird-embedded==$versao --hash=sha256:$hash" >"$trabalho/requisitos.txt"
    pip download --quiet --no-deps --only-binary=:all: --platform "$plataforma" \
        --python-version 3.11 --require-hashes -r "$trabalho/requisitos.txt" -d "$trabalho"
    unzip -q "$trabalho"/firebird_embedded-*.whl 'firebird/embedded/runtime/*' -d "$trabalho"
    runtime="$trabalho/firebird/embedded/runtime"

    # The client as an ERP ships it: the library, its messages, the compiler's runtime it was
    # built with and zlib (wire compression); no engine, no configuration.
    mkdir -p "$trabalho/cliente"
    for arquivo in fbclient.dll firebird.msg zlib1.dll msvcr*.dll msvcp*.dll vcruntime*.dll; do
        for item in "$runtime"/$arquivo; do
            [ -f "$item" ] && cp "$item" "$trabalho/cliente/"
        done
    done
    mkdir -p "$(dirname "$destino")"
    rm -rf "$destino"
    mv -T "$trabalho/cliente" "$destino"
done
