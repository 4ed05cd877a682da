#!/usr/bin/env bash
# Builds the Windows program and its tests with mingw-w64 for 64-bit Windows into build-windows/
# and runs them under Wine on a virtual X server; builds the 32-bit program and its tests into
# build-windows32/ and checks that executable from outside (this kernel runs no 32-bit program).
# Run as root after scripts/compilar.sh: the tests' loopback HTTP(S) servers are a Linux program
# of build/. Leaves nothing running.
set -euo pipefail

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$raiz"
inicio=$SECONDS

pacotes=(
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils wine wine64 xvfb xauth trayer
    xdotool cmake make ccache googletest firebird-dev dpkg-dev ca-certificates
    osslsigncode
    locales  # the locale sources that the code-page test compiles with localedef
)
"$raiz/scripts/instalar-pacotes.sh" "${pacotes[@]}"

cmake -S "$raiz" -B "$raiz/build-windows" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake"
cmake --build "$raiz/build-windows" -j2
cmake -S "$raiz" -B "$raiz/build-windows32" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64-i686.cmake"
cmake --build "$raiz/build-windows32" -j2

# Windows Firebird clients for the end-to-end tests (a cache outside the repository).
scripts/clientes-firebird-windows.sh

# Configured again so that its revision is the current one, as in build-windows/.
cmake -S "$raiz" -B "$raiz/build" -G "Unix Makefiles" >/dev/null
# The Linux program, to compare --version with, the tests' servers and the end-to-end tests,
# which look at the Windows program from here.
cmake --build "$raiz/build" -j2 --target melkoraAssistente servidor_testes_windows \
    tests_e2e_windows

# Wine: a prefix of its own in the build folder, no questions about Mono or Gecko, no messages.
export WINEPREFIX="$raiz/build-windows/wine"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=d;mshtml=d;winemenubuilder.exe=d"

xvfb_pid=""
servidor_pid=""
encerrar() {
    # Ends what this script started, each by its own id.
    if [ -n "$servidor_pid" ]; then
        exec {servidor_entrada}>&- || true
        wait "$servidor_pid" 2>/dev/null || true
    fi
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap encerrar EXIT

# A virtual X server on the first free display.
for numero in $(seq 91 140); do
    [ -e "/tmp/.X$numero-lock" ] || [ -e "/tmp/.X11-unix/X$numero" ] && continue
    Xvfb ":$numero" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$numero" ] && break
        sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$numero" ]; then
        export DISPLAY=":$numero"
        break
    fi
    xvfb_pid=""
done
if [ -z "${DISPLAY:-}" ] || [ -z "$xvfb_pid" ]; then
    echo "testar-windows.sh: não foi possível iniciar o Xvfb" >&2
    exit 1
fi
wineboot --init >/dev/null 2>&1

# A real 64-bit Firebird client for the Windows database tests, when the cache holds one (a
# Firebird 3 client: its folder, as Wine names it).
for pasta in /var/cache/melkora-fbclient/3.*/win32-x86-64; do
    if [ -f "$pasta/fbclient.dll" ]; then
        export MELKORA_TESTE_FBCLIENT="$(winepath -w "$pasta")"
    fi
done

# --version answers like the Linux program, before anything else starts.
versao="$(wine "$raiz/build-windows/melkoraAssistente.exe" --version)"
echo "Windows: $versao"
if [ -x "$raiz/build/melkoraAssistente" ]; then
    esperado="$("$raiz/build/melkoraAssistente" --version)"
    if [ "$versao" != "$esperado" ]; then
        echo "testar-windows.sh: --version difere do Linux: '$esperado'" >&2
        exit 1
    fi
elif [[ ! "$versao" =~ ^melkora\ Assistente\ [0-9.]+\ \(revisão\ [0-9a-z]+\)$ ]]; then
    echo "testar-windows.sh: --version inesperado" >&2
    exit 1
fi

# The loopback servers; their addresses and the test authority go into the tests' environment.
# They sign copies of a Windows program of the build for the Authenticode tests.
coproc SERVIDOR {
    exec "$raiz/build/tests/servidor_testes_windows" "$raiz/build-windows/tests/auxiliar.exe"
}
servidor_pid=$SERVIDOR_PID
servidor_entrada=${SERVIDOR[1]}
servidor_saida=${SERVIDOR[0]}
while IFS='=' read -r -t 30 nome valor <&"$servidor_saida"; do
    [ "$nome" = pronto ] && break
    case "$nome" in
        MELKORA_TESTE_CA | MELKORA_TESTE_ASSINADOS) export "$nome=$(winepath -w "$valor")" ;;
        MELKORA_TESTE_*) export "$nome=$valor" ;;
    esac
done
if [ -z "${MELKORA_TESTE_HOST:-}" ]; then
    echo "testar-windows.sh: os servidores de teste não começaram" >&2
    exit 1
fi

ctest --test-dir "$raiz/build-windows" --output-on-failure --no-tests=error

# The program itself, end to end: a desktop of its own with a tray host, and a Wine session of
# its own on it (the one above goes first). Screenshots in build-windows/artefatos/.
# Its database path goes through the server with each 64-bit client of the cache.
clientes=/var/cache/melkora-fbclient
MELKORA_WINDOWS_BUILD="$raiz/build-windows" \
    MELKORA_CLIENTES_FIREBIRD="$clientes/3.0.14.4/win32-x86-64:$clientes/5.0.4.4/win32-x86-64" \
    "$raiz/build/tests/tests_e2e_windows" --gtest_color=no

# The 32-bit program, from outside: a PE32 file that needs no DLL but the system's (it loads
# the client library by name at run time) and looks up the client's classic functions.
exe32="$raiz/build-windows32/melkoraAssistente.exe"
cabecalho32="$(i686-w64-mingw32-objdump -f "$exe32")"
if ! grep -q "file format pei-i386" <<<"$cabecalho32"; then
    echo "testar-windows.sh: $exe32 não é PE32:" >&2
    echo "$cabecalho32" >&2
    exit 1
fi
importadas32="$(i686-w64-mingw32-objdump -p "$exe32" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    tr 'A-Z' 'a-z' | sort -u)"
for dll in $importadas32; do
    case "$dll" in
        kernel32.dll | user32.dll | gdi32.dll | shell32.dll | advapi32.dll | ole32.dll | \
            oleaut32.dll | comctl32.dll | comdlg32.dll | winhttp.dll | ws2_32.dll | crypt32.dll | \
            wintrust.dll | shlwapi.dll | version.dll | msvcrt.dll | bcrypt.dll | msimg32.dll | \
            uxtheme.dll | api-ms-win-*.dll) ;;
        *)
            echo "testar-windows.sh: $exe32 importa $dll" >&2
            exit 1
            ;;
    esac
done
textos32="$(strings -a "$exe32")"
for nome in isc_attach_database isc_detach_database isc_start_multiple isc_commit_transaction \
    isc_rollback_transaction isc_dsql_prepare isc_dsql_execute isc_dsql_fetch isc_dsql_sql_info; do
    if ! grep -qx "$nome" <<<"$textos32"; then
        echo "testar-windows.sh: $exe32 não procura $nome no cliente do Firebird" >&2
        exit 1
    fi
done
if grep -q fb_get_master_interface <<<"$textos32"; then
    echo "testar-windows.sh: $exe32 procura fb_get_master_interface (só Firebird 3 ou mais novo)" >&2
    exit 1
fi
echo "Windows 32 bits: PE32, importa $(echo $importadas32)"

echo "testar-windows.sh: $((SECONDS - inicio)) s"
