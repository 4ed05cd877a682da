#!/usr/bin/env bash
# Builds the INI reader's fuzz target with Debian's clang into build-fuzz/ and gives it a short
# run, so that it keeps building and finds nothing on a first look. Run as root.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$raiz"
segundos="${MELKORA_FUZZ_SEGUNDOS:-10}"

pacotes=(clang-14 libclang-rt-14-dev g++ cmake make)
"$raiz/scripts/instalar-pacotes.sh" "${pacotes[@]}"

cmake -S "$raiz" -B "$raiz/build-fuzz" -G "Unix Makefiles" -DMELKORA_FUZZ=ON -DMELKORA_TESTS=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$raiz/build-fuzz" -j2 --target ini_fuzz

# The sample settings file as a seed; what the run adds stays out of the repository.
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp instalacao/melkoraAssistente.conf "$corpus/"
printf '\xef\xbb\xbf[IniServidor]\r\nnomearquivo = "C:\\Dados\\Servidor\\x.ini"\r\n[Database]\nServidor=127.0.0.1\npath=C:\\Dados\\\nname=ERP.FDB\n' \
    >"$corpus/erp.ini"
"$raiz/build-fuzz/ini_fuzz" -max_total_time="$segundos" -timeout=5 -rss_limit_mb=1024 \
    -artifact_prefix="$raiz/build-fuzz/" "$corpus"
