#!/usr/bin/env bash
# Installs, builds, starts the Firebird server, runs every test, then tests the Debian package.
# Run as root.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$raiz"

scripts/instalar-dependencias.sh
scripts/compilar.sh
scripts/iniciar-firebird.sh

# Whatever the outcome, the run fails when it leaves the shared server refusing attaches.
verificar_servidor() {
    local codigo=$?
    if ! scripts/verificar-firebird.sh; then
        codigo=1
    fi
    exit "$codigo"
}
trap verificar_servidor EXIT

arquivo_senha=/etc/firebird/3.0/SYSDBA.password
if [ -z "${MELKORA_TEST_FB_PASSWORD:-}" ] && [ -r "$arquivo_senha" ]; then
    MELKORA_TEST_FB_PASSWORD="$(. "$arquivo_senha" && echo "${ISC_PASSWORD:-}")"
    export MELKORA_TEST_FB_PASSWORD
fi

# Formatting: every source must already be as clang-format leaves it.
formato_ok=1
mapfile -d '' fontes < <(find src tests -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${#fontes[@]}" -gt 0 ] && ! clang-format --dry-run --Werror "${fontes[@]}"; then
    echo "testar.sh: há arquivos fora do formato do .clang-format (rode clang-format -i)" >&2
    formato_ok=0
fi

ctest --test-dir build --output-on-failure --no-tests=error -j2

# The INI reader's fuzz target: built with clang and run for a few seconds.
scripts/testar-fuzz.sh

# The Debian package: built without the tests, installed, run, removed.
scripts/testar-pacote.sh

# The same program built for Windows, its tests run under Wine.
scripts/testar-windows.sh

if [ "$formato_ok" -ne 1 ]; then
    exit 1
fi
