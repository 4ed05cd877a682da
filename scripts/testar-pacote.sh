#!/usr/bin/env bash
# Builds the Debian package in build-pacote/ (without the tests), installs it with apt-get, checks
# that the installed program answers --version, then removes it again. Run as root.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$raiz"

nome=melkora-assistente
build="$raiz/build-pacote"
inicio=$(date +%s%N)

falhar() {
    echo "testar-pacote.sh: $*" >&2
    exit 1
}

# One package test at a time on the machine: each one installs and removes the same package.
exec 9>/run/lock/melkora-testar-pacote.lock
flock 9
# Removing at the end must leave the machine as it was: a copy installed before is not ours.
if dpkg-query -W -f='${Status}' "$nome" 2>/dev/null | grep -q 'ok installed'; then
    falhar "o pacote $nome já está instalado; remova-o antes (apt-get remove $nome)"
fi

cmake -S "$raiz" -B "$build" -G "Unix Makefiles" -DMELKORA_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target melkoraAssistente
rm -f "$build"/"$nome"_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/"$nome"_*.deb)
[ -f "${debs[0]}" ] || falhar "o cpack não gerou $build/${nome}_*.deb"
deb="${debs[0]}"
versao="$(dpkg-deb -f "$deb" Version)"
echo "Pacote: $deb"

# Only the program and its shared files; nothing of the tests.
while read -r arquivo; do
    case "$arquivo" in
        ./usr/bin/melkoraAssistente | ./usr/share/icons/hicolor/*/apps/melkora-assistente.* | \
            ./usr/share/melkora/melkoraAssistente.conf) ;;
        *) falhar "arquivo inesperado no pacote: $arquivo" ;;
    esac
done < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}')

apt=(apt-get -y -q -o DPkg::Lock::Timeout=300)
remover() {
    if dpkg-query -W -f='${Status}' "$nome" 2>/dev/null | grep -q 'ok installed'; then
        DEBIAN_FRONTEND=noninteractive "${apt[@]}" remove "$nome" >/dev/null
    fi
}
trap remover EXIT
# The dependencies are already here (scripts/instalar-dependencias.sh): nothing is downloaded.
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install --no-install-recommends "$deb" >/dev/null

for arquivo in /usr/bin/melkoraAssistente /usr/share/melkora/melkoraAssistente.conf \
    /usr/share/icons/hicolor/scalable/apps/melkora-assistente.svg \
    /usr/share/icons/hicolor/16x16/apps/melkora-assistente.png; do
    [ -f "$arquivo" ] || falhar "o pacote instalado não tem $arquivo"
done
saida="$(env -u DISPLAY /usr/bin/melkoraAssistente --version)" ||
    falhar "melkoraAssistente --version terminou com o código $?"
case "$saida" in
    "melkora Assistente $versao "*) ;;
    *) falhar "melkoraAssistente --version respondeu \"$saida\", e não a versão $versao" ;;
esac
echo "Instalado: $saida"

remover
trap - EXIT
if dpkg-query -W -f='${Status}' "$nome" 2>/dev/null | grep -q 'ok installed'; then
    falhar "o pacote $nome continua instalado"
fi
[ ! -e /usr/bin/melkoraAssistente ] || falhar "/usr/bin/melkoraAssistente ficou depois da remoção"
echo "testar-pacote.sh: pacote $nome $versao construído, instalado e removido em" \
    "$(( ($(date +%s%N) - inicio) / 1000000 )) ms"
