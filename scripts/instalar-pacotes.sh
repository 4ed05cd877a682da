#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet (apt-get update
# first); does nothing when all are there. Run as root when something is missing.
set -euo pipefail

faltando=()
for pacote in "$@"; do
    if ! dpkg -s "$pacote" >/dev/null 2>&1; then
        faltando+=("$pacote")
    fi
done
if [ "${#faltando[@]}" -eq 0 ]; then
    exit 0
fi

echo "Instalando: ${faltando[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "instalar-pacotes.sh: é preciso ser root para instalar ${faltando[*]}" >&2
    exit 1
fi
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${faltando[@]}"
