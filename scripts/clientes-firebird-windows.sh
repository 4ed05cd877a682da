#!/usr/bin/env bash
# Fetches Firebird client libraries for Windows into /var/cache/melkora-fbclient, for the Windows
# builds' tests under Wine, in two forms:
#   <version>/<arch>/            the client as an ERP ships it (fbclient.dll and what it needs)
#   embarcado/<version>/<arch>/  the whole embedded runtime: the client with the engine beside it
#                                (plugins, firebird.conf, ICU...), which opens a database file
#                                in-process as a single-desktop ERP does
# They come from PyPI's firebird-embedded wheels, pinned by hash; nothing of them goes into the
# repository. A form already in the cache is kept. Run as root.
set -euo pipefail

cache="${MELKORA_FBCLIENT_CACHE:-/var/cache/melkora-fbclient}"

# version, arch (the folder name), wheel platform, wheel sha256
clientes=(
    "3.0.14.4 win32-x86-64 win_amd64 775f70b35835f5474a1f89e9343492d39cde41bde6e89a7f1262cfeac734f521"
    "3.0.14.4 win32-x86 win32 ace72f6c5c02d8bf1bf386e7fd4e3197d20c35d533c3fb1548470d53a272d08c"
    "4.0.7.4 win32-x86-64 win_amd64 7fb50edf19848f18506b39a8bdedff29d6d8a0c0da751879dec8b6267d2ce503"
    "4.0.7.4 win32-x86 win32 3ee95d1c0f7100eca55e22d3b9de42269ab81e2db3ca10113ee5de036adf2315"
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
    embarcado="$cache/embarcado/$versao/$arquitetura"
    [ -f "$destino/fbclient.dll" ] && [ -f "$embarcado/fbclient.dll" ] && continue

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
    if [ ! -f "$destino/fbclient.dll" ]; then
        mkdir -p "$(dirname "$destino")"
        rm -rf "$destino"
        mv -T "$trabalho/cliente" "$destino"
    fi
    if [ ! -f "$embarcado/fbclient.dll" ]; then
        mkdir -p "$(dirname "$embarcado")"
        rm -rf "$embarcado"
        mv -T "$runtime" "$embarcado"
    fi
    rm -rf "$trabalho"
done
